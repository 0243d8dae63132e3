// The names of Squid's format codes (5.7): those of logformat, which
// external_acl_type and url_rewrite_extras take, and the older names that
// only external_acl_type knows. A name is given without its '%', modifiers,
// width and "{argument}" ("%03tu" is "tu", "%>{Host}" and "%{Host}>h" are
// ">" and ">h").
#pragma once

#include <string_view>

bool IsSquidFormatCode(std::string_view name);
