// The URL scan pipeline behind ZypeScan: argument checks, exclusion extensions,
// snapshot switch, whitelist / default block / blacklist, rating, output record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "ZyPort/Memory.h"
#include "ZyPort/System.h"
#include "config/FixedField.h"
#include "config/Policy.h"
#include "config/UrlFilterConfig.h"
#include "direct/UrlServerLookup.h"
#include "engine/ConfigSnapshotRef.h"
#include "engine/ListDecision.h"
#include "engine/UrlFilterContext.h"
#include "engine/UrlFilterEngine.h"
#include "platform/PavoZyufe.h"
#include "url/MatchingUrl.h"
#include "url/OrdinaryUrl.h"
#include "url/PlainUrl.h"
#include "url/UrlString.h"
#include "url/UrlValidity.h"
#include "verdict/UrlOutputBuilder.h"

namespace {

constexpr char kLogSource[] = "UrlFilterEngine";
using ZyCommon::kLogLevelEntry;
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

// Milliseconds since start on the wrapping 32-bit clock, as the log prints them.
unsigned long ElapsedMs(uint32_t start)
{
    return static_cast<unsigned long>(static_cast<uint32_t>(ZyPort::TickCountMs() - start));
}

bool IsKnownContentType(uint32_t type)
{
    return type == ZYPE_CONTENT_URL || type == ZYPE_CONTENT_SCAN ||
           (type >= ZYPE_CONTENT_ADD_FIRST && type <= ZYPE_CONTENT_ADD_LAST);
}

// The request as the host handed it: the memblock of a URL scan is a whole
// ZypeUrlRequest whatever length says (length only bounds the readability
// check of the URL text). whole is false when a text fills its field without
// a terminator (the copy is then cut); urlLength is the length of the copied
// URL.
ZypeUrlRequest CopyRequest(const ZypeScanInput &input, bool &whole, size_t &urlLength)
{
    const auto &from = *static_cast<const ZypeUrlRequest *>(input.memblock);
    const std::string_view url = FixedText(from.szUrl);
    const std::string_view userAgent = FixedText(from.szUserAgent);
    whole = url.size() < sizeof(from.szUrl) && userAgent.size() < sizeof(from.szUserAgent);
    // Not cleared first: each text is read only up to the terminator written.
    ZypeUrlRequest request;
    CopyField(request.szUrl, url);
    CopyField(request.szUserAgent, userAgent);
    std::memcpy(&request.dwRequestFlag, &from.dwRequestFlag, sizeof(request.dwRequestFlag));
    urlLength = std::min(url.size(), sizeof(request.szUrl) - 1);
    return request;
}

// The request with its URL replaced by text (cut to the field), in out.
const ZypeUrlRequest &WithUrl(const ZypeUrlRequest &request, const std::string &text,
                              ZypeUrlRequest &out)
{
    out = request;
    CopyField(out.szUrl, text);
    return out;
}

} // namespace

int32_t CUrlFilterEngine::ValidateScanArgs(CUrlFilterContext *context, const ZypeScanInput *input,
                                           const ZypeScanOutput *output)
{
    if (context == nullptr) {
        ZY_LOG(kLogLevelError, "Scan context passed to ZypeScan() is ZYPX_INVALID_CONTEXT");
        return ZYPE_E_INVALID_PARAM;
    }
    const int protocol = static_cast<int>(context->m_dwProtocol);
    if (context->m_pConfig == nullptr) {
        ZY_LOG(kLogLevelError, "Invalid configuration passed to ZypeScan() (protocol=%d)",
               protocol);
        return ZYPE_E_INVALID_PARAM;
    }
    ZY_LOG(kLogLevelEntry, "\t\tCFGCHK: Config passed (0x%p)",
           static_cast<void *>(context->m_pConfig));
    if (input == nullptr || output == nullptr) {
        ZY_LOG(kLogLevelError, "Invalid parameter passed to ZypeScan() (protocol=%d)", protocol);
        return ZYPE_E_INVALID_PARAM;
    }
    if (!IsKnownContentType(input->contentType)) {
        ZY_LOG(kLogLevelInfo,
               "Invalid parameter passed to ZypeScan() (protocol=%d, contentType=0x%x)", protocol,
               static_cast<unsigned>(input->contentType));
        return ZYPE_E_INVALID_PARAM;
    }
    if (input->resource != ZYPE_RESOURCE_MEMBLOCK) {
        ZY_LOG(kLogLevelInfo, "Invalid parameter passed to ZypeScan() (protocol=%d, resouce=0x%x)",
               protocol, static_cast<unsigned>(input->resource));
        return ZYPE_E_INVALID_PARAM;
    }
    if (input->memblock == nullptr && input->contentType != ZYPE_CONTENT_SCAN) {
        ZY_LOG(kLogLevelInfo, "Invalid parameter passed to ZypeScan() (protocol=%d, memblock=NULL)",
               protocol);
        return ZYPE_E_INVALID_PARAM;
    }
    // Readable as text up to its NUL or length bytes (a null memblock passes
    // only with length 0).
    if (!ZyPort::IsReadableText(input->memblock, input->length)) {
        ZY_LOG(kLogLevelInfo,
               "Invalid parameter passed to ZypeScan() (protocol=%d, memblock=bad pointer)",
               protocol);
        return ZYPE_E_INVALID_PARAM;
    }
    return ZYPE_OK;
}

