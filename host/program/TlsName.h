// The name a TLS client asked for (SNI, Squid's %ssl::>sni), judged beside
// the request's target. With "ssl_bump peek" Squid knows the name before it
// decides to splice or bump: a CONNECT may name an address (or, intercepted,
// be nothing but an address) and the name another site than the CONNECT host,
// so a request passes only when its target and its name both pass.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "RequestLine.h"
#include "VerdictWords.h"

// "https://NAME/" for a TLS name as Squid hands it over, in lower case and
// without a trailing dot. False for a text that is no host name (empty, longer
// than 253 bytes, an empty label, or a byte other than a letter, digit, '-',
// '_' or '.': an escape such as "%C3" is not decoded), which is never judged.
bool TlsNameUrl(std::string_view name, std::string &url);

// The verdict of a request whose TLS name is known (not "-"): the target's
// when it blocks or cannot be judged, else the name's when that does not pass,
// its message then starting "TLS name NAME: ", else the target's. A name that
// is no host name blocks as "invalid TLS name". `judge` judges one URL (a
// CONNECT target as such); `nameUrl` holds the name's URL, and `decided` is
// the URL whose verdict is returned (the target or `nameUrl`).
HostVerdict JudgeTargetAndTlsName(std::string_view target, std::string_view name,
                                  const std::function<HostVerdict(std::string_view)> &judge,
                                  std::string &nameUrl, std::string_view &decided);

// Whether the format names the TLS name: such an external ACL is asked by
// ssl_bump, which splices a connection whose answer is BH.
bool FormatNamesTlsName(const RequestFormat &format);

// A verdict that could not be judged (no configuration, no engine, a line
// that does not fit) turned into a block with the words "filter unavailable:
// ...", so that an ssl_bump rule bumps the connection to its block page or
// terminates it instead of splicing it as if allowed. Other verdicts stay.
void BlockUnjudged(HostVerdict &verdict);
