/*
 * Interface of the host's plug-in platform as the URL filter uses it: the
 * plug-in and interface ids, the command codes of CallFunc, the statuses with
 * a meaning for the caller, and the records of the rating and content
 * commands.
 *
 * The records are little-endian with natural alignment and 8-byte pointers;
 * their byte offsets are part of the interface (checked at the end of this
 * file). Every record is zero-filled before use. Usable from C and C++.
 */
#ifndef ZYPE_PLATFORM_H
#define ZYPE_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Ids of the URL filter's plug-in and interface -------------------------- */
#define ZYUFE_PLUGIN_ID    10005u
#define ZYUFE_INTERFACE_ID 100052u

/* ---- Command codes of CallFunc ------------------------------------------------ */
#define ZYUFE_UF_RATE             0x20E0000Bu /* ZYUFE_RATE_REQUEST -> ZYUFE_RATE_RESULT */
#define ZYUFE_UF_PURGE            0x20E0000Eu /* 8 zero bytes, no output */
#define ZYUFE_UF_INIT_CTX_SCAN    0x20E0000Fu /* no input -> u64 content-scan handle */
#define ZYUFE_UF_ADD_CONTENT      0x20E00010u /* ZYUFE_CONTENT_DATA, no output */
#define CMD_ZYUFE_UF_SCAN_CONTENT 0x20E00011u /* ZYUFE_SCAN_REQUEST -> ZYUFE_SCAN_RESULT */
#define ZYUFE_UF_UNINIT_CTX_SCAN  0x20E00012u /* the handle as the input pointer */

/* ---- Statuses ----------------------------------------------------------------- */
/* Rating and purge fail when both top bits of the status are set. */
#define ZYUFE_STATUS_FAILURE_BITS    0xC0000000u
/* Status of a rating that the platform could not make (used when there is no interface). */
#define ZYUFE_STATUS_NO_INTERFACE    0x20FF0000u
/* Failure statuses of a rating that still marks a safe URL (with score 81). */
#define ZYUFE_STATUS_SAFE_URL_FIRST  0xE00E0002u
#define ZYUFE_STATUS_SAFE_URL_LAST   0xE00E0004u
/* Status of an add whose content the platform refuses. */
#define ZYUFE_STATUS_CONTENT_REFUSED 0xE00E0011u

/* ---- Records ------------------------------------------------------------------ */

/* Input of ZYUFE_UF_RATE. */
typedef struct ZYUFE_RATE_REQUEST {
    uint64_t ui64Reserved;
    const char *cszDomain;
    const char *cszPath;
    const char *cszUserAgent;
    uint16_t ui16Port;
    uint8_t aui8Reserved1[6];
    const char *pcszIP;     /* null unless the pharming check is on */
    uint32_t dwRequestFlag; /* 1 when the request's flag is 1 */
    uint32_t dwAlwaysOne;
    uint32_t dwIsHttps;
    uint8_t aui8Reserved2[12];
} ZYUFE_RATE_REQUEST;

typedef struct ZYUFE_CREDIBILITY {
    uint32_t eLevel;
    char pcszRealIP[40]; /* held in the record; not necessarily NUL-terminated */
} ZYUFE_CREDIBILITY;

/* Output of ZYUFE_UF_RATE. */
typedef struct ZYUFE_RATE_RESULT {
    uint32_t eRatingSrc;     /* 0 to 5 */
    uint32_t bIsPharmingURL; /* only the lowest byte counts */
    uint32_t ui32CategoryNo; /* may exceed the four bytes below */
    int8_t ai8Categories[4];
    ZYUFE_CREDIBILITY eCredibility;
    uint8_t ui8GixScore;
    uint8_t aui8Reserved[3];
} ZYUFE_RATE_RESULT;

/* Input of ZYUFE_UF_ADD_CONTENT: one piece of an HTTP exchange; only the pair
 * (data, length) of the piece's kind is set, and the address and URL only for kind 11. */