void CUrlFilterEngine::SwitchSnapshot(CUrlFilterContext &context)
{
    // The common case without the snapshot list's lock: the context already
    // holds the newest snapshot, and taking and dropping one more reference on
    // it would change nothing.
    if (m_configs.IsNewest(context.m_pConfig))
        return;
    CConfigSnapshotRef newest(m_configs);
    if (newest.Get() == nullptr) {
        ZY_LOG(kLogLevelError, "Failed to get config object. Current config: 0x%08x",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(context.m_pConfig)));
        return;
    }
    // Already the newest: the context's own reference stays, the new one goes back.
    if (newest.Get() == context.m_pConfig)
        return;
    ZY_LOG(kLogLevelEntry, "\t\tCFGCHK: Config switched (0x%p -> 0x%p)",
           static_cast<void *>(context.m_pConfig), static_cast<void *>(newest.Get()));
    m_configs.ReleaseConfig(context.m_pConfig);
    context.m_pConfig = newest.Detach();
}

int32_t CUrlFilterEngine::ScanUrl(CUrlFilterContext &context, const ZypeScanInput &input,
                                  ZypeScanOutput &output)
{
    if (IsPlatformMode())
        CPavoZyufe::ClearRequestState(context);
    bool whole = false;
    size_t urlLength = 0;
    const ZypeUrlRequest request = CopyRequest(input, whole, urlLength);
    const char *url = request.szUrl;
    const std::string_view urlText(url, urlLength);
    ZY_LOG(kLogLevelInfo, "Scan URL: \"%s\"", ZyCommon::LogSafeText(url).c_str());

    // Nearly every URL is ordinary: one walk answers for it what the checks
    // below ask (url/OrdinaryUrl.h).
    OrdinaryUrl layout;
    const bool ordinary = whole && SurveyOrdinaryUrl(urlText, layout);

    // A URL that cannot be judged whole is blocked as the blacklist blocks,
    // before any part of it is split or judged.
    if (!ordinary && (!whole || !IsValidUrl(urlText))) {
        ZY_LOG(kLogLevelInfo, "Invalid URL: %s", ZyCommon::LogSafeText(url).c_str());
        UrlVerdict invalid;
        invalid.dwVerdict = 1;
        invalid.strCategoryCode = Policy::kCodeListDecision;
        invalid.dwReason = ZYPE_REASON_LIST;
        return BuildUrlOutput(kLogSource, output, invalid, *context.m_pConfig);
    }

    // The URL as given and its plain form (almost always the same text, which
    // a cheap look at the URL tells): a disguised spelling can only move the
    // verdict toward block.
    std::string &plain = context.m_strPlainUrl;
    bool disguised = false;
    if (!ordinary && !IsPlainAlready(urlText)) {
        MakePlainUrl(urlText, plain);
        disguised = plain != urlText;
    }
    if (disguised)
        ZY_LOG(kLogLevelInfo, "Plain form: %s", ZyCommon::LogSafeText(plain).c_str());

    // The plain form as the rating reads it: up to its first NUL.
    const std::string_view plainText = disguised ? std::string_view(plain.c_str()) : urlText;
    // The bare form, for the blacklist and the exclusion test only. An
    // ordinary URL has none unless it has a query, and then it is the URL up
    // to the query (its path holds nothing else that the bare form drops).
    std::string &bare = context.m_strBareUrl;
    bool bared = false;
    if (ordinary) {
        bared = layout.fileEnd < urlText.size();
    } else {
        MakeBareUrl(urlText, bare);
        bared = bare != plainText && bare != urlText;
    }
    const std::string_view bareText = !bared     ? std::string_view()
                                      : ordinary ? urlText.substr(0, layout.fileEnd)
                                                 : std::string_view(bare);

    // The exclusion test uses the context's snapshot as it was before the switch;
    // the extension and the plain and bare extensions must all be excluded
    // (one test when they are the same text; the bare file name of an
    // ordinary URL is its own).
    const std::string_view fileName =
        ordinary ? layout.FileName(urlText) : CUrlString::FileNameOf(CUrlString::PathOf(urlText));
    const std::string_view extension = CUrlString::ExtensionOf(fileName);
    // A '\\' that ends the authority names one host to browsers and another
    // to Squid (url/UrlValidity.h): such a URL passes only by the whitelist.
    const bool backslashed = !ordinary && HasBackslashAuthority(urlText);
    if (!backslashed && context.m_pConfig->IsExcludedExtension(extension)) {
        const std::string_view plainExtension = PlainExtension(
            disguised ? CUrlString::FileNameOf(CUrlString::PathOf(plainText)) : fileName);
        const std::string_view bareExtension =
            bared && !ordinary
                ? PlainExtension(CUrlString::FileNameOf(CUrlString::PathOf(bareText)))
                : plainExtension;
        const auto excluded = [&](std::string_view formExtension, std::string_view tested) {
            return formExtension == extension || formExtension == tested ||
                   context.m_pConfig->IsExcludedExtension(formExtension);
        };
        if (excluded(plainExtension, extension) && excluded(bareExtension, plainExtension)) {
            ZY_LOG(kLogLevelInfo, "Exclusion extension matched");
            return BuildUrlOutput(kLogSource, output, UrlVerdict{}, *context.m_pConfig);
        }
    }

    SwitchSnapshot(context);
    const CUrlFilterConfig &config = *context.m_pConfig;

    UrlListForms forms;
    CMatchingUrl &matchingUrl = context.m_matchingUrl;
    if (!(ordinary ? matchingUrl.Parse(urlText, layout) : matchingUrl.Parse(urlText)))
        return ZYPE_E_NO_MEMORY;
    forms.given = &matchingUrl;
    if (disguised) {
        if (!context.m_plainMatchingUrl.Parse(plain.c_str()))
            return ZYPE_E_NO_MEMORY;
        forms.plain = &context.m_plainMatchingUrl;
    }
    const bool defaultBlock = config.m_cfg.dwMode == Policy::kModeDefaultBlock;
    // The pair in force is asked without a lock: it never changes once in place.
    const CUrlListPair &lists = ListsFor(context);
    if (bared && !defaultBlock && !(ordinary && lists.m_blackTailList.empty())) {
        CMatchingUrl &bareUrl = context.m_bareMatchingUrl;
        bool parsed = false;
        if (ordinary) {
            // The URL up to its query: nothing escaped.
            OrdinaryUrl bareLayout = layout;
            bareLayout.escaped = false;
            bareLayout.fileEnd = bareText.size();
            parsed = bareUrl.Parse(bareText, bareLayout);
        } else {
            parsed = bareUrl.Parse(bare.c_str());
        }
        if (!parsed)
            return ZYPE_E_NO_MEMORY;
        forms.bare = &bareUrl;
        forms.bareIsCut = ordinary;
    }

    UrlVerdict verdict;
    bool decided = false;
    EListDecision decision = DecideByLists(lists, forms, defaultBlock);
    const bool unlistedBackslash = backslashed && decision == LIST_DECISION_NONE;
    if (unlistedBackslash)
        decision = LIST_DECISION_DEFAULT_BLOCK;
    switch (decision) {
    case LIST_DECISION_WHITE:
        ZY_LOG(kLogLevelInfo, "Whitelist matched");
        verdict.dwReason = ZYPE_REASON_LIST;
        decided = true;
        break;
    case LIST_DECISION_DEFAULT_BLOCK:
    case LIST_DECISION_BLACK:
        if (unlistedBackslash)
            ZY_LOG(kLogLevelInfo, "Invalid URL: %s", ZyCommon::LogSafeText(url).c_str());
        else
            ZY_LOG(kLogLevelInfo, decision == LIST_DECISION_BLACK ? "Blacklist matched"
                                                                  : "Default action is BLOCK");
        verdict.dwVerdict = 1;
        verdict.strCategoryCode = Policy::kCodeListDecision;
        verdict.dwReason = ZYPE_REASON_LIST;
        decided = true;
        break;
    case LIST_DECISION_NONE:
        break;
    }

    if (!decided && config.m_cfg.dwEnableServerLookup != 0) {
        // Split into host, port and path only for the rating.
        CUrlString &plainString = disguised ? context.m_plainUrlString : context.m_urlString;
        plainString.SetUrl(plainText);
        // The rating is asked about the plain form: its host, port and path.
        ZypeUrlRequest plainRequest;
        const ZypeUrlRequest &rated = disguised ? WithUrl(request, plain, plainRequest) : request;
        // The platform's rating builds the output record itself.
        if (IsPlatformMode())
            return CPavoZyufe::RateUrl(context, rated, plainString, config, output);
        CUrlServerLookup lookup;
        const int32_t r = lookup.RateUrl(rated, plainString, &config);
        if (r != ZYPE_OK)
            return r;
        verdict = std::move(lookup.m_verdict);
    }
    return BuildUrlOutput(kLogSource, output, verdict, config);
}

