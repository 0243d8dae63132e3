// The fields of the main block (ZypeURLFilterConfig) by name, for readable
// configuration descriptions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ZypeUrlF.h"

struct CMainField {
    const char *pszName;
    size_t offset;
    size_t size; // bytes: 4 for a number, the array size for a text
    bool bText;
};

// Every field in block order.
const CMainField *MainFieldsBegin();
const CMainField *MainFieldsEnd();
const CMainField *FindMainField(std::string_view name);

// A number: decimal, 0x-hexadecimal, or negative decimal (stored as its 32-bit
// two's complement). A text: as given; it may fill its whole array (then it has
// no NUL); a longer text is refused.
bool SetMainField(ZypeURLFilterConfig &block, std::string_view name, std::string_view value,
                  std::string *error);

// Parses a 32-bit number as above; false for anything else.
bool ParseHostNumber(std::string_view text, uint32_t &value);
