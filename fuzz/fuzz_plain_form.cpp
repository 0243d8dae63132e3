// A URL and list entries, through the engine with rating off. The input is
// lines: the first byte's low bit turns default-block mode on, the rest of the
// first line is the URL, every further line an entry ("w " before it: the
// whitelist, else the blacklist). These laws hold for every input:
// - an invalid URL is blocked;
// - the cheap look calls a URL plain only when its plain form is the URL;
// - a URL that the one walk calls ordinary is valid, its own plain form, and
//   split, named and parsed as the literal functions do it;
// - the verdict is never more lenient than the verdict on the URL as given
//   alone (exclusion, whitelist, default block, blacklist, nothing else);
// - a URL whose plain or bare form the blacklist matches is blocked, unless
//   all its forms are exempted by extension or the URL and its plain form are
//   both whitelisted;
// - the bare form of an ordinary URL is the URL up to its query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EmbeddedHost.h"
#include "EngineTestAccess.h"
#include "config/UrlFilterConfig.h"
#include "engine/UrlFilterEngine.h"
#include "url/MatchingUrl.h"
#include "url/MatchingUrlList.h"
#include "url/OrdinaryUrl.h"
#include "url/PlainUrl.h"
#include "url/UrlString.h"
#include "url/UrlValidity.h"

namespace {

struct Engine {
    Engine()
    {
        host.Main().dwEnableServerLookup = 0;
        std::strcpy(host.Main().szExclusionExtensions, "jpg,png,gif,css");
        engine.Init(host.Param()); // the rating library may be missing: rating is off
        ZypeContextParam param{1, 0, 0};
        ctx = engine.CreateContext(&param);
        if (ctx == ZYPX_INVALID_CONTEXT)
            std::abort();
    }
    CEmbeddedHost host;
    CUrlFilterEngine engine;
    ZypxContext ctx = ZYPX_INVALID_CONTEXT;
};

bool Matches(const CMatchingUrlList &list, const std::string &text)
{
    CMatchingUrl url;
    return url.Parse(text.c_str()) && list.IsMatch(url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Engine *fixture = new Engine; // one engine for the whole run
    if (size < 1)
        return 0;
    const bool defaultBlock = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (input.find('\0') != std::string_view::npos)
        return 0;

    std::vector<std::string> lines;
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find('\n', start), input.size());
        lines.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    const std::string &given = lines[0];
    if (given.size() >= ZYPE_URL_SIZE)
        return 0;
    std::vector<std::string> white, black;
    CMatchingUrlList whiteList, blackList;
    for (size_t i = 1; i < lines.size() && i <= ZYPE_URL_LIST_MAX; ++i) {
        const bool toWhite = lines[i].rfind("w ", 0) == 0;
        const std::string entry = toWhite ? lines[i].substr(2) : lines[i];
        if (entry.empty() || entry.size() >= ZYPE_URL_SIZE)
            continue;
        (toWhite ? white : black).push_back(entry);
        (toWhite ? whiteList : blackList).AddUrl(entry.c_str());
    }

    CEmbeddedHost &host = fixture->host;
    CUrlFilterEngine &engine = fixture->engine;
    host.SetWhitelist(white);
    host.SetBlacklist(black);
    host.UpdateMain([&](ZypeURLFilterConfig &m) { m.dwMode = defaultBlock ? 1 : 0; });
    // Without the rating library beside the fuzzer the reload reports the
    // rating binding's failure; the lists and the snapshot are in place before.
    engine.ReloadConfiguration();

    auto request = std::make_unique<ZypeUrlRequest>();
    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    given.copy(request->szUrl, sizeof(request->szUrl) - 1);
    ZypeScanInput scanInput{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
    ZypeScanOutput out{0, nullptr};
    if (engine.Scan(fixture->ctx, &scanInput, &out) != ZYPE_OK || out.data == nullptr)
        std::abort();
    const uint32_t verdict = static_cast<const ZypeURLFilterOutput *>(out.data)->dwVerdict;
    engine.FreeOutput(&out);

    OrdinaryUrl layout;
    if (SurveyOrdinaryUrl(given, layout)) {
        std::string plainOfGiven;
        MakePlainUrl(given, plainOfGiven);
        CMatchingUrl literal, laidOut;
        if (!IsValidUrl(given) || plainOfGiven != given || !literal.Parse(given) ||
            !laidOut.Parse(given, layout) || literal.GetSite() != laidOut.GetSite() ||
            literal.GetPath() != laidOut.GetPath() ||
            layout.FileName(given) != CUrlString::FileNameOf(CUrlString::PathOf(given)))
            std::abort(); // the one walk disagrees with the literal functions
        std::string bareOfGiven;
        MakeBareUrl(given, bareOfGiven);
        if (bareOfGiven != std::string_view(given).substr(0, layout.fileEnd))
            std::abort(); // the bare form of an ordinary URL is more than its cut
    }

    if (!IsValidUrl(given)) {
        if (verdict != 1)
            std::abort(); // an invalid URL passed
        return 0;
    }

    // The verdict on the URL as given alone.
    CUrlFilterConfig *config = EngineTestAccess::Snapshots(engine).GetConfig();
    const CUrlString givenString(given.c_str());
    const bool givenExempt = config->IsExcludedExtension(givenString.GetExtension());
    std::string plain;
    MakePlainUrl(given, plain);
    if (IsPlainAlready(given) && plain != given)
        std::abort(); // the cheap look called a disguised URL plain
    const CUrlString plainString(plain.c_str());
    const std::string plainExtension(PlainExtension(plainString.GetFileName()));
    const bool plainExempt = config->IsExcludedExtension(plainExtension.c_str());
    std::string bare;
    MakeBareUrl(given, bare);
    const CUrlString bareString(bare.c_str());
    const std::string bareExtension(PlainExtension(bareString.GetFileName()));
    const bool bareExempt = config->IsExcludedExtension(bareExtension.c_str());
    EngineTestAccess::Snapshots(engine).ReleaseConfig(config);

    const bool givenWhite = Matches(whiteList, given);
    const bool plainWhite = Matches(whiteList, plain);
    uint32_t alone = 0;
    if (!givenExempt && !givenWhite && (defaultBlock || Matches(blackList, given)))
        alone = 1;
    if (verdict < alone)
        std::abort(); // more lenient than the URL as given
    const bool exempt = givenExempt && plainExempt && bareExempt;
    if ((Matches(blackList, plain) || Matches(blackList, bare)) && verdict == 0 && !exempt &&
        !(givenWhite && plainWhite))
        std::abort(); // the plain or bare form is blacklisted and passed
    return 0;
}
