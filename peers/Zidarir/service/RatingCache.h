// The rating cache: the answer for one DNS name, listed or not, until it
// expires. Shards by name; a read takes only its shard's shared lock, so
// readers on many threads do not wait for one another. Each shard holds at
// most its share of the entries and drops its oldest entry first.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ZoneNames.h"

namespace Zidarir {

struct CachedName {
    bool listed = false;
    ZoneAnswer answer;
};

class RatingCache {
public:
    RatingCache();
    // Capacity in entries (0: nothing is kept); entries already kept stay
    // until they expire or are evicted.
    void SetCapacity(uint32_t entries);
    // nowMs: TickCountMs of the caller; *expiresMs (may be null) gets the
    // entry's end.
    bool Find(std::string_view name, uint32_t nowMs, CachedName &out,
              uint32_t *expiresMs = nullptr) const;
    // Keeps the answer for lifetimeMs (0: not kept).
    void Store(const std::string &name, const CachedName &value, uint32_t nowMs,
               uint32_t lifetimeMs);
    void Clear();
    size_t Size() const;

private:
    static constexpr size_t kShards = 32;
    struct Entry {
        CachedName value;
        uint32_t expiresMs = 0;
    };
    // Looked up by a view of the name: no text is made to find one.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const
        {
            return std::hash<std::string_view>()(name);
        }
    };
    struct Shard {
        mutable std::shared_mutex lock;
        std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries;
        std::deque<std::string> order; // insertion order, oldest first
    };
    Shard &ShardOf(std::string_view name) const;

    std::unique_ptr<Shard[]> m_shards;
    std::atomic<uint32_t> m_perShard{0};
};

} // namespace Zidarir
