// A readable, INI-like description of a host configuration (see README.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "HostConfiguration.h"

// Parses the description into `out` (which starts from an empty configuration).
// On an error, false with "line N: what" in *error; `out` is then unspecified.
// A list holds at most ZYPE_URL_LIST_MAX entries (the host delivers no more).
// Texts that are kept as written but are rarely meant that way (blanks around a
// comma-separated item, " #" inside a value) add "line N: warning: ..." to
// *warnings when it is given.
bool ParseHostDescription(std::string_view text, CHostConfiguration &out, std::string *error,
                          std::vector<std::string> *warnings = nullptr);

// The largest description file that is read.
inline constexpr size_t kMaxDescriptionBytes = 16u * 1024 * 1024;
