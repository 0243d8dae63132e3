/*
 * ZypeUrlF host interface.
 *
 * The host (a local HTTP proxy) loads the filter library and talks to it only
 * through the seven exported functions below; the library reaches the host only
 * through the callbacks of the ZypeHostParam block handed to ZypeInit.
 * Every record is passed by pointer, uses natural alignment, and its byte
 * offsets are part of the interface (checked by the static assertions at the
 * end of this file). Usable from C and C++.
 */
#ifndef ZYPEURLF_H
#define ZYPEURLF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes (32-bit signed; 0 is success) ------------------------- */
#define ZYPE_OK                0
/* The failure codes are negative with gaps between them (-3, then -5, then -7), so a caller
   compares with ZYPE_OK or with one exact code. Host and library compile these numbers in
   separately, so neither side can renumber them alone. */
#define ZYPE_E_FAIL            (-1)
#define ZYPE_E_CONTENT_REFUSED (-2)
#define ZYPE_E_INVALID_PARAM   (-3)
#define ZYPE_E_RATING_LOAD     (-5) /* rating engine library not loadable */
#define ZYPE_E_NO_MEMORY       (-7)
#define ZYPE_E_RATING_ENGINE   (-14) /* rating engine refused or not initialised */
#define ZYPE_E_PLATFORM_INIT   (-45) /* platform refused initialisation */

/* Second argument of every multi-argument host callback of slots 0 to 7. */
#define ZYPE_MODULE_ID 4u

/* ---- Configuration item types (third argument of pfnReadConfig) --------- */
#define ZYPE_CFG_URL_LIST        1u
#define ZYPE_CFG_CATEGORIES      2u
#define ZYPE_CFG_CATEGORY_GROUPS 3u
/* Type 4 names two different records: the callback decides which one, since pfnReadConfigEx uses
   the same number, with fourth argument 0, for ZypeContentScanConfig. */
#define ZYPE_CFG_MAIN            4u
#define ZYPE_CFG_GROUP_VALUES    5u

/* ---- Scan content types and resources ----------------------------------- */
#define ZYPE_CONTENT_URL       2u
#define ZYPE_CONTENT_SCAN      4u
#define ZYPE_CONTENT_ADD_FIRST 11u
/* With ZYPE_CONTENT_ADD_FIRST this bounds an inclusive range: 11, 12, 13 and 14 are add-content
   types, though only the two ends have names. */
#define ZYPE_CONTENT_ADD_LAST  14u
#define ZYPE_RESOURCE_MEMBLOCK 1u

/* ---- Action codes -------------------------------------------------------- */
#define ZYPE_ACTION_CHECK_RECORD 300u
#define ZYPE_ACTION_PURGE_CACHE  400u

/* ---- Host parameter block ------------------------------------------------ */
typedef int32_t (*ZypeNotifyErrorFn)(uint32_t protocol, uint32_t moduleId, int32_t code);
/* size points to a 64-bit value, so the caller must own a full uint64_t; with the address of a
   32-bit variable, an access through it would reach four bytes too far. */
typedef int32_t (*ZypeReadConfigFn)(uint32_t zero, uint32_t moduleId, uint32_t type, void *buffer,
                                    uint64_t *size);
/* The extra argument comes before the buffer and moves it from fourth to fifth place, so this type
   and ZypeReadConfigFn cannot be swapped by a cast. */
typedef int32_t (*ZypeReadConfigExFn)(uint32_t zero, uint32_t moduleId, uint32_t type,
                                      uint32_t extra, void *buffer, uint64_t *size);
/* Fills a 128-byte buffer with a socket address; nonzero when filled. */
typedef unsigned char (*ZypeGetSocketAddressFn)(void *buffer128);
/* The answer is a single byte, not an int32_t result code. Declaring it wider on one side could
   bring in stray upper bits and turn a zero into nonzero. */
typedef unsigned char (*ZypeIsConfigChangedFn)(uint32_t zero, uint32_t moduleId);

