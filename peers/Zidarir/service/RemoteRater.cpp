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

void RemoteRater::Keep(const RemoteSettings &settings, const std::string &name,
                       const NameAnswer &answer, uint32_t nowMs, CachedName &out,
                       RemoteRating &rating, uint32_t &expiresMs)
{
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
    m_cache.Store(name, out, nowMs, lifetime);
    expiresMs = nowMs + lifetime;
}

std::vector<RemoteRater::KeyAnswer> &RemoteRater::Answers()
{
    thread_local std::vector<KeyAnswer> answers;
    return answers;
}

void RemoteRater::LookupAll(const RemoteSettings &settings,
                            const std::vector<std::string_view> &keys, RemoteRating &rating)
{
    std::vector<KeyAnswer> &answers = Answers();
    answers.resize(keys.size());
    thread_local std::vector<NameQuestion> questions;
    thread_local std::vector<size_t> asked; // the key of each question
    thread_local std::string name;
    questions.clear();
    asked.clear();
    const uint32_t now = ZyPort::TickCountMs();
    for (size_t i = 0; i < keys.size(); ++i) {
        KeyAnswer &a = answers[i];
        a.found = CachedName();
        a.status = 1;
        a.why.clear();
        a.expiresMs = now + 0x7FFFFFFF;
        if (!KeyToDnsName(keys[i], name))
            continue; // never published: unlisted
        name += '.';
        name += settings.zone;
        name.pop_back(); // the zone ends in '.'
        if (m_cache.Find(name, now, a.found, &a.expiresMs))
            continue;
        questions.emplace_back();
        questions.back().name = name;
        asked.push_back(i);
    }
    if (questions.empty())
        return;
    AskNames(settings, questions);
    rating.queries += static_cast<uint32_t>(questions.size());
    // In the keys' order, as if they had been asked one after another.
    for (size_t q = 0; q < questions.size(); ++q) {
        KeyAnswer &a = answers[asked[q]];
        a.status = questions[q].status;
        if (a.status <= 0)
            a.why = questions[q].why;
        else
            Keep(settings, questions[q].name, questions[q].answer, now, a.found, rating,
                 a.expiresMs);
    }
}

int32_t RemoteRater::Rate(const RemoteSettings &settings, std::string_view host,
                          std::string_view path, RemoteRating &out, std::string &why)
{
    out = RemoteRating();
    const uint32_t hostEntries = settings.cacheSize / 2;
    m_hosts.SetCapacity(hostEntries);
    m_cache.SetCapacity(settings.cacheSize - hostEntries);
    thread_local RatingKeys keys;
    thread_local std::vector<std::string_view> asked;
    KeyBuffer lookup;
    const size_t length = LookupHost(host, lookup);
    if (length == 0)
        return 1; // no name to ask: unlisted
    const std::string_view hostName(lookup, length);
    CachedName merged;
    bool keysMade = false;
    const uint32_t now = ZyPort::TickCountMs();
    const std::vector<KeyAnswer> &answers = Answers();
    if (!m_hosts.Find(hostName, now, merged)) {
        keysMade = true;
        CandidateKeys(host, path, keys);
        asked.assign(keys.keys.begin(),
                     keys.keys.begin() + static_cast<std::ptrdiff_t>(keys.prefixStart));
        LookupAll(settings, asked, out);
        uint32_t expires = now + 0x7FFFFFFF;
        for (size_t i = 0; i < keys.prefixStart; ++i) {
            const KeyAnswer &a = answers[i];
            if (a.status <= 0) {
                why = a.why;
                if (!GoOn(a.status, keys.keys[i], why, out))
                    return a.status;
                if (i == keys.keyHost) // whether it has URL prefixes is not known: ask
                    merged.answer.hasPrefixes = true;
                continue;
            }
            if (Earlier(a.expiresMs, expires))
                expires = a.expiresMs;
            if (i == keys.keyHost && a.found.listed && a.found.answer.hasPrefixes)
                merged.answer.hasPrefixes = true;
            if (a.found.listed && a.found.answer.set.count > 0) {
                merged.answer.set = merged.listed ? MergeSets(merged.answer.set, a.found.answer.set)
                                                  : a.found.answer.set;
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
    asked.assign(keys.keys.begin() + static_cast<std::ptrdiff_t>(keys.prefixStart),
                 keys.keys.end());
    LookupAll(settings, asked, out);
    for (size_t i = 0; i < asked.size(); ++i) {
        const KeyAnswer &a = answers[i];
        if (a.status <= 0) {
            why = a.why;
            if (!GoOn(a.status, asked[i], why, out))
                return a.status;
            continue;
        }
        if (a.found.listed && a.found.answer.set.count > 0) {
            out.set = out.listed ? MergeSets(out.set, a.found.answer.set) : a.found.answer.set;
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
    const std::vector<KeyAnswer> &answers = Answers();
    thread_local std::vector<std::string_view> asked;
    asked.clear();
    for (size_t start = 0; start < length;) {
        asked.push_back(lowered.substr(start));
        const size_t dot = lowered.find('.', start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    LookupAll(settings, asked, out);
    CoverSet covers;
    // The hosts whose URL prefixes are asked: as written, and without the
    // service label (their answers carry "p", or failed and may have some).
    bool prefixesAsWritten = false;
    bool prefixesStripped = false;
    for (size_t i = 0; i < asked.size(); ++i) {
        const KeyAnswer &a = answers[i];
        if (a.status <= 0) {
            why = a.why;
            if (!GoOn(a.status, asked[i], why, out))
                return a.status;
        }
        const bool prefixes = a.status <= 0 || (a.found.listed && a.found.answer.hasPrefixes);
        prefixesAsWritten = prefixesAsWritten || (prefixes && i == 0);
        prefixesStripped = prefixesStripped || (prefixes && asked[i].size() == stripped.size());
        if (a.status > 0 && a.found.listed)
            covers.Add(a.found.answer.set);
    }
    // The URL entries that cover the URL, in whole segments, shortest first
    // (as the local database adds them): the host without its label first,
    // then as written; all asked at once.
    thread_local std::vector<size_t> ends;
    KeyBuffer keyStripped;
    KeyBuffer keyAsWritten;
    asked.clear();
    const auto prefixKeys = [&](std::string_view hostKey, KeyBuffer &key) {
        size_t keyLength = hostKey.size();
        if (keyLength == 0 || keyLength >= kDbMaxKey)
            return;
        std::memcpy(key, hostKey.data(), keyLength);
        ends.clear();
        AppendPathSegments(path, key, keyLength, [](size_t end) { ends.push_back(end); });
        for (const size_t end : ends)
            asked.emplace_back(key, end);
    };
    if (prefixesStripped)
        prefixKeys(stripped, keyStripped);
    if (prefixesAsWritten && stripped.size() != lowered.size())
        prefixKeys(lowered, keyAsWritten);
    if (!asked.empty()) {
        LookupAll(settings, asked, out);
        for (size_t i = 0; i < asked.size(); ++i) {
            const KeyAnswer &a = answers[i];
            if (a.status <= 0) {
                why = a.why;
                if (!GoOn(a.status, asked[i], why, out))
                    return a.status;
                continue;
            }
            if (a.found.listed)
                covers.Add(a.found.answer.set);
        }
    }
    out.listed =
        ChooseInOrder(order, order.addressCode != 0 && IsAddressHost(lowered), covers, out.set);
    return Finish(out, why);
}

} // namespace Zidarir
