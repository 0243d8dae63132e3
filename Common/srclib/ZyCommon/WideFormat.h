// printf-style formatting of a UTF-16 format, with the wide printf rules of the
// Windows C library: %s and %ls take a `const char16_t *`, %hs a `const char *`,
// %c a char16_t, %hc a char. Supported: flags (- + space # 0), width and
// precision (numbers or *), length modifiers hh h l ll z j t I I32 I64 L, and
// the conversions d i u o x X c s p e E f F g G a A %. A null string prints
// as "(null)".
#pragma once

#include <cstdarg>
#include <string>

namespace ZyCommon::String {

// Appends nothing and returns false for a null format, an unknown conversion or
// %n; otherwise replaces out with the text. Throws std::bad_alloc.
bool FormatWideV(std::u16string &out, const char16_t *format, va_list args);

} // namespace ZyCommon::String
