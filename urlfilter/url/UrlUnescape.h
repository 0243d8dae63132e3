// Percent-decoding of URL text and list patterns.
#pragma once

#include <string>
#include <string_view>

// Decodes src into dst, which must hold at least strlen(src) + 1 bytes (the
// output is never longer than the input). "%" with two hexadecimal digits
// becomes the byte they spell; any other '%' is copied as it is. Decoded bytes
// are not decoded again. Returns the number of bytes written before the
// terminator, or -1 when either pointer is null. "%00" yields a zero byte that
// is counted: the returned length, not the terminator, ends the text.
int UrlUnescape(const char *src, char *dst);

// Appends the decoded form of src (any bytes, zero bytes included) to out;
// src must not point into out.
void AppendUrlUnescaped(std::string &out, std::string_view src);
