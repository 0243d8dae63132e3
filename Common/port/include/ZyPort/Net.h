// Name resolution through the system resolver.
#pragma once

#include <cstdint>
#include <string>

namespace ZyPort {

// Parses a bare IPv6 literal into its 16 address bytes (network order); a zone
// suffix ("%1") is accepted and dropped. False for null text, anything that is
// not an IPv6 literal (bracketed forms and ports included) or a resolver
// failure. On Windows the socket library is started for the call when the
// process has not started it. No system asks DNS (or the hosts file) for the text.
bool ParseIPv6Literal(const char *text, uint8_t out[16]);

// Resolves a host name for the given address family (the platform's AF_ value;
// 0 = any, stream sockets over TCP) and writes the first address as numeric
// text into out. Returns 0 or the resolver's error code and sets the thread's
// last system error to the same code; out is changed only on success.
int ResolveHostToNumeric(const char *host, uint16_t family, std::string &out);

} // namespace ZyPort
