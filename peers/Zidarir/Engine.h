// State and behaviour of the stand-in rating engine. The exported functions
// (Zidarir.cpp) only forward here and catch every exception.
#pragma once

#include <cstdint>

#include "Zidarir.h"

namespace Zidarir {

// Statuses of the stand-in's own failures (a control file can force others).
// The rating source byte of a rating from the local database.
inline constexpr uint32_t kSourceLocalDatabase = 1;

enum : int32_t {
    kStatusOk = 1,
    kStatusBadArgument = -300,
    kStatusNotReady = -301,
    kStatusUnknownOption = -302,
    kStatusBufferTooSmall = -303,
    kStatusDatabase = -304, // the control file names a database that cannot be used
    kStatusInternal = -1,
};

int32_t InitEngine(const char *call, const char *arg1, const char *arg2);
int32_t UninitEngine(const char *call);
int32_t ImportPatterns(const char *path);
int32_t InitLog(int32_t zero, ZY_UF_LOG_CALLBACK callback, ZY_UF_LOG_LEVEL_FILTER filter);
int32_t EnableLog(uint8_t enable);
int32_t PurgeCache();
int32_t SetOption(uint32_t option, const void *value, uint32_t size);
int32_t GetOption(uint32_t option, void *value, uint32_t *size);
int32_t GetVersion(const char *call, char *buffer, uint32_t size);
int32_t AllocEnv();
int32_t FreeEnv();
int32_t RateUrlEx(uint32_t one, const ZY_UF_URL_INFO *url, uint32_t port, const char *ip,
                  ZY_UF_RATING_RESULT *result);
int32_t RateUrl(const char *url, ZY_UF_RATING_RESULT *result);

} // namespace Zidarir
