// Records exchanged with the host's plug-in platform, and its command codes.
// Little-endian, natural alignment, 8-byte pointers; the offsets are part of
// the platform's interface (checked below). Every record is zero-filled before use.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ZYUFE_UF_RATE = 0x20E0000B;
inline constexpr uint32_t ZYUFE_UF_PURGE = 0x20E0000E;
inline constexpr uint32_t ZYUFE_UF_INIT_CTX_SCAN = 0x20E0000F;
inline constexpr uint32_t ZYUFE_UF_ADD_CONTENT = 0x20E00010;
inline constexpr uint32_t CMD_ZYUFE_UF_SCAN_CONTENT = 0x20E00011;
inline constexpr uint32_t ZYUFE_UF_UNINIT_CTX_SCAN = 0x20E00012;

// Status of a rating that the platform could not make (used when there is no interface).
inline constexpr uint32_t ZYUFE_STATUS_NO_INTERFACE = 0x20FF0000;
// Status of an add whose content the platform refuses.
inline constexpr uint32_t ZYUFE_STATUS_CONTENT_REFUSED = 0xE00E0011;

// Rating and purge fail when both top bits of the status are set.
inline bool IsPlatformFailure(uint32_t status) { return (status & 0xC0000000u) == 0xC0000000u; }

// Input of ZYUFE_UF_RATE.
struct ZYUFE_RATE_REQUEST {
    uint64_t ui64Reserved;
    const char *cszDomain;
    const char *cszPath;
    const char *cszUserAgent;
    uint16_t ui16Port;
    uint8_t aui8Reserved1[6];
    const char *pcszIP;     // null unless the pharming check is on
    uint32_t dwRequestFlag; // 1 when the request's flag is 1
    uint32_t dwAlwaysOne;
    uint32_t dwIsHttps;
    uint8_t aui8Reserved2[12];
};

struct ZYUFE_CREDIBILITY {
    uint32_t eLevel;
    char pcszRealIP[40]; // held in the record; not necessarily NUL-terminated
};

// Output of ZYUFE_UF_RATE.
struct ZYUFE_RATE_RESULT {
    uint32_t eRatingSrc;     // 0 to 5
    uint32_t bIsPharmingURL; // only the lowest byte counts
    uint32_t ui32CategoryNo; // may exceed the four bytes below
    int8_t ai8Categories[4];
    ZYUFE_CREDIBILITY eCredibility;
    uint8_t ui8GixScore;
    uint8_t aui8Reserved[3];
};

// Input of ZYUFE_UF_ADD_CONTENT: one piece of an HTTP exchange; only the pair
// (data, length) of the piece's kind is set, and the address and URL only for kind 11.
struct ZYUFE_CONTENT_DATA {
    uint64_t hCsCtx;
    const char *pcszResolvedIP;
    const char *pcszUrl;
    const void *apData[4]; // kinds 11 to 14
    uint32_t dwResolvedIPLength;
    uint32_t dwUrlLength;
    uint32_t adwDataLength[4]; // kinds 11 to 14
    uint8_t aui8Reserved[8];
};

// Input of CMD_ZYUFE_UF_SCAN_CONTENT.
struct ZYUFE_SCAN_REQUEST {
    uint64_t hCsCtx;
    const ZYUFE_RATE_RESULT *pRating; // null when the URL has no rating
    uint64_t ui64Reserved;
};

// Output of CMD_ZYUFE_UF_SCAN_CONTENT.
struct ZYUFE_SCAN_RESULT {
    uint8_t ui8GixScore;
    uint8_t aui8Reserved[3];
    uint32_t dwThreatType;
};

static_assert(sizeof(void *) == 8, "the platform records carry 8-byte pointers");

static_assert(sizeof(ZYUFE_RATE_REQUEST) == 72);
static_assert(offsetof(ZYUFE_RATE_REQUEST, cszDomain) == 8);
static_assert(offsetof(ZYUFE_RATE_REQUEST, cszPath) == 16);
static_assert(offsetof(ZYUFE_RATE_REQUEST, cszUserAgent) == 24);
static_assert(offsetof(ZYUFE_RATE_REQUEST, ui16Port) == 32);
static_assert(offsetof(ZYUFE_RATE_REQUEST, pcszIP) == 40);
static_assert(offsetof(ZYUFE_RATE_REQUEST, dwRequestFlag) == 48);
static_assert(offsetof(ZYUFE_RATE_REQUEST, dwAlwaysOne) == 52);
static_assert(offsetof(ZYUFE_RATE_REQUEST, dwIsHttps) == 56);
static_assert(offsetof(ZYUFE_RATE_REQUEST, aui8Reserved2) == 60);

static_assert(sizeof(ZYUFE_RATE_RESULT) == 64);
static_assert(offsetof(ZYUFE_RATE_RESULT, bIsPharmingURL) == 4);
static_assert(offsetof(ZYUFE_RATE_RESULT, ui32CategoryNo) == 8);
static_assert(offsetof(ZYUFE_RATE_RESULT, ai8Categories) == 12);
static_assert(offsetof(ZYUFE_RATE_RESULT, eCredibility.eLevel) == 16);
static_assert(offsetof(ZYUFE_RATE_RESULT, eCredibility.pcszRealIP) == 20);
static_assert(offsetof(ZYUFE_RATE_RESULT, ui8GixScore) == 60);

static_assert(sizeof(ZYUFE_CONTENT_DATA) == 88);
static_assert(offsetof(ZYUFE_CONTENT_DATA, pcszResolvedIP) == 8);
static_assert(offsetof(ZYUFE_CONTENT_DATA, pcszUrl) == 16);
static_assert(offsetof(ZYUFE_CONTENT_DATA, apData) == 24);
static_assert(offsetof(ZYUFE_CONTENT_DATA, dwResolvedIPLength) == 56);
static_assert(offsetof(ZYUFE_CONTENT_DATA, dwUrlLength) == 60);
static_assert(offsetof(ZYUFE_CONTENT_DATA, adwDataLength) == 64);
static_assert(offsetof(ZYUFE_CONTENT_DATA, aui8Reserved) == 80);

static_assert(sizeof(ZYUFE_SCAN_REQUEST) == 24);
static_assert(offsetof(ZYUFE_SCAN_REQUEST, pRating) == 8);
static_assert(offsetof(ZYUFE_SCAN_REQUEST, ui64Reserved) == 16);

static_assert(sizeof(ZYUFE_SCAN_RESULT) == 8);
static_assert(offsetof(ZYUFE_SCAN_RESULT, dwThreatType) == 4);
