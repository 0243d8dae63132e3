#include "RemoteRater.h"

#include <algorithm>

#include "DnsQuery.h"
#include "Names.h"
#include "RatingDb.h"
#include "ZyPort/System.h"

namespace Zidarir {

int32_t RemoteRater::Lookup(const RemoteSettings &settings, const std::string &name,
                            CachedName &out, RemoteRating &rating, std::string &why,
                            uint32_t &expiresMs)
{
    const uint32_t now = ZyPort::TickCountMs();
    if (m_cache.Find(name, now, out, &expiresMs))
        return 1;
    NameAnswer answer;
    const int32_t status = AskName(settings, name, answer, why);
    ++rating.queries;
    if (status <= 0)
        return status;
    out.listed = answer.listed;
    out.answer = answer.answer;
    // Only answers that list the name tell a resolver's cache apart: a
    // resolver builds a negative answer from the zone's SOA record it holds,
    // whose time has been counting down since any earlier question.
    uint32_t longest = m_longestTtl.load(std::memory_order_relaxed);
    if (answer.listed)
        while (answer.ttl > longest && !m_longestTtl.compare_exchange_weak(
                                           longest, answer.ttl, std::memory_order_relaxed)) {
        }
    const bool fromResolverCache = !answer.authoritative && answer.listed && answer.ttl < longest;
    if (rating.queries == 1) // the first name the service answered names the source
        rating.source = fromResolverCache ? kSourceDnsCache : kSourceDnsServer;
    const uint32_t lifetime = static_cast<uint32_t>(std::min<uint64_t>(
        std::min<uint64_t>(settings.cacheLifetime, answer.ttl) * 1000u, 0x7FFFFFFF));
    m_cache.Store(name, out, now, lifetime);
    expiresMs = now + lifetime;
    return 1;
}

int32_t RemoteRater::Rate(const RemoteSettings &settings, std::string_view host,
                          std::string_view path, RemoteRating &out, std::string &why)
{
    out = RemoteRating();
    const uint32_t hostEntries = settings.cacheSize / 2;
    m_hosts.SetCapacity(hostEntries);
    m_cache.SetCapacity(settings.cacheSize - hostEntries);
    // Reused by every rating of the thread: the texts keep their room.
    thread_local RatingKeys keys;
    thread_local std::string name;
    // The answer for one key: never published (found stays unlisted), cached,
    // or asked of the service.
    const auto ask = [&](const std::string &key, CachedName &found, uint32_t &foundExpires) {
        if (!KeyToDnsName(key, name))
            return int32_t{1};
        name += '.';
        name += settings.zone;
        name.pop_back(); // the zone ends in '.'
        return Lookup(settings, name, found, out, why, foundExpires);
    };
    KeyBuffer lookup;
    const size_t length = LookupHost(host, lookup);
    if (length == 0)
        return 1; // no name to ask: unlisted
    const std::string_view hostName(lookup, length);
    CachedName merged;
    bool keysMade = false;
    const uint32_t now = ZyPort::TickCountMs();
    if (!m_hosts.Find(hostName, now, merged)) {
        keysMade = true;
        CandidateKeys(host, path, keys);
        uint32_t expires = now + 0x7FFFFFFF;
        const auto earlier = [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; };
        for (size_t i = 0; i < keys.prefixStart; ++i) {
            CachedName found;
            uint32_t foundExpires = expires;
            const int32_t status = ask(keys.keys[i], found, foundExpires);
            if (status <= 0)
                return status;
            if (earlier(foundExpires, expires))
                expires = foundExpires;
            if (i == keys.keyHost && found.listed && found.answer.hasPrefixes)
                merged.answer.hasPrefixes = true;
            if (found.listed && found.answer.set.count > 0) {
                merged.answer.set = merged.listed ? MergeSets(merged.answer.set, found.answer.set)
                                                  : found.answer.set;
                merged.listed = true;
            }
        }
        if (earlier(now, expires))
            m_hosts.Store(std::string(hostName), merged, now, expires - now);
    }
    out.listed = merged.listed;
    out.set = merged.answer.set;
    if (!merged.answer.hasPrefixes)
        return 1;
    if (!keysMade)
        CandidateKeys(host, path, keys);
    for (size_t i = keys.prefixStart; i < keys.keys.size(); ++i) {
        CachedName found;
        uint32_t foundExpires = now;
        const int32_t status = ask(keys.keys[i], found, foundExpires);
        if (status <= 0)
            return status;
        if (found.listed && found.answer.set.count > 0) {
            out.set = out.listed ? MergeSets(out.set, found.answer.set) : found.answer.set;
            out.listed = true;
        }
    }
    return 1;
}

} // namespace Zidarir
