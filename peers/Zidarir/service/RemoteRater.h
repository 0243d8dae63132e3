// Rating from the DNS rating service: the names that cover a URL (the host,
// its parent domains nearest first, then the host's URL prefixes longest
// first, asked only when the host's answer says it has any), each from the
// rating cache or else from the service, merged as the local database merges
// them. A host's merged rating (itself and its parents) is kept as well, as
// long as the shortest-lived of its names, so that a cached rating is one
// look-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DnsQuery.h"
#include "PassOrder.h"
#include "RatingCache.h"
#include "RemoteSettings.h"

namespace Zidarir {

// Rating sources of a remote rating.
enum : uint8_t {
    kSourceServerCache = 2, // every name from the rating cache
    kSourceDnsServer = 16,  // the service answered
    kSourceDnsCache = 32,   // a caching resolver answered from its cache
};

struct RemoteRating {
    bool listed = false; // some name carries categories
    CategorySet set;     // merged, when listed
    // 2 when every name came from the rating cache, else the source of the
    // first name the service answered: 32 when a resolver's listing answer had
    // counted down below the longest TTL seen, else 16.
    uint8_t source = kSourceServerCache;
    uint32_t queries = 0; // names asked of the service
    // A name whose answer was malformed while another name was listed: that
    // name alone failed, the listed ones rate. Its status and reason.
    int32_t failed = 1;
    std::string failedWhy;
};

class RemoteRater {
public:
    // 1 with out filled, or the failure status of the first name the service
    // did not answer (why says why). A malformed answer fails only its own
    // name when another name is listed (out.failed says so).
    int32_t Rate(const RemoteSettings &settings, std::string_view host, std::string_view path,
                 RemoteRating &out, std::string &why);
    // The same names, decided by a policy's pass order as the local database
    // decides (PassOrder.h): out.listed when a category of the order covers
    // the URL, out.set then that one category. URL prefixes are asked in
    // whole path segments, under the host as written and without its "www",
    // "web" or "ftp" label, where that host's answer says it has any.
    int32_t RateInOrder(const RemoteSettings &settings, const PassOrder &order,
                        std::string_view host, std::string_view path, RemoteRating &out,
                        std::string &why);
    // ZY_UF_purgeCache.
    void Purge()
    {
        m_hosts.Clear();
        m_cache.Clear();
    }
    RatingCache &Cache() { return m_cache; }

private:
    // The answers for database keys, in their order: from the cache, else
    // asked of the service all at once (a key that is no DNS name is
    // unlisted). statuses[i] as Lookup's; whys[i] with a failure.
    void LookupAll(const RemoteSettings &settings, const std::vector<std::string_view> &keys,
                   RemoteRating &rating);
    struct KeyAnswer {
        CachedName found;
        int32_t status = 1;
        std::string why;
        uint32_t expiresMs = 0;
    };
    // Per thread: reused by every rating of the thread.
    static std::vector<KeyAnswer> &Answers();
    // Keeps what the service answered for name (asked at nowMs) and notes
    // the rating's source; *expiresMs: when it leaves the cache.
    void Keep(const RemoteSettings &settings, const std::string &name, const NameAnswer &answer,
              uint32_t nowMs, CachedName &out, RemoteRating &rating, uint32_t &expiresMs);

    RatingCache m_hosts; // merged ratings of hosts with their parents
    RatingCache m_cache; // one entry a name asked
    // The longest TTL a listing answer carried: a resolver's answer with less
    // has been counting down in its cache.
    std::atomic<uint32_t> m_longestTtl{0};
};

} // namespace Zidarir
