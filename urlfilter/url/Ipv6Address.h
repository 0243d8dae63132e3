// One fixed text form of an IPv6 address, so that a list entry and a URL that
// write the same address differently compare equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// When text is a bare IPv6 literal ("fe80::1", any letter case, zone suffix
// dropped), rewrites it as eight groups of four lower-case hexadecimal digits
// joined by ':' (39 bytes) and returns true. Otherwise (fewer than two ':',
// bracketed forms, a port, names, a zero byte) returns false, text unchanged.
// Never asks DNS for text with fewer than two ':'.
bool NormalizeIPv6Address(std::string &text);

// The same for the count bytes of text from pos (clamped to the text): when
// they are an IPv6 literal they are replaced by its fixed form.
bool NormalizeIPv6Address(std::string &text, size_t pos, size_t count);

// Appends the 16 address bytes (network order) in the text form of RFC 5952:
// groups in lower-case hexadecimal without leading zeros, the longest run of
// two or more zero groups (the first of equal runs) written "::".
void AppendIPv6Text(std::string &out, const uint8_t bytes[16]);
