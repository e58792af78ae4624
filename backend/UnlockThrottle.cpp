/*
 * Admits one unlock attempt at a time: begin() reserves the slot or returns a wait, and finish()
 * frees it and sets the next delay from the failure count, all under one mutex.
 */
#include "backend/UnlockThrottle.h"

#include <algorithm>
#include <cstdint>

namespace backend {

UnlockThrottle::UnlockThrottle(Policy policy, Now now)
    : m_policy(policy)
    , m_now(std::move(now)) {}

std::chrono::milliseconds UnlockThrottle::begin() {
    std::lock_guard lock(m_mutex);
    const auto now = m_now();
    if (now < m_closedUntil) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_closedUntil - now);
        return std::max(left, std::chrono::milliseconds(1));
    }
    if (m_inFlight)
        return std::chrono::milliseconds(1);
    m_inFlight = true;
    return std::chrono::milliseconds(0);
}

void UnlockThrottle::finish(bool success) {
    std::lock_guard lock(m_mutex);
    m_inFlight = false;
    if (success) {
        m_failures = 0;
        m_closedUntil = {};
        return;
    }
    ++m_failures;
    if (m_failures <= m_policy.freeFailures)
        return;
    // With the default policy the fourth failure waits 1 s, the fifth 2 s, and the thirteenth 300
    // s instead of 512. Capping the exponent keeps the shift within 64 bits.
    const int doublings = std::min(m_failures - m_policy.freeFailures - 1, 20);
    const std::chrono::milliseconds grown = m_policy.firstDelay * (std::int64_t{1} << doublings);
    m_closedUntil = m_now() + std::min(grown, m_policy.maxDelay);
}

} // namespace backend
