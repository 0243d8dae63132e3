/*
 * Interface of the rating engine library Zidarir.dll.
 *
 * The library is loaded at run time and its sixteen functions are resolved by
 * name. Every function returns a signed 32-bit status: above 0 is success, 0 or
 * below is failure. The records below are little-endian and packed on 4-byte
 * boundaries; their byte offsets are part of the interface (checked at the end
 * of this file). Usable from C and C++.
 */
#ifndef ZIDARIR_H
#define ZIDARIR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Option ids of ZY_UF_setOption / ZY_UF_getOption -------------------- */
#define ZY_UF_OPTION_SERVER      1u /* ZY_UF_SERVER_INFO, 260 bytes */
#define ZY_UF_OPTION_PROXY       2u /* ZY_UF_PROXY_INFO, 364 bytes */
#define ZY_UF_OPTION_RATING_TYPE 3u /* u32 */
#define ZY_UF_OPTION_CACHE_SIZE  4u /* u32 */
#define ZY_UF_OPTION_CACHE_LIFE  5u /* u32 */
#define ZY_UF_OPTION_TIMEOUT     6u /* u32 */
#define ZY_UF_OPTION_PROTOCOL    9u /* u32: 3 with the engine's own DNS, else 1 */

/* ---- Status codes with a meaning for the caller -------------------------- */
#define ZY_UF_E_SAFE_URL_311 (-311)
#define ZY_UF_E_SAFE_URL_310 (-310)
#define ZY_UF_E_SAFE_URL_308 (-308)

/* ---- Records --------------------------------------------------------------- */
#pragma pack(push, 4)

#define ZY_UF_PROXY_SERVER_SIZE   257
#define ZY_UF_PROXY_USER_SIZE     33
#define ZY_UF_PROXY_PASSWORD_SIZE 65
#define ZY_UF_LOOKUP_SERVER_SIZE  257

/* Value of ZY_UF_OPTION_PROXY. */
typedef struct ZY_UF_PROXY_INFO {
    uint32_t dwEnable; /* 1 when a proxy is used */
    uint16_t ui16Port;
    char szServer[ZY_UF_PROXY_SERVER_SIZE];
    char szUser[ZY_UF_PROXY_USER_SIZE];
    char szPassword[ZY_UF_PROXY_PASSWORD_SIZE];
    uint8_t reserved[3];
} ZY_UF_PROXY_INFO;

/* Value of ZY_UF_OPTION_SERVER. */
typedef struct ZY_UF_SERVER_INFO {
    uint16_t ui16Port;
    char szServer[ZY_UF_LOOKUP_SERVER_SIZE];
    uint8_t reserved[1];
} ZY_UF_SERVER_INFO;

/* The URL to rate. Texts need not be NUL-terminated: the lengths bound them. */
typedef struct ZY_UF_URL_INFO {
    uint32_t dwRequestFlag; /* 1 for a flagged request, else 0 */
    uint32_t dwIsHttps;     /* 1 for an https URL, else 0 */
    const char *pcszHost;
    uint32_t dwHostLength; /* bytes, without a NUL */
    const char *pcszPath;  /* at offset 20: not 8-byte aligned */
    uint32_t dwPathLength;
    const char *pcszUserAgent;
    uint32_t dwUserAgentLength;
} ZY_UF_URL_INFO;

#define ZY_UF_RATING_SOURCE_MASK 0x000000FFu /* lowest byte of dwFlags */
#define ZY_UF_RATING_PHARMING    0x00010000u /* bit 16 of dwFlags */
#define ZY_UF_MAX_CATEGORIES     4u

/* Rating of one URL. Only the named fields are read by the caller; the
 * reserved bytes belong to the library. */
typedef struct ZY_UF_RATING_RESULT {
    uint32_t dwFlags; /* rating source (1,2,4,8,16,32) | pharming bit */
    uint32_t dwCategoryCount;
    int8_t ai8Categories[ZY_UF_MAX_CATEGORIES];
    uint32_t dwCredLevel; /* 0 to 3 */
    uint8_t reserved1[8];
    const char *pcszRealIP; /* null or owned by the library */
    uint8_t reserved2[40];
    uint8_t ui8CredScore;
    uint8_t reserved3[43];
} ZY_UF_RATING_RESULT;

#pragma pack(pop)

/* ---- Callbacks handed to ZY_UF_initLog -------------------------------------- */
/* (level, function, source file, line, component, error, message) -> 1 */
typedef int32_t (*ZY_UF_LOG_CALLBACK)(int32_t level, const char *function, const char *sourceFile,
                                      int32_t line, const char *component, int32_t error,
                                      const char *message);
/* Nonzero when messages of the level are wanted. */
typedef unsigned char (*ZY_UF_LOG_LEVEL_FILTER)(int32_t level);

