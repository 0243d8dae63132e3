// The Windows build has no OpenSSL: no mac, so no grant file verifies and
// --bypass-key is refused.
#include "Grants.h"

std::string GrantMac(std::string_view, std::string_view) { return {}; }
