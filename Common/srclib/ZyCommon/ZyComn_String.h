// printf-style formatting into std::string.
#pragma once

#include <cstdarg>
#include <string>

#include "ZyPort/Compiler.h"

namespace ZyCommon::String {

// Replaces out with the formatted text. Returns false (out unchanged) for a null
// format or a formatting error; throws `String::Exception *` when memory runs out.
bool Format(std::string &out, const char *format, ...) ZY_PRINTF_FORMAT(2, 3);
bool FormatV(std::string &out, const char *format, va_list args);

} // namespace ZyCommon::String
