// zype-ratings zone: the rating database as a DNS master file (the names and
// answers of ZoneNames.h under an origin), for an authoritative server.
#pragma once

#include <cstdint>
#include <string>

#include "RatingDb.h"

namespace Zidarir {

struct ZoneOptions {
    std::string origin;     // "rating.zype.test." (a missing final dot is added)
    uint32_t ttl = 300;     // of every answer, and the negative-caching time
    uint32_t serial = 0;    // SOA serial; 0: seconds since 1970
    std::string nameServer; // NS of the zone; empty: "ns.<origin>"
    // Address of the name server when it lies in the zone (an A or AAAA
    // record); empty: 127.0.0.1, so that the zone loads as written. A name
    // server outside the zone gets no address record here.
    std::string nameAddress;
};

// The default address of a name server inside the zone: resolvers reach the
// zone through their stub or forward settings, not through this record.
inline constexpr char kDefaultNameAddress[] = "127.0.0.1";

struct ZoneReport {
    uint64_t names = 0;   // owner names written
    uint64_t skipped = 0; // keys that cannot be DNS names (not published)
    uint64_t bytes = 0;
};

// Writes out beside itself first, then renames it into place. False with *error.
bool WriteZone(const RatingDb &db, const ZoneOptions &options, const std::string &out,
               ZoneReport &report, std::string *error);

// False when origin is not a name of plain labels.
bool NormaliseOrigin(std::string &origin);

// The name server as an absolute name (a final dot added), lower case; false
// when it is not a name of plain labels.
bool NormaliseNameServer(std::string &name);

// "A" or "AAAA" for a numeric IPv4 or IPv6 address, else null.
const char *AddressRecordType(const std::string &address);

} // namespace Zidarir