int32_t CUrlFilterEngine::Scan(ZypxContext handle, const ZypeScanInput *input,
                               ZypeScanOutput *output)
{
    auto *context = static_cast<CUrlFilterContext *>(handle);
    const int32_t check = ValidateScanArgs(context, input, output);
    if (check != ZYPE_OK) {
        NotifyError(0, check);
        return check;
    }
    const uint32_t protocol = context->m_dwProtocol;

    if (input->contentType == ZYPE_CONTENT_URL) {
        const uint32_t start = ZyPort::TickCountMs();
        const int32_t r = ScanUrl(*context, *input, *output);
        ZY_LOG(kLogLevelInfo, "Url rating elapsed %lu msec", ElapsedMs(start));
        if (r != ZYPE_OK) {
            NotifyError(protocol, r);
            return r;
        }
        if (output->data == nullptr) {
            ZY_LOG(kLogLevelError, "Url scan output data is NULL");
            NotifyError(protocol, ZYPE_E_NO_MEMORY);
            return ZYPE_E_NO_MEMORY;
        }
        const auto *record = static_cast<const ZypeURLFilterOutput *>(output->data);
        ZY_LOG(kLogLevelInfo, "Url rating result: %s", record->dwVerdict != 0 ? "BLOCK" : "PASS");
    }
    // Content types 4 and 11 to 14 pass the checks and do nothing in direct mode.
    if (IsPlatformMode()) {
        const int32_t r = ScanContent(*context, *input, *output);
        // A refused content goes to the host without a notification.
        if (r != ZYPE_OK && r != ZYPE_E_CONTENT_REFUSED)
            NotifyError(protocol, r);
        return r;
    }
    return ZYPE_OK;
}

int32_t CUrlFilterEngine::ScanContent(CUrlFilterContext &context, const ZypeScanInput &input,
                                      ZypeScanOutput &output)
{
    SwitchSnapshot(context);
    const uint32_t start = ZyPort::TickCountMs();
    if (input.contentType == ZYPE_CONTENT_SCAN) {
        const int32_t r = CPavoZyufe::ContentScan(context, input, output);
        ZY_LOG(kLogLevelInfo, "Content Scan (or Clear Buffer) Elapsed %lu msec", ElapsedMs(start));
        return r;
    }
    if (input.contentType >= ZYPE_CONTENT_ADD_FIRST && input.contentType <= ZYPE_CONTENT_ADD_LAST) {
        const int32_t r = CPavoZyufe::AddContent(context, input);
        ZY_LOG(kLogLevelInfo, "Add Content Elapsed %lu msec", ElapsedMs(start));
        return r;
    }
    return ZYPE_OK;
}