/* Plug-in platform entry points (slots 10 to 14). */
typedef int32_t (*ZypePavoPluginInitializeFn)(uint32_t *pluginId, uint32_t one);
/* Takes the address of the plug-in id, as the initialise call does, whereas
   ZypePavoQueryInterfaceFn takes the id by value. */
typedef int32_t (*ZypePavoPluginUninitializeFn)(uint32_t *pluginId, uint32_t one);
typedef void *(*ZypePavoQueryInterfaceFn)(uint32_t pluginId, uint32_t interfaceId);
/* The interface is an untyped pointer here and in ZypePavoCallFuncFn, so the compiler will not
   notice when some other pointer is passed. */
typedef void (*ZypePavoReleaseInterfaceFn)(void *iface);
/* The input size goes by value but the output size by address. The result is unsigned, unlike that
   of the initialise call, so a test for a value below zero never holds. */
typedef uint32_t (*ZypePavoCallFuncFn)(void *iface, uint32_t command, void *input,
                                       uint32_t inputSize, void *output, uint32_t *outputSize);

/* Slot n lies at byte 8 * n of ZypeHostParam: slot 14 is byte 112, the offset asserted for
   CallFunc. A number here and the place of its member must change together. */
#define ZYPE_SLOT_NOTIFY_ERROR       0
#define ZYPE_SLOT_READ_CONFIG        2
#define ZYPE_SLOT_READ_CONFIG_EX     3
#define ZYPE_SLOT_GET_SOCKET_ADDRESS 6
#define ZYPE_SLOT_IS_CONFIG_CHANGED  7
#define ZYPE_SLOT_PAVO_INITIALIZE    10
#define ZYPE_SLOT_PAVO_UNINITIALIZE  11
#define ZYPE_SLOT_PAVO_QUERY         12
#define ZYPE_SLOT_PAVO_RELEASE       13
#define ZYPE_SLOT_PAVO_CALL          14
/* Fifteen slots of 8 bytes make the 120 bytes asserted for ZypeHostParam. */
#define ZYPE_HOST_SLOT_COUNT         15

/* An array of 8-byte function pointers owned by the host. Slots 1, 4, 5, 8 and 9
 * are never called. */
typedef struct ZypeHostParam {
    ZypeNotifyErrorFn pfnNotifyError;                      /* slot 0 */
    /* The unused members hold the layout. Without this one pfnReadConfig would move from byte 16
       to byte 8, and a call would go through the wrong host pointer. */
    void *pReserved1;                                      /* slot 1 */
    ZypeReadConfigFn pfnReadConfig;                        /* slot 2 */
    ZypeReadConfigExFn pfnReadConfigEx;                    /* slot 3 */
    /* This member and the next cover bytes 32 to 47, which keeps pfnGetSocketAddress at 48. */
    void *pReserved4;                                      /* slot 4 */
    void *pReserved5;                                      /* slot 5 */
    ZypeGetSocketAddressFn pfnGetSocketAddress;            /* slot 6 */
    ZypeIsConfigChangedFn pfnIsConfigChanged;              /* slot 7 */
    /* Bytes 64 to 79 stay reserved so that the platform entry points begin at 80. */
    void *pReserved8;                                      /* slot 8 */
    void *pReserved9;                                      /* slot 9 */
    ZypePavoPluginInitializeFn fnPavoPluginInitialize;     /* slot 10 */
    ZypePavoPluginUninitializeFn fnPavoPluginUninitialize; /* slot 11 */
    ZypePavoQueryInterfaceFn QueryInterface;               /* slot 12 */
    ZypePavoReleaseInterfaceFn ReleaseInterface;           /* slot 13 */
    ZypePavoCallFuncFn CallFunc;                           /* slot 14 */
} ZypeHostParam;

/* ---- Context ------------------------------------------------------------- */
typedef struct ZypeContextParam {
    uint32_t protocol; /* host's protocol number of the connection */
    uint32_t reload;   /* nonzero: reload the configuration first */
    uint32_t subType;  /* platform mode: 4 marks a content-scanning context */
} ZypeContextParam;

