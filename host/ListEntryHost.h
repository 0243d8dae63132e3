// The host of a list entry in the ASCII form that browsers send. The filter
// compares bytes: an entry written with a Unicode host (*://straße.example/*)
// would never match the punycode of the request (xn--strae-oqa.example), so
// the configuration reader writes such a host in its IDNA form before it
// hands the entry over. Labels that are ASCII, "*" among them, stay as written.
#pragma once

#include <string>
#include <string_view>

// `out` is the entry with its host in ASCII form; `converted` says whether it
// changed. False with the reason in `error` when a label of the host cannot be
// converted (not UTF-8, a code point IDNA forbids, a "*" inside a Unicode label).
bool AsciiListEntry(std::string_view entry, std::string &out, bool &converted, std::string &error);
