#include "RemoteRater.h"

#include <algorithm>

#include "DnsQuery.h"
#include "RatingDb.h"
#include "ZyPort/System.h"

namespace Zidarir {

int32_t RemoteRater::Lookup(const RemoteSettings &settings, const std::string &name,
                            CachedName &out, RemoteRating &rating, std::string &why)
{
    const uint32_t now = ZyPort::TickCountMs();
    if (m_cache.Find(name, now, out))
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
    const uint64_t lifetime = std::min<uint64_t>(settings.cacheLifetime, answer.ttl) * 1000u;
    m_cache.Store(name, out, now, static_cast<uint32_t>(std::min<uint64_t>(lifetime, 0x7FFFFFFF)));
    return 1;
}

int32_t RemoteRater::Rate(const RemoteSettings &settings, std::string_view host,
                          std::string_view path, RemoteRating &out, std::string &why)
{
    out = RemoteRating();
    m_cache.SetCapacity(settings.cacheSize);
    RatingKeys keys;
    if (!CandidateKeys(host, path, keys))
        return 1; // no name to ask: unlisted
    bool askPrefixes = false;
    std::string name;
    for (size_t i = 0; i < keys.keys.size(); ++i) {
        if (i >= keys.prefixStart && !askPrefixes)
            break;
        if (!KeyToDnsName(keys.keys[i], name))
            continue; // never published
        name += '.';
        name += settings.zone;
        name.pop_back(); // the zone ends in '.'
        CachedName found;
        const int32_t status = Lookup(settings, name, found, out, why);
        if (status <= 0)
            return status;
        if (i == keys.keyHost && found.listed && found.answer.hasPrefixes)
            askPrefixes = true;
        if (found.listed && found.answer.set.count > 0) {
            out.set = out.listed ? MergeSets(out.set, found.answer.set) : found.answer.set;
            out.listed = true;
        }
    }
    return 1;
}

} // namespace Zidarir
