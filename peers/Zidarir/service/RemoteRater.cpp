#include "RemoteRater.h"

#include <algorithm>
#include <cstring>

#include "DnsQuery.h"
#include "Names.h"
#include "RatingDb.h"
#include "ZyPort/System.h"

namespace Zidarir {

namespace {

bool Earlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// A malformed answer fails only its own name: the rating goes on with the
// other names, and fails as a whole only when none of them is listed (see
// Finish). Any other failure ends the rating. True when the rating goes on.
bool GoOn(int32_t status, std::string_view key, std::string &why, RemoteRating &out)
{
    if (status != kStatusMalformed)
        return false;
    if (out.failed > 0) {
        out.failed = status;
        out.failedWhy = std::string(key) + ": " + why;
    }
    why.clear();
    return true;
}

// 1, or the failure of a name when no other name was listed.
int32_t Finish(RemoteRating &out, std::string &why)
{
    if (out.failed > 0 || out.listed)
        return 1;
    why = out.failedWhy;
    return out.failed;
}

} // namespace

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
    if (rating.source == kSourceServerCache) // the first name the service answered names it
        rating.source = fromResolverCache ? kSourceDnsCache : kSourceDnsServer;
    const uint32_t lifetime = static_cast<uint32_t>(std::min<uint64_t>(
        std::min<uint64_t>(settings.cacheLifetime, answer.ttl) * 1000u, 0x7FFFFFFF));
    m_cache.Store(name, out, now, lifetime);
    expiresMs = now + lifetime;
    return 1;
}

int32_t RemoteRater::AskKey(const RemoteSettings &settings, std::string_view key, CachedName &out,
                            RemoteRating &rating, std::string &why, uint32_t &expiresMs)
{
    // Reused by every rating of the thread: the text keeps its room.
    thread_local std::string name;
    if (!KeyToDnsName(key, name)) {
        out = CachedName();
        return 1; // never published: unlisted
    }
    name += '.';
    name += settings.zone;
    name.pop_back(); // the zone ends in '.'
    return Lookup(settings, name, out, rating, why, expiresMs);
}

int32_t RemoteRater::Rate(const RemoteSettings &settings, std::string_view host,
                          std::string_view path, RemoteRating &out, std::string &why)
{
    out = RemoteRating();
    const uint32_t hostEntries = settings.cacheSize / 2;
    m_hosts.SetCapacity(hostEntries);
    m_cache.SetCapacity(settings.cacheSize - hostEntries);
    thread_local RatingKeys keys;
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
        for (size_t i = 0; i < keys.prefixStart; ++i) {
            CachedName found;
            uint32_t foundExpires = expires;
            const int32_t status = AskKey(settings, keys.keys[i], found, out, why, foundExpires);
            if (status <= 0) {
                if (!GoOn(status, keys.keys[i], why, out))
                    return status;
                if (i == keys.keyHost) // whether it has URL prefixes is not known: ask
                    merged.answer.hasPrefixes = true;
                continue;
            }
            if (Earlier(foundExpires, expires))
                expires = foundExpires;
            if (i == keys.keyHost && found.listed && found.answer.hasPrefixes)
                merged.answer.hasPrefixes = true;
            if (found.listed && found.answer.set.count > 0) {
                merged.answer.set = merged.listed ? MergeSets(merged.answer.set, found.answer.set)
                                                  : found.answer.set;
                merged.listed = true;
            }
        }
        // A host with a name that failed is asked again next time.
        if (out.failed > 0 && Earlier(now, expires))
            m_hosts.Store(std::string(hostName), merged, now, expires - now);
    }
    out.listed = merged.listed;
    out.set = merged.answer.set;
    if (!merged.answer.hasPrefixes)
        return Finish(out, why);
    if (!keysMade)
        CandidateKeys(host, path, keys);
    for (size_t i = keys.prefixStart; i < keys.keys.size(); ++i) {
        CachedName found;
        uint32_t foundExpires = now;
        const int32_t status = AskKey(settings, keys.keys[i], found, out, why, foundExpires);
        if (status <= 0) {
            if (!GoOn(status, keys.keys[i], why, out))
                return status;
            continue;
        }
        if (found.listed && found.answer.set.count > 0) {
            out.set = out.listed ? MergeSets(out.set, found.answer.set) : found.answer.set;
            out.listed = true;
        }
    }
    return Finish(out, why);
}

int32_t RemoteRater::RateInOrder(const RemoteSettings &settings, const PassOrder &order,
                                 std::string_view host, std::string_view path, RemoteRating &out,
                                 std::string &why)
{
    out = RemoteRating();
    m_cache.SetCapacity(settings.cacheSize - settings.cacheSize / 2);
    KeyBuffer lookup;
    const size_t length = LookupHost(host, lookup);
    if (length == 0)
        return 1;
    const std::string_view lowered(lookup, length);
    const std::string_view stripped = StripServiceLabel(lowered);
    CoverSet covers;
    // The hosts whose URL prefixes are asked: as written, and without the
    // service label (their answers carry "p", or failed and may have some).
    bool prefixesAsWritten = false;
    bool prefixesStripped = false;
    for (size_t start = 0; start < length;) {
        const std::string_view key = lowered.substr(start);
        CachedName found;
        uint32_t expires = 0;
        const int32_t status = AskKey(settings, key, found, out, why, expires);
        if (status <= 0 && !GoOn(status, key, why, out))
            return status;
        const bool prefixes = status <= 0 || (found.listed && found.answer.hasPrefixes);
        prefixesAsWritten = prefixesAsWritten || (prefixes && start == 0);
        prefixesStripped = prefixesStripped || (prefixes && key.size() == stripped.size());
        if (status > 0 && found.listed)
            covers.Add(found.answer.set);
        const size_t dot = lowered.find('.', start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // The URL entries that cover the URL, in whole segments, shortest first
    // (as the local database adds them): the host without its label first.
    const auto addPrefixes = [&](std::string_view hostKey) {
        KeyBuffer key;
        size_t keyLength = hostKey.size();
        if (keyLength == 0 || keyLength >= kDbMaxKey)
            return int32_t{1};
        std::memcpy(key, hostKey.data(), keyLength);
        thread_local std::vector<size_t> ends;
        ends.clear();
        AppendPathSegments(path, key, keyLength, [](size_t end) { ends.push_back(end); });
        for (const size_t end : ends) {
            const std::string_view prefix(key, end);
            CachedName found;
            uint32_t expires = 0;
            const int32_t status = AskKey(settings, prefix, found, out, why, expires);
            if (status <= 0 && !GoOn(status, prefix, why, out))
                return status;
            if (status > 0 && found.listed)
                covers.Add(found.answer.set);
        }
        return int32_t{1};
    };
    if (prefixesStripped)
        if (const int32_t status = addPrefixes(stripped); status <= 0)
            return status;
    if (prefixesAsWritten && stripped.size() != lowered.size())
        if (const int32_t status = addPrefixes(lowered); status <= 0)
            return status;
    out.listed =
        ChooseInOrder(order, order.addressCode != 0 && IsAddressHost(lowered), covers, out.set);
    return Finish(out, why);
}

} // namespace Zidarir
