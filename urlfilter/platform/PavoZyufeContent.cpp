// Scanning HTTP content through the host's plug-in platform: the pieces of an
// exchange go into a content-scan context that the platform keeps per scan
// context; the scan asks for its credibility score and ends that context.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "ZypePlatform.h"
#include "config/UrlFilterConfig.h"
#include "platform/PavoZyufe.h"
#include "platform/PavoZyufeCtx.h"
#include "verdict/OutputRecord.h"

namespace {

constexpr char kLogSource[] = "PavoZyufe";
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

// The host asks to drop the content gathered so far with a block starting with this u32.
constexpr uint32_t kClearCommand = 1;
// Scores 1 to 99 are compared with the threshold; 0 and 100 to 255 are not.
constexpr uint32_t kMaxInRangeScore = 99;

void *HandleAsPointer(uint64_t handle)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(handle));
}

// Caps only the reported length; the text itself is not cut. A text of 10 characters with a limit
// of 4 gives 4, so the platform's record can point to a longer string than its length says.
uint32_t CountedLength(const std::string &text, size_t limit)
{
    return static_cast<uint32_t>(std::min(text.size(), limit));
}

// The first u32 of the block, read only within its length (missing bytes count as 0).
uint32_t FirstWord(const ZypeScanInput &input)
{
    // Starts at zero so that a short block still gives a defined value: on this little-endian
    // layout the two bytes 01 00 give 1, which is the clear command. A null block gives 0, which
    // is not.
    uint32_t word = 0;
    if (input.memblock != nullptr)
        std::memcpy(&word, input.memblock, std::min<size_t>(input.length, sizeof word));
    return word;
}

bool IsContentScanEnabled(const CPavoZyufeCtx &context)
{
    if (context.m_bContentScan != 0)
        return true;
    ZY_LOG(kLogLevelError,
           "CPavoZyufe::ContentScan(): Content scan is not enabled in this context.");
    return false;
}

// Fills the holder only once the record exists; on ZYPE_E_NO_MEMORY the holder keeps what it had.
// The reason is set only for a block, so a passed record carries 0 there.
int32_t BuildContentOutput(ZypeScanOutput &holder, uint32_t verdict, uint32_t score,
                           uint32_t threatType)
{
    auto *record = AllocateOutputRecord<ZypeContenScanOut>();
    if (record == nullptr) {
        ZY_LOG(kLogLevelInfo, "No memory for ZypeContenScanOut");
        return ZYPE_E_NO_MEMORY;
    }
    record->dwVerdict = verdict;
    record->dwScore = score;
    record->dwThreatType = threatType;
    record->dwReason = verdict != 0 ? ZYPE_REASON_CRED_SCORE : 0;
    holder.size = sizeof(ZypeContenScanOut);
    holder.data = record;
    return ZYPE_OK;
}

} // namespace

// Makes a new interface holder and asks the platform for a content-scan handle. It returns
// nothing: callers learn the outcome from m_pPlugin, empty when allocation failed, and from
// m_hCsCtx, set only when the platform returned a nonzero handle.
void CPavoZyufe::InitCsCtx(CPavoZyufeCtx &context)
{
    // The old holder has to give its interface back before it is replaced.
    if (context.m_pPlugin) {
        context.m_pPlugin->ReleaseInterface();
        context.m_pPlugin.reset();
    }
    // This is the address of the member inside the host's block, where the platform's entry points
    // are kept, not the value of that function pointer.
    const void *platformBlock =
        context.m_pHost != nullptr
            ? static_cast<const void *>(&context.m_pHost->fnPavoPluginInitialize)
            : nullptr;
    context.m_pPlugin.reset(new (std::nothrow) PavoPluginFuncWrapper(platformBlock, ZYUFE_PLUGIN_ID,
                                                                     ZYUFE_INTERFACE_ID));
    if (!context.m_pPlugin)
        return;

    uint64_t handle = 0;
    uint32_t outputSize = sizeof handle;
    if (context.m_pPlugin->CallFunc(ZYUFE_UF_INIT_CTX_SCAN, nullptr, 0, &handle, &outputSize) !=
        0) {
        ZY_LOG(kLogLevelError,
               "Failed to call init ctx (ZYUFE_UF_INIT_CTX_SCAN) thru PAVO, return error = 0x%x",
               static_cast<unsigned>(context.m_pPlugin->LastStatus()));
        return; // the holder stays, without a handle
    }
    if (handle == 0) {
        ZY_LOG(kLogLevelError,
               "After calling init ctx (ZYUFE_UF_INIT_CTX_SCAN) thru PAVO, returned ctx is NULL");
        return;
    }
    context.m_hCsCtx = handle;
    ZY_LOG(kLogLevelInfo, "Init content scan context=%p", HandleAsPointer(handle));
}

