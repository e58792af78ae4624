#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace backend {

// Slows down guessing of the app-lock password or code. The first few failures cost nothing;
// each further one closes the lock for a delay that doubles up to a ceiling. While closed, and
// while another attempt is being checked, attempts are refused at once (the caller answers 429),
// so no request thread ever sleeps.
class UnlockThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    struct Policy {
        int freeFailures = 3;
        std::chrono::milliseconds firstDelay{1000};
        std::chrono::milliseconds maxDelay{std::chrono::minutes(5)};
    };

    explicit UnlockThrottle(Policy policy, Now now = &Clock::now);

    // Zero when an attempt may start now, else how long until one may. A permitted attempt
    // must be ended with finish().
    std::chrono::milliseconds begin();
    void finish(bool success);

private:
    Policy m_policy;
    Now m_now;
    std::mutex m_mutex;
    int m_failures = 0;
    bool m_inFlight = false;
    Clock::time_point m_closedUntil{};
};

} // namespace backend
