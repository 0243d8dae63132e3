// UTF-16 to UTF-8, the encoding of the log files on every system.
#pragma once

#include <string>
#include <string_view>

namespace ZyQelDbg {

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace ZyQelDbg
