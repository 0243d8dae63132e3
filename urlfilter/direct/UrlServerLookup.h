// Direct rating: drives the rating engine library Zidarir.dll loaded from the
// engine's own folder, and holds the outcome of one rating.
#pragma once

#include <cstdint>
#include <string>

#include "Zidarir.h"
#include "ZypeUrlF.h"
#include "verdict/UrlVerdict.h"

class CUrlFilterConfig;
class CUrlString;

class CUrlServerLookup {
public:
    // The verdict starts from its initial values (verdict/UrlVerdict.h).
    CUrlServerLookup();
    virtual ~CUrlServerLookup();

    // ---- The process-wide binding (Init/Exit thread, no overlap with scans) ----

    // Loads "Zidarir.dll" from the engine's own folder: 0 or -5.
    static int32_t LoadRatingLibrary();
    // The same for a library at a full path (the folder lookup is skipped).
    static int32_t LoadRatingLibraryFile(const std::string &path);
    static void UnloadRatingLibrary();

    // Starts the engine and sets every option: 0 or -14. Saves the host block
    // also when already initialised.
    static int32_t InitRating(const CUrlFilterConfig *config, const ZypeHostParam *hostParam);
    // Sets the options of the snapshot: all of them when full, else only the
    // proxy and the rating protocol (a reload): 0 or -14.
    static int32_t SetRatingOptions(const CUrlFilterConfig *config, bool full);
    // Releases the environment and shuts the engine down: 0 or -14.
    static int32_t UninitRating();
    // 0 or -1 (also -1 while no complete binding is loaded).
    static int32_t PurgeRatingCache();

    // The callbacks handed to the library's log set-up.
    static int32_t OnEngineLog(int32_t level, const char *function, const char *sourceFile,
                               int32_t line, const char *component, int32_t error,
                               const char *message);
    static unsigned char IsEngineLogLevelOn(int32_t level);

    // Whether the initialised flag is set (read without the binding lock).
    static bool IsRatingInitialized();

    // ---- One rating (any thread, concurrently) ----

    // Rates the URL of the request and fills m_verdict: 0, or -14 when the
    // engine is not initialised (m_verdict untouched).
    int32_t RateUrl(const ZypeUrlRequest &request, CUrlString &url, const CUrlFilterConfig *config);
    // A failure status that still marks a safe URL (score byte 81).
    bool IsSafeUrlError(int32_t status, const ZY_UF_RATING_RESULT &result) const;
    // The verdict of a successful rating under the snapshot's policy.
    void CheckRating(const ZY_UF_RATING_RESULT &result, const CUrlFilterConfig *config);

    UrlVerdict m_verdict;
};