/* ---- Function types, in the order of the binding table ---------------------- */
typedef int32_t (*PFN_ZY_UF_initEng)(const char *arg1, const char *arg2);
typedef int32_t (*PFN_ZY_UF_uninitEng)(void);
typedef int32_t (*PFN_ZY_UF_importPatterns)(const char *path);
typedef int32_t (*PFN_ZY_UF_rateURL)(const char *url, ZY_UF_RATING_RESULT *result);
typedef int32_t (*PFN_ZY_UF_initLog)(int32_t zero, ZY_UF_LOG_CALLBACK callback,
                                     ZY_UF_LOG_LEVEL_FILTER filter);
typedef int32_t (*PFN_ZY_UF_enableLog)(uint8_t enable);
typedef int32_t (*PFN_ZY_UF_purgeCache)(void);
typedef int32_t (*PFN_ZY_UF_setOption)(uint32_t option, const void *value, uint32_t size);
typedef int32_t (*PFN_ZY_UF_getOption)(uint32_t option, void *value, uint32_t *size);
typedef int32_t (*PFN_ZY_UF_getEngineVersion)(char *buffer, uint32_t size);
typedef int32_t (*PFN_ZY_UF_getPatternVersion)(char *buffer, uint32_t size);
typedef int32_t (*PFN_ZY_UF_initEngEx)(const char *arg1, const char *arg2, void *reserved1,
                                       void *reserved2);
typedef int32_t (*PFN_ZY_UF_uninitEngEx)(void);
typedef int32_t (*PFN_ZY_UF_rateURLEx)(uint32_t one, const ZY_UF_URL_INFO *url, uint32_t port,
                                       const char *ip, ZY_UF_RATING_RESULT *result);
typedef int32_t (*PFN_ZY_UF_allocEnv)(void);
typedef int32_t (*PFN_ZY_UF_freeEnv)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks ------------------------------------------------------------ */
#ifdef __cplusplus
#define ZY_UF_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ZY_UF_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#define ZY_UF_CHECK_OFFSET(T, f, o) ZY_UF_STATIC_ASSERT(offsetof(T, f) == (o), #T "." #f)
#define ZY_UF_CHECK_SIZE(T, s)      ZY_UF_STATIC_ASSERT(sizeof(T) == (s), "sizeof " #T)

ZY_UF_CHECK_SIZE(ZY_UF_PROXY_INFO, 364);
ZY_UF_CHECK_OFFSET(ZY_UF_PROXY_INFO, dwEnable, 0);
ZY_UF_CHECK_OFFSET(ZY_UF_PROXY_INFO, ui16Port, 4);
ZY_UF_CHECK_OFFSET(ZY_UF_PROXY_INFO, szServer, 6);
ZY_UF_CHECK_OFFSET(ZY_UF_PROXY_INFO, szUser, 263);
ZY_UF_CHECK_OFFSET(ZY_UF_PROXY_INFO, szPassword, 296);
ZY_UF_CHECK_OFFSET(ZY_UF_PROXY_INFO, reserved, 361);

ZY_UF_CHECK_SIZE(ZY_UF_SERVER_INFO, 260);
ZY_UF_CHECK_OFFSET(ZY_UF_SERVER_INFO, ui16Port, 0);
ZY_UF_CHECK_OFFSET(ZY_UF_SERVER_INFO, szServer, 2);
ZY_UF_CHECK_OFFSET(ZY_UF_SERVER_INFO, reserved, 259);

ZY_UF_CHECK_SIZE(ZY_UF_URL_INFO, 44);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, dwRequestFlag, 0);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, dwIsHttps, 4);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, pcszHost, 8);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, dwHostLength, 16);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, pcszPath, 20);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, dwPathLength, 28);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, pcszUserAgent, 32);
ZY_UF_CHECK_OFFSET(ZY_UF_URL_INFO, dwUserAgentLength, 40);

ZY_UF_CHECK_SIZE(ZY_UF_RATING_RESULT, 116);
ZY_UF_CHECK_OFFSET(ZY_UF_RATING_RESULT, dwFlags, 0);
ZY_UF_CHECK_OFFSET(ZY_UF_RATING_RESULT, dwCategoryCount, 4);
ZY_UF_CHECK_OFFSET(ZY_UF_RATING_RESULT, ai8Categories, 8);
ZY_UF_CHECK_OFFSET(ZY_UF_RATING_RESULT, dwCredLevel, 12);
ZY_UF_CHECK_OFFSET(ZY_UF_RATING_RESULT, pcszRealIP, 24);
ZY_UF_CHECK_OFFSET(ZY_UF_RATING_RESULT, ui8CredScore, 72);

#endif /* ZIDARIR_H */
