/*
 * Gives access to the members of the main block by name. A constant table records the name, byte
 * offset, size and kind of each listed member; FindMainField searches it, and SetMainField uses
 * the hit to write a number or a text straight into the block's bytes. Numbers pass through
 * ParseHostNumber, which picks the base and sign and leaves the digits to ParseDigits. After a
 * failure the target keeps its former value.
 */
#include "MainFields.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace {

// Takes name and offset from one token, so the text cannot drift from the member. The size is
// recorded as 4 bytes without looking at the member, so this fits only 32-bit fields.
#define ZYHOST_NUMBER(f)                                                                           \
    {                                                                                              \
#f, offsetof(ZypeURLFilterConfig, f), sizeof(uint32_t), false                              \
    }
#define ZYHOST_TEXT(f)                                                                             \
    {                                                                                              \
#f, offsetof(ZypeURLFilterConfig, f), sizeof(ZypeURLFilterConfig::f), true                 \
    }

// A member that is not listed here cannot be set by name and does not appear between
// MainFieldsBegin and MainFieldsEnd.
const CMainField kFields[] = {
    ZYHOST_NUMBER(dwMode),
    ZYHOST_NUMBER(dwEnableServerLookup),
    ZYHOST_TEXT(szBlockCategoryGroups),
    ZYHOST_NUMBER(dwEnableProxy),
    ZYHOST_TEXT(szProxyServer),
    ZYHOST_NUMBER(dwProxyPort),
    ZYHOST_TEXT(szProxyUser),
    ZYHOST_TEXT(szProxyPassword),
    ZYHOST_NUMBER(dwEnableCategoryChk),
    ZYHOST_NUMBER(dwEnablePharm),
    ZYHOST_NUMBER(dwCategoryNonBlock),
    ZYHOST_NUMBER(dwPharmingNonBlock),
    ZYHOST_NUMBER(dwNotifyAll),
    ZYHOST_NUMBER(dwEnableCredibilityChk),
    ZYHOST_NUMBER(dwCredibilityNonBlock),
    ZYHOST_NUMBER(dwUserDefinedCredLevel),
    ZYHOST_NUMBER(dwUseCredScore),
    ZYHOST_NUMBER(dwCredScrThreshold),
    ZYHOST_NUMBER(dwEnablePhishChk),
    ZYHOST_NUMBER(dwPhishNonBlock),
    ZYHOST_TEXT(szBlockPhishCategoryGrps),
    ZYHOST_NUMBER(dwEnableDnoDns),
    ZYHOST_NUMBER(dwEnableZyufeDns),
    ZYHOST_NUMBER(dwCacheSize),
    ZYHOST_NUMBER(dwCacheLifetime),
    ZYHOST_TEXT(szLookupServer),
    ZYHOST_NUMBER(dwLookupPort),
    ZYHOST_TEXT(szZyufeInitArg2),
    ZYHOST_TEXT(szZyufeInitArg1),
    ZYHOST_NUMBER(dwLookupTimeout),
    ZYHOST_TEXT(szExclusionExtensions),
    ZYHOST_NUMBER(dwErrMode),
    ZYHOST_NUMBER(dwRatingType),
    ZYHOST_NUMBER(dwEnableZyufeLog),
    ZYHOST_NUMBER(dwZyufeLogLevel),
};

#undef ZYHOST_NUMBER
#undef ZYHOST_TEXT

bool ParseDigits(std::string_view text, unsigned base, uint64_t limit, uint64_t &value)
{
    if (text.empty()) {
        return false;
    }
    value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // The limit is tested after each digit, so value is at most 2^32 - 1 before the
        // multiplication and the 64-bit sum cannot overflow, however long the text is. Decimal
        // 4294967296 is refused at its last digit.
        value = value * base + digit;
        if (value > limit) {
            return false;
        }
    }
    return true;
}

} // namespace

const CMainField *MainFieldsBegin() { return std::begin(kFields); }

const CMainField *MainFieldsEnd() { return std::end(kFields); }

// Compares exactly, case included, and returns null when no field has the name.
const CMainField *FindMainField(std::string_view name)
{
    for (const CMainField &field : kFields) {
        if (name == field.pszName) {
            return &field;
        }
    }
    return nullptr;
}

bool ParseHostNumber(std::string_view text, uint32_t &value)
{
    uint64_t parsed = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    // Needs something after the prefix: a bare 0x falls through to the decimal parse and fails at
    // the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (!ParseDigits(text.substr(2), 16, kMax, parsed)) {
            return false;
        }
        value = static_cast<uint32_t>(parsed);
        return true;
    }
    if (!text.empty() && text[0] == '-') {
        // The magnitude may reach 2147483648, one more than the largest positive signed value.
        // Only decimal digits may follow the sign, so -0x10 is refused.
        if (!ParseDigits(text.substr(1), 10, uint64_t{1} << 31, parsed)) {
            return false;
        }
        // Unsigned subtraction wraps: -1 becomes 0xFFFFFFFF and -2147483648 becomes 0x80000000.
        value = static_cast<uint32_t>(0u - static_cast<uint32_t>(parsed));
        return true;
    }
    if (!ParseDigits(text, 10, kMax, parsed)) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool SetMainField(ZypeURLFilterConfig &block, std::string_view name, std::string_view value,
                  std::string *error)
{
    const CMainField *field = FindMainField(name);
    if (field == nullptr) {
        if (error != nullptr) {
            *error = "unknown main block field '" + std::string(name) + "'";
        }
        return false;
    }
    unsigned char *target = reinterpret_cast<unsigned char *>(&block) + field->offset;
    if (field->bText) {
        if (value.size() > field->size) {
            if (error != nullptr) {
                *error =
                    std::string(name) + " holds at most " + std::to_string(field->size) + " bytes";
            }
            return false;
        }
        // Zeroes the whole array first so that a shorter text leaves nothing of the former one
        // behind; an empty value clears the field.
        std::memset(target, 0, field->size);
        std::memcpy(target, value.data(), value.size());
        return true;
    }
    uint32_t number = 0;
    if (!ParseHostNumber(value, number)) {
        if (error != nullptr) {
            *error = std::string(name) + " needs a 32-bit number, not '" + std::string(value) + "'";
        }
        return false;
    }
    // The number was parsed into a local first, so a refused value does not reach the block.
    std::memcpy(target, &number, sizeof(number));
    return true;
}