/* An opaque handle. As a plain void pointer it converts silently from other object pointers, so
   passing the wrong one still compiles. */
typedef void *ZypxContext;
/* ZypeCreateContext returns no result code, so this null value is what a host compares its return
   with. */
#define ZYPX_INVALID_CONTEXT ((ZypxContext)0)

/* ---- Scan ---------------------------------------------------------------- */
typedef struct ZypeScanInput {
    uint32_t contentType; /* 2 URL, 4 content scan, 11..14 add content */
    uint32_t resource;    /* must be 1: the data is in memblock */
    uint32_t length;      /* bytes in memblock */
    /* Names the four bytes that natural alignment would insert anyway: the three fields above it
       end at 12, and the 8-byte pointer has to start at 16. */
    uint32_t padding;
    void *memblock;
} ZypeScanInput;

/* Sizes the URL text in ZypeUrlRequest, ZypeActionRecord and ZypeUrlList alike. It is a multiple
   of 4, so a uint32_t placed after such a text needs no padding; another value changes all three
   layouts. */
#define ZYPE_URL_SIZE        2084
#define ZYPE_USER_AGENT_SIZE 260

typedef struct ZypeUrlRequest {
    char szUrl[ZYPE_URL_SIZE];
    char szUserAgent[ZYPE_USER_AGENT_SIZE];
    /* Lands at 2084 + 260 = 2344, already a multiple of 4, so the record has no hidden gap and
       ends at 2348. */
    uint32_t dwRequestFlag;
} ZypeUrlRequest;

typedef struct ZypeScanOutput {
    /* data is untyped, so the size is what tells a reader which record it got: 688 is the size of
       ZypeURLFilterOutput and 16 that of ZypeContenScanOut. */
    uint64_t size; /* 688, 16, or 0 when there is no record */
    void *data;    /* allocated by the library; freed with ZypeFreeOutput */
} ZypeScanOutput;

/* Three bytes leave room for two characters when the text ends in a NUL. */
#define ZYPE_CODE_SIZE    3
#define ZYPE_NAME_SIZE    128
#define ZYPE_REAL_IP_SIZE 257

/* Texts of odd length stand between the 32-bit fields here, so the gaps are written out as padding
   members. When a text changes size, the padding after it and the assertions below must change
   with it. */
typedef struct ZypeURLFilterOutput {
    uint32_t dwVerdict; /* 1 block, 0 pass */
    uint32_t dwMode;
    char szCategoryGroupId[ZYPE_CODE_SIZE];
    char szCategoryGroupName[ZYPE_NAME_SIZE];
    char szCategoryCode[ZYPE_CODE_SIZE];
    char szCategoryName[ZYPE_NAME_SIZE];
    /* The texts run from 8 to 8 + 3 + 128 + 3 + 128 = 270; two bytes bring dwCredLevel to 272. */
    uint8_t padding1[2];
    uint32_t dwCredLevel;
    char szCredGroupName[ZYPE_NAME_SIZE];
    uint32_t dwCredScore;
    char szRealIP[ZYPE_REAL_IP_SIZE];
    /* szRealIP ends at 408 + 257 = 665, so three bytes bring dwReason to 668. */
    uint8_t padding2[3];
    uint32_t dwReason;
    uint32_t dwGroupValue;
    char szResultGroupId[ZYPE_CODE_SIZE];
    char szResultCode[ZYPE_CODE_SIZE];
    /* The two short codes end at 676 + 3 + 3 = 682, so two bytes bring dwScoreThreshold to 684. */
    uint8_t padding3[2];
    uint32_t dwScoreThreshold;
} ZypeURLFilterOutput;

/* Shares only the position of dwVerdict with ZypeURLFilterOutput: dwReason is at byte 12 here and
   at 668 there, so check the output's size before casting. */
