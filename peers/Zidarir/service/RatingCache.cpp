#include "RatingCache.h"

#include <functional>
#include <mutex>

namespace Zidarir {

namespace {

bool Expired(uint32_t expiresMs, uint32_t nowMs)
{
    return static_cast<int32_t>(expiresMs - nowMs) <= 0;
}

} // namespace

RatingCache::RatingCache() : m_shards(new Shard[kShards]) {}

void RatingCache::SetCapacity(uint32_t entries)
{
    const uint32_t perShard =
        entries == 0 ? 0 : static_cast<uint32_t>((entries + kShards - 1) / kShards);
    // Written only when it changes: every rating sets it.
    if (m_perShard.load(std::memory_order_relaxed) != perShard)
        m_perShard.store(perShard, std::memory_order_relaxed);
}

RatingCache::Shard &RatingCache::ShardOf(std::string_view name) const
{
    // The high bits: the map's buckets take the low ones.
    return m_shards[(NameHash()(name) >> 40) % kShards];
}

bool RatingCache::Find(std::string_view name, uint32_t nowMs, CachedName &out,
                       uint32_t *expiresMs) const
{
    Shard &shard = ShardOf(name);
    const std::shared_lock<std::shared_mutex> guard(shard.lock);
    const auto it = shard.entries.find(name);
    if (it == shard.entries.end() || Expired(it->second.expiresMs, nowMs))
        return false;
    out = it->second.value;
    if (expiresMs != nullptr)
        *expiresMs = it->second.expiresMs;
    return true;
}

void RatingCache::Store(const std::string &name, const CachedName &value, uint32_t nowMs,
                        uint32_t lifetimeMs)
{
    const uint32_t capacity = m_perShard.load(std::memory_order_relaxed);
    if (capacity == 0 || lifetimeMs == 0)
        return;
    Shard &shard = ShardOf(name);
    const std::unique_lock<std::shared_mutex> guard(shard.lock);
    const auto [it, added] = shard.entries.try_emplace(name);
    it->second.value = value;
    it->second.expiresMs = nowMs + lifetimeMs;
    if (!added)
        return;
    shard.order.push_back(name);
    while (shard.entries.size() > capacity && !shard.order.empty()) {
        shard.entries.erase(shard.order.front());
        shard.order.pop_front();
    }
}

void RatingCache::Clear()
{
    for (size_t i = 0; i < kShards; ++i) {
        const std::unique_lock<std::shared_mutex> guard(m_shards[i].lock);
        m_shards[i].entries.clear();
        m_shards[i].order.clear();
    }
}

size_t RatingCache::Size() const
{
    size_t total = 0;
    for (size_t i = 0; i < kShards; ++i) {
        const std::shared_lock<std::shared_mutex> guard(m_shards[i].lock);
        total += m_shards[i].entries.size();
    }
    return total;
}

} // namespace Zidarir