typedef struct ZYUFE_CONTENT_DATA {
    uint64_t hCsCtx;
    const char *pcszResolvedIP;
    const char *pcszUrl;
    const void *apData[4]; /* kinds 11 to 14 */
    uint32_t dwResolvedIPLength;
    uint32_t dwUrlLength;
    uint32_t adwDataLength[4]; /* kinds 11 to 14 */
    uint8_t aui8Reserved[8];
} ZYUFE_CONTENT_DATA;

/* Input of CMD_ZYUFE_UF_SCAN_CONTENT. */
typedef struct ZYUFE_SCAN_REQUEST {
    uint64_t hCsCtx;
    const ZYUFE_RATE_RESULT *pRating; /* null when the URL has no rating */
    uint64_t ui64Reserved;
} ZYUFE_SCAN_REQUEST;

/* Output of CMD_ZYUFE_UF_SCAN_CONTENT. */
typedef struct ZYUFE_SCAN_RESULT {
    uint8_t ui8GixScore;
    uint8_t aui8Reserved[3];
    uint32_t dwThreatType;
} ZYUFE_SCAN_RESULT;

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks ------------------------------------------------------------ */
#ifdef __cplusplus
#define ZYUFE_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ZYUFE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#define ZYUFE_CHECK_OFFSET(T, f, o) ZYUFE_STATIC_ASSERT(offsetof(T, f) == (o), #T "." #f)
#define ZYUFE_CHECK_SIZE(T, s)      ZYUFE_STATIC_ASSERT(sizeof(T) == (s), "sizeof " #T)

ZYUFE_STATIC_ASSERT(sizeof(void *) == 8, "the platform records carry 8-byte pointers");

ZYUFE_CHECK_SIZE(ZYUFE_RATE_REQUEST, 72);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, cszDomain, 8);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, cszPath, 16);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, cszUserAgent, 24);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, ui16Port, 32);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, pcszIP, 40);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, dwRequestFlag, 48);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, dwAlwaysOne, 52);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, dwIsHttps, 56);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_REQUEST, aui8Reserved2, 60);

ZYUFE_CHECK_SIZE(ZYUFE_RATE_RESULT, 64);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_RESULT, bIsPharmingURL, 4);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_RESULT, ui32CategoryNo, 8);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_RESULT, ai8Categories, 12);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_RESULT, eCredibility.eLevel, 16);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_RESULT, eCredibility.pcszRealIP, 20);
ZYUFE_CHECK_OFFSET(ZYUFE_RATE_RESULT, ui8GixScore, 60);

ZYUFE_CHECK_SIZE(ZYUFE_CONTENT_DATA, 88);
ZYUFE_CHECK_OFFSET(ZYUFE_CONTENT_DATA, pcszResolvedIP, 8);
ZYUFE_CHECK_OFFSET(ZYUFE_CONTENT_DATA, pcszUrl, 16);
ZYUFE_CHECK_OFFSET(ZYUFE_CONTENT_DATA, apData, 24);
ZYUFE_CHECK_OFFSET(ZYUFE_CONTENT_DATA, dwResolvedIPLength, 56);
ZYUFE_CHECK_OFFSET(ZYUFE_CONTENT_DATA, dwUrlLength, 60);
ZYUFE_CHECK_OFFSET(ZYUFE_CONTENT_DATA, adwDataLength, 64);
ZYUFE_CHECK_OFFSET(ZYUFE_CONTENT_DATA, aui8Reserved, 80);

ZYUFE_CHECK_SIZE(ZYUFE_SCAN_REQUEST, 24);
ZYUFE_CHECK_OFFSET(ZYUFE_SCAN_REQUEST, pRating, 8);
ZYUFE_CHECK_OFFSET(ZYUFE_SCAN_REQUEST, ui64Reserved, 16);

ZYUFE_CHECK_SIZE(ZYUFE_SCAN_RESULT, 8);
ZYUFE_CHECK_OFFSET(ZYUFE_SCAN_RESULT, dwThreatType, 4);

#endif /* ZYPE_PLATFORM_H */
