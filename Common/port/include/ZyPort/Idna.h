// Host names in their ASCII form (IDNA): a host written in Unicode
// ("straße.example") as browsers and Squid send it ("xn--strae-oqa.example").
// IDNA 2008 with the UTS #46 mapping, non-transitional (ß stays ß and becomes
// xn--strae-oqa, not "strasse"): libidn2 on POSIX, the system's IdnToAscii on
// Windows.
#pragma once

#include <string>
#include <string_view>

namespace ZyPort {

// The ASCII form of `host` (UTF-8, without port or brackets). False with the
// library's reason in `error` when it cannot be converted (not UTF-8, a
// forbidden code point, a label too long).
bool HostToAscii(std::string_view host, std::string &ascii, std::string &error);

} // namespace ZyPort
