// What zype-host refuses in a configuration beyond its syntax, and what it
// warns about. A text is whole or refused: one with no settings, without a
// [main] section, or whose last line has no line end (a file caught while it
// is written) is an error. So is every setting that blocks less than it
// says: a blocked group that [groups] does not define or a malformed group
// id, a category code in a group that [categories] does not define (nor the
// filter assigns itself), a category code that no rating can give, blocked
// groups while their check is off. Legal settings that are rarely meant add
// warnings: category blocking while no URL is rated, an exempted extension
// while sites are blocked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "HostConfiguration.h"

struct ConfigFindings {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Checks the text as read, before it is parsed.
void CheckDescriptionText(std::string_view text, ConfigFindings &findings);

// Checks a parsed configuration for settings that block less than written.
void CheckDescriptionMeaning(const CHostConfiguration &config, ConfigFindings &findings);

// What --check adds, as advice that a load does not repeat in cache.log:
// blacklist sites covered on their default port only (one line with the
// count), and ratings on while a failed rating passes (dwErrMode = 0).
void CheckDescriptionAdvice(const CHostConfiguration &config, ConfigFindings &findings);
