// What the direct rating and the rating through the platform both need around
// a rating request: the port number of the URL, the texts of the six rating
// sources, and the local resolution of the host for the pharming check.
#pragma once

#include <cstdint>
#include <string>

#include "ZypeUrlF.h"

// The decimal value of the leading digits of a port text (none give 0), capped
// at UINT32_MAX: the port handed to the rating engine library.
uint32_t PortNumber(const std::string &portText);
// The low 16 bits of the same decimal value (of the whole value, not of the
// capped one): the port handed to the platform.
uint16_t PortNumber16(const std::string &portText);

// The log text of a rating source given as its number 0 to 5 (the platform's
// numbering); any other number is an unknown source.
const char *RatingSourceText(uint32_t source);
// The same for a source given as one bit 1, 2, 4 ... 32 (the rating engine
// library's numbering); no bit or several bits are an unknown source.
const char *RatingSourceBitText(uint32_t sourceBit);

// Host name to numeric address text (family 0 = any): 0 or the resolver's
// error code, which is also the thread's last error; out is changed only on 0.
int ResolveHostLocally(const char *host, std::string &out, uint16_t family);

// The pharming check's own resolution of a host, for the address family of the
// host's socket address (any family when the host gives none); logs the result
// under logSource. Empty when nothing was resolved.
std::string ResolveForPharming(const ZypeHostParam *hostParam, const std::string &hostName,
                               const char *logSource);
