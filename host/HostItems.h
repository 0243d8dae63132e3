// Turns the readable host configuration into the binary configuration items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "HostConfiguration.h"

namespace HostItems {

// Copies the text into a fixed array: at most `size` bytes, the rest zeroed. A
// text of exactly `size` bytes leaves no NUL, on purpose: tests deliver such
// unterminated fields.
void CopyText(char *field, size_t size, std::string_view text);

template <size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
    CopyText(field, N, text);
}

// Fill a whole item (zeroed first); at most the record's capacity of entries
// is written and counted (256 table records, 500 list entries).
void FillCategories(const CHostConfiguration &config, ZypeCategoryList &out);
void FillGroups(const CHostConfiguration &config, ZypeCategoryGroupList &out);
void FillGroupValues(const CHostConfiguration &config, ZypeGroupValueList &out);
void FillList(const CHostConfiguration &config, uint32_t listType, ZypeUrlList &out);

// Size of the item that pfnReadConfig delivers for a type; 0 for an unknown type.
size_t ItemSize(uint32_t type);
// Offset of the item's count field (type 1: 4, types 2, 3, 5: 0); SIZE_MAX when none.
size_t CountOffset(uint32_t type);

} // namespace HostItems
