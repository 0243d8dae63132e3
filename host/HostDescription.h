// A readable, INI-like description of a host configuration (see README.md).
#pragma once

#include <string>
#include <string_view>

#include "HostConfiguration.h"

// Parses the description into `out` (which starts from an empty configuration).
// On an error, false with "line N: what" in *error; `out` is then unspecified.
bool ParseHostDescription(std::string_view text, CHostConfiguration &out, std::string *error);
