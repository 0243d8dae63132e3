// The lines zype-host writes for a verdict: on the shell, as JSON, and in
// Squid's two helper protocols. Every line ends with "\n".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "UrlRewrite.h"
#include "VerdictWords.h"

// "BLOCK blacklist http://..." / "PASS whitelist ..." / "ERROR URL too long ...".
std::string ShellLine(const HostVerdict &verdict, std::string_view url);
// The same line appended to `out`.
void AppendShellLine(std::string &out, const HostVerdict &verdict, std::string_view url);

// One JSON object with the words and every field of the verdict record.
std::string JsonLine(const HostVerdict &verdict, std::string_view url);

// The reason of an answer for a request that could not be judged (no
// configuration that loads, no library, an engine error, a line that does not
// fit): "filter unavailable".
extern const char kFilterUnavailable[];

// External ACL: "OK" (matches: blocked) or "ERR" (passes), each with message=
// and log= (%ea). A request that could not be judged: "BH message=..." (Squid
// denies it), or with `failOpen` "ERR" with the words "filter unavailable: ...".
std::string SquidAclAnswer(std::string_view channel, const HostVerdict &verdict,
                           bool failOpen = false);
// The same answer appended to `out`.
void AppendSquidAclAnswer(std::string &out, std::string_view channel, const HostVerdict &verdict,
                          bool failOpen = false);

// --acl-fields: the fields of a block for the block page as one query string
// ("policy=..;reason=..;code=..;category=..;url=..;client=..;user=.."), each
// value percent-escaped; a URL longer than 1024 bytes is cut there for the page
// (the request was judged whole). The fields are parted by ";", which Squid
// keeps as it is where it writes %o into a URL ("&" would reach the page as
// "&amp;", since Squid quotes %o for HTML before it escapes it for a URL).
std::string BlockPageQuery(const HostVerdict &verdict, std::string_view url,
                           std::string_view client, std::string_view user);

// The external ACL's answer with `query` as message= (for deny_info's %o),
// the usual words as log= (%ea) and, for a block, `rule` as block_rule=
// (Squid's %note{block_rule}, kept with the cached answer: "pupils/Gambling/-"
// as the blocked-request log writes it): a block "OK", a request that could
// not be judged "BH" (with `failOpen` it passes as SquidAclAnswer's).
void AppendSquidAclFieldsAnswer(std::string &out, std::string_view channel,
                                const HostVerdict &verdict, std::string_view query,
                                std::string_view rule, bool failOpen);

// The answers to a stream of requests, each that of SquidAclAnswer or
// SquidRewriteAnswer: the words of a judged answer (of the rewriter: a pass,
// which reads as the external ACL's) are kept by verdict and message for the
// next ones, since a helper gives the same few again and again.
class SquidAnswers {
public:
    void AppendAcl(std::string &out, std::string_view channel, const HostVerdict &verdict,
                   bool failOpen);
    // A pass of a rewritten request (`rewrite`) answers its new URL:
    // "OK rewrite-url=..." or a redirect "OK status=30N url=...".
    void AppendRewrite(std::string &out, std::string_view channel, const HostVerdict &verdict,
                       std::string_view blockPage, std::string_view url, bool failOpen,
                       std::string_view client, std::string_view user,
                       const UrlRewrite *rewrite = nullptr);

private:
    struct Kept {
        bool block;
        std::string message;
        std::string text; // "OK message=... log=...\n"
    };
    static constexpr size_t kKept = 16;
    std::vector<Kept> m_kept;
};

// url_rewrite_program: a block redirects to the block page ("OK status=302
// url=..."), a pass answers "ERR" (no change). A request that could not be
// judged is redirected to the block page with the reason "filter unavailable",
// or with `failOpen` answered "BH message=..." (Squid passes it unchanged).
// client and user fill the block page's %a and %i (BlockPage.h).
std::string SquidRewriteAnswer(std::string_view channel, const HostVerdict &verdict,
                               std::string_view blockPage, std::string_view url,
                               bool failOpen = false, std::string_view client = {},
                               std::string_view user = {});

// The words of a verdict on a rewritten URL: a pass says the rewrite (with
// its reason, "safe search" or "rewrite"); a block keeps its own and names
// the rewrite after them.
void DescribeRewrite(HostVerdict &verdict, const UrlRewrite &rewrite);

// A value of Squid's helper replies: in double quotes, '"' and '\' escaped with
// a backslash, control characters as blanks.
std::string SquidQuote(std::string_view text);

// The block page template with %u (URL), %r (reason) and %c (category code)
// replaced by their percent-escaped values and %% by "%".
std::string BlockPageUrl(std::string_view page, std::string_view url, std::string_view reason,
                         std::string_view code);

// Every byte except letters, digits and "-._~" as %XX.
std::string EscapePercent(std::string_view text);
