// The Windows build has no OpenSSL: no mac, so no key is taken and no grant file
// verifies: --bypass-key says why and takes no grant.
#include "Grants.h"

std::string GrantMac(std::string_view, std::string_view) { return {}; }