typedef struct ZypeContenScanOut {
    uint32_t dwVerdict;
    uint32_t dwScore;
    uint32_t dwThreatType;
    uint32_t dwReason;
} ZypeContenScanOut;

/* Reason bits of a verdict. */
#define ZYPE_REASON_LIST       1u
/* The reasons are single bits and can be combined. A verdict with both the category and the
   credibility level reason holds 4 | 16 = 20, so test with a mask and not for equality. */
#define ZYPE_REASON_PHARMING   2u
#define ZYPE_REASON_CATEGORY   4u
#define ZYPE_REASON_PHISHING   8u
#define ZYPE_REASON_CRED_LEVEL 16u
#define ZYPE_REASON_CRED_SCORE 32u

/* ---- Actions ------------------------------------------------------------- */
typedef struct ZypeActionParam {
    uint32_t dwAction; /* 300 or 400; only this field is read */
} ZypeActionParam;

/* Record at the start of the shared section "zypx_urlfilter_action_data_map". */
typedef struct ZypeActionRecord {
    /* Uses the same numbers as dwListType in ZypeUrlList. The record lies in a named shared
       section, so whoever maps it has to agree on the byte layout. */
    uint32_t dwListType; /* 0 whitelist, 1 blacklist */
    char szUrl[ZYPE_URL_SIZE];
    /* Sits at 4 + 2084 = 2088. It is an answer written back into the shared record, so the engine
       needs write access to the mapping. */
    uint32_t dwFound; /* written by the engine */
} ZypeActionRecord;

#define ZYPE_ACTION_SECTION_NAME "zypx_urlfilter_action_data_map"

/* ---- Configuration items --------------------------------------------------- */
#define ZYPE_URL_LIST_MAX 500

/* The record takes 8 + 500 * 2084 = 1042008 bytes, about one megabyte, which is too much for many
   thread stacks. */
typedef struct ZypeUrlList {
    uint32_t dwListType; /* set by the engine: 0 whitelist, 1 blacklist */
    /* Only the first dwCount entries count. The value comes from the host, and an index into
       szEntries must stay below ZYPE_URL_LIST_MAX whatever it says. */
    uint32_t dwCount;    /* set by the host */
    char szEntries[ZYPE_URL_LIST_MAX][ZYPE_URL_SIZE];
} ZypeUrlList;

/* One size for the list texts of ZypeURLFilterConfig and of the table records below; changing it
   moves the fields behind each of them. */
#define ZYPE_CSV_FIELD_SIZE 768

/* The text sizes used here (768, 260, 128 and 256) are multiples of 4, so the fields follow each
   other without padding and the record ends at 3696. A text of another length would open a gap
   that no member names. */
typedef struct ZypeURLFilterConfig {
    uint32_t dwMode;
    uint32_t dwEnableServerLookup;
    char szBlockCategoryGroups[ZYPE_CSV_FIELD_SIZE];
    uint32_t dwEnableProxy;
    char szProxyServer[260];
    uint32_t dwProxyPort;
    char szProxyUser[128];
    char szProxyPassword[128];
    uint32_t dwEnableCategoryChk;
    uint32_t dwEnablePharm;
    uint32_t dwCategoryNonBlock;
    uint32_t dwPharmingNonBlock;
    uint32_t dwNotifyAll;
    uint32_t dwEnableCredibilityChk;
    uint32_t dwCredibilityNonBlock;
    uint32_t dwUserDefinedCredLevel;
    uint32_t dwUseCredScore;
    uint32_t dwCredScrThreshold;
    uint32_t dwEnablePhishChk;
    uint32_t dwPhishNonBlock;
    char szBlockPhishCategoryGrps[ZYPE_CSV_FIELD_SIZE];
    uint32_t dwEnableDnoDns;
    uint32_t dwEnableZyufeDns;
    uint32_t dwCacheSize;
    uint32_t dwCacheLifetime;
    char szLookupServer[260];
    uint32_t dwLookupPort;
    /* The second argument's text comes before the first's, at 2396 and 2652. Both have 256 bytes,
       so swapping them would keep the total size and only the offset checks would catch it. */
    char szZyufeInitArg2[256];
    char szZyufeInitArg1[256];
    uint32_t dwLookupTimeout;
    char szExclusionExtensions[ZYPE_CSV_FIELD_SIZE];
    uint32_t dwErrMode;
    uint32_t dwRatingType;
    uint32_t dwEnableZyufeLog;
    uint32_t dwZyufeLogLevel;
} ZypeURLFilterConfig;

