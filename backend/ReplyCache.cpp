/*
 * Keeps one serialised reply per key together with the stamp it was built under, behind a mutex
 * that both methods take.
 */
#include "backend/ReplyCache.h"

namespace backend {

ReplyCache::ReplyCache(std::size_t capacity)
    : m_capacity(capacity) {}

std::shared_ptr<const std::string> ReplyCache::find(std::int64_t key, const Stamp& stamp) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    // An outdated entry counts as missing; it stays in the map until store replaces it or clears
    // everything.
    if (it == m_entries.end() || it->second.stamp != stamp)
        return nullptr;
    return it->second.body;
}

void ReplyCache::store(std::int64_t key, const Stamp& stamp, std::shared_ptr<const std::string> body) {
    std::lock_guard lock(m_mutex);
    // Entries of an older stamp are useless; past the capacity, start over.
    if (m_entries.size() >= m_capacity && !m_entries.count(key))
        m_entries.clear();
    m_entries[key] = Entry{stamp, std::move(body)};
}

} // namespace backend