// Sends one piece of an HTTP exchange to the platform, opening the content-scan context on the
// first piece and again after a scan or a clear has ended it. Pieces sent between two such ends
// share one handle, and ContentScan later judges them together.
int32_t CPavoZyufe::AddContent(CUrlFilterContext &base, const ZypeScanInput &input)
{
    CPavoZyufeCtx *context = CPavoZyufeCtx::From(&base);
    if (context == nullptr || !IsContentScanEnabled(*context))
        return ZYPE_OK;

    if (context->m_hCsCtx == 0 || !context->m_pPlugin) {
        ZY_LOG(kLogLevelInfo,
               "Content scan context has been released, so we start to create a new one.");
        InitCsCtx(*context);
    }

    if (input.length != 0 && input.memblock != nullptr)
        ZY_LOG_DUMP(kLogLevelInfo, input.memblock, input.length);
    else
        ZY_LOG(kLogLevelInfo, "CPavoZyufe::AddContent(): there's no content!");

    ZYUFE_CONTENT_DATA data;
    std::memset(&data, 0, sizeof data);
    data.hCsCtx = context->m_hCsCtx;
    // Type 13 gives 13 - 11 = 2 and so fills the third pair. A type below the first one wraps to a
    // large unsigned number and fails the test below, which keeps the array index in range.
    const uint32_t kind = input.contentType - ZYPE_CONTENT_ADD_FIRST; // 0..3
    if (kind < 4) {
        // The record borrows the host's block without copying it; a null block or zero length is
        // passed on as it is.
        data.apData[kind] = input.memblock;
        data.adwDataLength[kind] = input.length;
    }
    if (input.contentType == ZYPE_CONTENT_ADD_FIRST) {
        // The address and URL come from the context, where ClearRequestState empties them at the
        // start of each URL scan, so the URL has to be scanned before its first content piece is
        // added. The pointers stay valid only while these strings are unchanged.
        data.pcszResolvedIP = context->m_strResolvedIP.c_str();
        data.pcszUrl = context->m_strUrl.c_str();
        data.dwResolvedIPLength =
            CountedLength(context->m_strResolvedIP, CPavoZyufeCtx::kMaxResolvedIPLength);
        data.dwUrlLength = CountedLength(context->m_strUrl, CPavoZyufeCtx::kMaxUrlLength);
        ZY_LOG(kLogLevelInfo, "CPavoZyufe::AddContent(): Resolved IP = %s",
               ZyCommon::LogSafeText(data.pcszResolvedIP).c_str());
        ZY_LOG(kLogLevelInfo, "CPavoZyufe::AddContent(): Url = %s",
               ZyCommon::LogSafeText(data.pcszUrl).c_str());
    }

    // No holder could be made: there is nothing to call through.
    if (!context->m_pPlugin) {
        ZY_LOG(kLogLevelError,
               "Failed to add contents (ZYUFE_UF_ADD_CONTENT) thru PAVO, no interface holder");
        return ZYPE_E_FAIL;
    }
    if (context->m_pPlugin->CallFunc(ZYUFE_UF_ADD_CONTENT, &data, sizeof data, nullptr, nullptr) !=
        0) {
        const uint32_t status = context->m_pPlugin->LastStatus();
        ZY_LOG(kLogLevelError,
               "Failed to add contents (ZYUFE_UF_ADD_CONTENT) thru PAVO, return error = 0x%x",
               static_cast<unsigned>(status));
        // A refusal keeps its own code because Scan hands it to the host without a notification,
        // while ZYPE_E_FAIL is also notified.
        return status == ZYUFE_STATUS_CONTENT_REFUSED ? ZYPE_E_CONTENT_REFUSED : ZYPE_E_FAIL;
    }
    return ZYPE_OK;
}