/* Capacity of the three tables below. Each starts with its own dwCount, which must not lead a
   reader past 256 records. */
#define ZYPE_TABLE_MAX 256

/* Made of characters only, so it has an alignment of 1 and array elements touch: record i of
   ZypeCategoryList starts at 4 + 131 * i, which is 135 for record 1. */
typedef struct ZypeCategoryRecord {
    char szCode[ZYPE_CODE_SIZE];
    char szName[ZYPE_NAME_SIZE];
} ZypeCategoryRecord;

typedef struct ZypeCategoryList {
    uint32_t dwCount;
    ZypeCategoryRecord records[ZYPE_TABLE_MAX];
} ZypeCategoryList;

typedef struct ZypeCategoryGroupRecord {
    char szId[ZYPE_CODE_SIZE];
    char szName[ZYPE_NAME_SIZE];
    char szCategories[ZYPE_CSV_FIELD_SIZE];
} ZypeCategoryGroupRecord;

/* Takes 4 + 256 * 899 = 230148 bytes. Its records also follow without gaps, so most of them start
   at unaligned addresses, which is harmless for character fields. */
typedef struct ZypeCategoryGroupList {
    uint32_t dwCount;
    ZypeCategoryGroupRecord records[ZYPE_TABLE_MAX];
} ZypeCategoryGroupList;

/* The leading number gives this record an alignment of 4; 4 + 768 = 772 is a multiple of that, so
   the array still has no gaps. */
typedef struct ZypeGroupValueRecord {
    uint32_t dwValue;
    char szGroups[ZYPE_CSV_FIELD_SIZE];
} ZypeGroupValueRecord;

typedef struct ZypeGroupValueList {
    uint32_t dwCount;
    ZypeGroupValueRecord records[ZYPE_TABLE_MAX];
} ZypeGroupValueList;

/* Read with pfnReadConfigEx (type 4, fourth argument 0). */
typedef struct ZypeContentScanConfig {
    /* The two reserved fields keep dwContentScanThreshold at byte 8. */
    uint32_t dwReserved0;
    uint32_t dwReserved1;
    uint32_t dwContentScanThreshold;
} ZypeContentScanConfig;

/* ---- Exported functions ---------------------------------------------------- */
#if defined(_WIN32)
#define ZYPE_API
#else
/* Exports the functions even when the library is built with hidden visibility as its default. */
#define ZYPE_API __attribute__((visibility("default")))
#endif

ZYPE_API int32_t ZypeInit(ZypeHostParam *pHostParam);
ZYPE_API int32_t ZypeExit(void);
ZYPE_API ZypxContext ZypeCreateContext(ZypeContextParam *pParam);
ZYPE_API void ZypeFreeContext(ZypxContext ctx);
ZYPE_API int32_t ZypeScan(ZypxContext ctx, ZypeScanInput *pInput, ZypeScanOutput *pOutput);
/* Releases what ZypeScan left in pOutput->data. The host must not pass that pointer to its own
   free, as the two sides may use different allocators. */
ZYPE_API int32_t ZypeFreeOutput(ZypxContext ctx, ZypeScanOutput *pOutput);
ZYPE_API int32_t ZypeAction(ZypeActionParam *pParam);

/* Pointer types for a host that looks the functions up by name after loading the library. Such a
   lookup yields an untyped address, so the compiler cannot compare them with the prototypes above;
   keep both lists in step by hand. */
