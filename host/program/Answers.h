// The lines zype-host writes for a verdict: on the shell, as JSON, and in
// Squid's two helper protocols. Every line ends with "\n".
#pragma once

#include <string>
#include <string_view>

#include "VerdictWords.h"

// "BLOCK blacklist http://..." / "PASS whitelist ..." / "ERROR URL too long ...".
std::string ShellLine(const HostVerdict &verdict, std::string_view url);

// One JSON object with the words and every field of the verdict record.
std::string JsonLine(const HostVerdict &verdict, std::string_view url);

// External ACL: "OK" (matches: blocked) or "ERR" (passes), each with message=
// and log= (%ea); "BH message=..." when the URL could not be judged.
std::string SquidAclAnswer(std::string_view channel, const HostVerdict &verdict);

// url_rewrite_program: a block redirects to the block page ("OK status=302
// url=..."), a pass answers "ERR" (no change); "BH message=..." when the URL
// could not be judged. client and user fill the block page's %a and %i
// (BlockPage.h).
std::string SquidRewriteAnswer(std::string_view channel, const HostVerdict &verdict,
                               std::string_view blockPage, std::string_view url,
                               std::string_view client = {}, std::string_view user = {});

// A value of Squid's helper replies: in double quotes, '"' and '\' escaped with
// a backslash, control characters as blanks.
std::string SquidQuote(std::string_view text);

// The block page template with %u (URL), %r (reason) and %c (category code)
// replaced by their percent-escaped values and %% by "%".
std::string BlockPageUrl(std::string_view page, std::string_view url, std::string_view reason,
                         std::string_view code);

// Every byte except letters, digits and "-._~" as %XX.
std::string EscapePercent(std::string_view text);