// Asks the platform to judge the pieces that AddContent gathered and turns its score into a
// verdict. ZYPE_OK does not prove that a record was built: a disabled context, a clear command and
// a context without gathered content all return it with the holder untouched.
int32_t CPavoZyufe::ContentScan(CUrlFilterContext &base, const ZypeScanInput &input,
                                ZypeScanOutput &holder)
{
    CPavoZyufeCtx *context = CPavoZyufeCtx::From(&base);
    if (context == nullptr || !IsContentScanEnabled(*context))
        return ZYPE_OK;

    // Tested before the handle check, so a clear is accepted even when nothing has been gathered.
    // A scan request therefore must not start with the value 1.
    if (input.length != 0 && FirstWord(input) == kClearCommand) {
        context->DeleteCsCtx();
        return ZYPE_OK;
    }
    if (context->m_hCsCtx == 0 || !context->m_pPlugin) {
        ZY_LOG(kLogLevelInfo, "Content scan context hasn't been created, so we skip to scan.");
        return ZYPE_OK;
    }

    ZYUFE_SCAN_REQUEST request;
    std::memset(&request, 0, sizeof request);
    request.hCsCtx = context->m_hCsCtx;
    // Points into the context rather than to a copy, so the rating must not change during the
    // call. Without a valid rating the platform gets null instead of stale data.
    request.pRating = context->m_bRatingValid == 1 ? &context->m_rating : nullptr;
    ZYUFE_SCAN_RESULT result;
    std::memset(&result, 0, sizeof result);
    uint32_t outputSize = sizeof result;
    if (context->m_pPlugin->CallFunc(CMD_ZYUFE_UF_SCAN_CONTENT, &request, sizeof request, &result,
                                     &outputSize) != 0) {
        ZY_LOG(kLogLevelError,
               "Failed to scan contents (CMD_ZYUFE_UF_SCAN_CONTENT) thru PAVO, return error = 0x%x",
               static_cast<unsigned>(context->m_pPlugin->LastStatus()));
        return ZYPE_E_FAIL; // the content-scan context stays open
    }
    // The score is in a local record, so it outlives the end of the content-scan context below.
    const uint32_t score = result.ui8GixScore;
    ZY_LOG(kLogLevelInfo, "Content Scan Result from PAVO: GixScore=%u, ThreatType=%d\n",
           static_cast<unsigned>(score), static_cast<int>(result.dwThreatType));
    // Every finished scan ends the platform's content-scan context.
    context->DeleteCsCtx();

    // ScanContent switches to the newest snapshot before calling here, so the threshold can be
    // newer than the configuration that was in force when the pieces were added.
    const uint32_t threshold = context->m_pConfig->GetContentScanThreshold();
    ZY_LOG(kLogLevelInfo, "Check content scan credibility score >>> Scanned credibility score (%d)",
           static_cast<int>(score));
    uint32_t verdict = 0;
    // An out-of-range score passes whatever the threshold is, yet the record still carries it: a
    // score of 0 gives verdict 0 and dwScore 0.
    if (score == 0 || score > kMaxInRangeScore) {
        ZY_LOG(kLogLevelInfo, "Warning! Credibility score is out of range, ignore it.");
    } else {
        ZY_LOG(kLogLevelInfo, "Compare content scan score (%d) with threshold (%d)",
               static_cast<int>(score), static_cast<int>(threshold));
        // A lower score is worse, and the threshold itself passes: with a threshold of 50, a score
        // of 49 blocks and 50 passes.
        verdict = score < threshold ? 1 : 0;
    }
    ZY_LOG(kLogLevelInfo, "Content Scan Result: %s", verdict != 0 ? "BLOCK" : "PASS");
    return BuildContentOutput(holder, verdict, score, result.dwThreatType);
}