typedef int32_t (*ZypeInitFn)(ZypeHostParam *);
typedef int32_t (*ZypeExitFn)(void);
typedef ZypxContext (*ZypeCreateContextFn)(ZypeContextParam *);
typedef void (*ZypeFreeContextFn)(ZypxContext);
typedef int32_t (*ZypeScanFn)(ZypxContext, ZypeScanInput *, ZypeScanOutput *);
typedef int32_t (*ZypeFreeOutputFn)(ZypxContext, ZypeScanOutput *);
typedef int32_t (*ZypeActionFn)(ZypeActionParam *);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks ------------------------------------------------------------ */
#ifdef __cplusplus
#define ZYPE_STATIC_ASSERT(c, m) static_assert(c, m)
#else
/* In C this keyword needs C11 or a compiler that offers it as an extension. */
#define ZYPE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
/* The field name becomes part of the message, so a failed check reads, for example,
   ZypeHostParam.CallFunc. */
#define ZYPE_CHECK_OFFSET(T, f, o) ZYPE_STATIC_ASSERT(offsetof(T, f) == (o), #T "." #f)
#define ZYPE_CHECK_SIZE(T, s)      ZYPE_STATIC_ASSERT(sizeof(T) == (s), "sizeof " #T)

/* Fifteen pointers make 120 bytes only where a pointer has 8, so a 32-bit build stops at this
   check. */
ZYPE_CHECK_SIZE(ZypeHostParam, 120);
ZYPE_CHECK_OFFSET(ZypeHostParam, pfnNotifyError, 0);
ZYPE_CHECK_OFFSET(ZypeHostParam, pfnReadConfig, 16);
ZYPE_CHECK_OFFSET(ZypeHostParam, pfnReadConfigEx, 24);
ZYPE_CHECK_OFFSET(ZypeHostParam, pfnGetSocketAddress, 48);
ZYPE_CHECK_OFFSET(ZypeHostParam, pfnIsConfigChanged, 56);
ZYPE_CHECK_OFFSET(ZypeHostParam, fnPavoPluginInitialize, 80);
ZYPE_CHECK_OFFSET(ZypeHostParam, fnPavoPluginUninitialize, 88);
ZYPE_CHECK_OFFSET(ZypeHostParam, QueryInterface, 96);
ZYPE_CHECK_OFFSET(ZypeHostParam, ReleaseInterface, 104);
ZYPE_CHECK_OFFSET(ZypeHostParam, CallFunc, 112);

ZYPE_CHECK_SIZE(ZypeContextParam, 12);
ZYPE_CHECK_OFFSET(ZypeContextParam, protocol, 0);
ZYPE_CHECK_OFFSET(ZypeContextParam, reload, 4);
ZYPE_CHECK_OFFSET(ZypeContextParam, subType, 8);

ZYPE_CHECK_SIZE(ZypeScanInput, 24);
ZYPE_CHECK_OFFSET(ZypeScanInput, contentType, 0);
ZYPE_CHECK_OFFSET(ZypeScanInput, resource, 4);
ZYPE_CHECK_OFFSET(ZypeScanInput, length, 8);
ZYPE_CHECK_OFFSET(ZypeScanInput, memblock, 16);

ZYPE_CHECK_SIZE(ZypeUrlRequest, 2348);
ZYPE_CHECK_OFFSET(ZypeUrlRequest, szUrl, 0);
ZYPE_CHECK_OFFSET(ZypeUrlRequest, szUserAgent, 2084);
ZYPE_CHECK_OFFSET(ZypeUrlRequest, dwRequestFlag, 2344);

ZYPE_CHECK_SIZE(ZypeScanOutput, 16);
ZYPE_CHECK_OFFSET(ZypeScanOutput, size, 0);
ZYPE_CHECK_OFFSET(ZypeScanOutput, data, 8);

