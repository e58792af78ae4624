#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace backend {

// Serialised replies per client, valid while the store's change stamp is the same. A client
// with thousands of accounts polls the same list every few seconds; building it anew costs far
// more than copying it.
class ReplyCache {
public:
    using Stamp = std::pair<std::int64_t, std::int64_t>;

    explicit ReplyCache(std::size_t capacity = 64);

    std::shared_ptr<const std::string> find(std::int64_t key, const Stamp& stamp);
    void store(std::int64_t key, const Stamp& stamp, std::shared_ptr<const std::string> body);

private:
    struct Entry {
        Stamp stamp;
        std::shared_ptr<const std::string> body;
    };

    std::size_t m_capacity;
    std::mutex m_mutex;
    std::unordered_map<std::int64_t, Entry> m_entries;
};

} // namespace backend
