// A host written as a number, as the classic address parser reads it: one to
// four parts separated by '.', each decimal, octal (a leading 0) or hexadecimal
// (0x or 0X); a, a.b, a.b.c or a.b.c.d, the last part filling the bytes that
// are left ("3232235777", "0xC0A80101", "0300.0250.1.1" and "192.168.257" are
// all 192.168.1.1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The address, or nothing when the text is not such a number (or too large).
std::optional<uint32_t> ParseNumericHost(std::string_view host);

// Appends the address as four decimal numbers separated by '.'.
void AppendDottedDecimal(std::string &out, uint32_t address);