ZYPE_CHECK_SIZE(ZypeURLFilterOutput, 688);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, dwVerdict, 0);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, dwMode, 4);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szCategoryGroupId, 8);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szCategoryGroupName, 11);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szCategoryCode, 139);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szCategoryName, 142);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, dwCredLevel, 272);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szCredGroupName, 276);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, dwCredScore, 404);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szRealIP, 408);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, dwReason, 668);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, dwGroupValue, 672);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szResultGroupId, 676);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, szResultCode, 679);
ZYPE_CHECK_OFFSET(ZypeURLFilterOutput, dwScoreThreshold, 684);

ZYPE_CHECK_SIZE(ZypeContenScanOut, 16);
ZYPE_CHECK_OFFSET(ZypeContenScanOut, dwScore, 4);
ZYPE_CHECK_OFFSET(ZypeContenScanOut, dwThreatType, 8);
ZYPE_CHECK_OFFSET(ZypeContenScanOut, dwReason, 12);

ZYPE_CHECK_SIZE(ZypeActionParam, 4);
ZYPE_CHECK_SIZE(ZypeActionRecord, 2092);
ZYPE_CHECK_OFFSET(ZypeActionRecord, szUrl, 4);
ZYPE_CHECK_OFFSET(ZypeActionRecord, dwFound, 2088);

ZYPE_CHECK_SIZE(ZypeUrlList, 1042008);
ZYPE_CHECK_OFFSET(ZypeUrlList, dwCount, 4);
ZYPE_CHECK_OFFSET(ZypeUrlList, szEntries, 8);

/* The size alone would miss two exchanged fields of equal width, which is why each field after the
   first has an offset check too. */
ZYPE_CHECK_SIZE(ZypeURLFilterConfig, 3696);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnableServerLookup, 4);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szBlockCategoryGroups, 8);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnableProxy, 776);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szProxyServer, 780);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwProxyPort, 1040);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szProxyUser, 1044);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szProxyPassword, 1172);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnableCategoryChk, 1300);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnablePharm, 1304);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwCategoryNonBlock, 1308);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwPharmingNonBlock, 1312);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwNotifyAll, 1316);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnableCredibilityChk, 1320);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwCredibilityNonBlock, 1324);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwUserDefinedCredLevel, 1328);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwUseCredScore, 1332);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwCredScrThreshold, 1336);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnablePhishChk, 1340);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwPhishNonBlock, 1344);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szBlockPhishCategoryGrps, 1348);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnableDnoDns, 2116);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnableZyufeDns, 2120);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwCacheSize, 2124);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwCacheLifetime, 2128);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szLookupServer, 2132);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwLookupPort, 2392);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szZyufeInitArg2, 2396);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szZyufeInitArg1, 2652);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwLookupTimeout, 2908);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, szExclusionExtensions, 2912);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwErrMode, 3680);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwRatingType, 3684);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwEnableZyufeLog, 3688);
ZYPE_CHECK_OFFSET(ZypeURLFilterConfig, dwZyufeLogLevel, 3692);

ZYPE_CHECK_SIZE(ZypeCategoryRecord, 131);
ZYPE_CHECK_SIZE(ZypeCategoryList, 33540);
ZYPE_CHECK_OFFSET(ZypeCategoryList, records, 4);
ZYPE_CHECK_SIZE(ZypeCategoryGroupRecord, 899);
ZYPE_CHECK_OFFSET(ZypeCategoryGroupRecord, szName, 3);
ZYPE_CHECK_OFFSET(ZypeCategoryGroupRecord, szCategories, 131);
ZYPE_CHECK_SIZE(ZypeCategoryGroupList, 230148);
ZYPE_CHECK_SIZE(ZypeGroupValueRecord, 772);
ZYPE_CHECK_SIZE(ZypeGroupValueList, 197636);
ZYPE_CHECK_SIZE(ZypeContentScanConfig, 12);
ZYPE_CHECK_OFFSET(ZypeContentScanConfig, dwContentScanThreshold, 8);

#endif /* ZYPEURLF_H */
