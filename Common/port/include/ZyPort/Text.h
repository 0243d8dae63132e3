// Conversions between the system code page (UTF-8 on POSIX) and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace ZyPort {

// POSIX: invalid UTF-8 bytes and lone surrogates become U+FFFD.
std::u16string MultiByteToUtf16(std::string_view text);
std::string Utf16ToMultiByte(std::u16string_view text);

// Whether a byte is printable in the multi-byte code page in force (POSIX: 0x20
// to 0x7E; a byte of a multi-byte sequence is never printable on its own).
bool IsPrintableByte(unsigned char byte);

} // namespace ZyPort
