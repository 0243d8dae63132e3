// The control file of the stand-in: which calls fail, where the journal goes,
// and the rating table (see README.md).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PassOrder.h"

namespace Zidarir {

struct Rating {
    std::vector<int8_t> categories; // as listed; at most four reach the record
    std::optional<uint32_t> count;  // stated category count (default: listed)
    uint32_t level = 3;
    uint8_t score = 81;
    bool pharming = false;
    uint8_t source = 1;
    std::optional<std::string> realIP; // none: null pointer in the record
    std::optional<int32_t> status;     // none: the [Engine] rateURLEx value
};

struct Profile {
    // Status returned by each function, keyed by its name without the prefix
    // ("setOption" for every option, "setOption.N" for option N).
    std::map<std::string, int32_t> statuses;
    std::string journalPath;         // empty: no journal
    std::string databasePath;        // empty: no rating database
    std::string snapshotFolder;      // empty: the default one (DatabaseSnapshot.h)
    uint32_t databaseCheckMs = 1000; // least time between two looks at the database file
    // [Service]: the rating service's zone (rating from DNS when set), the
    // DNS-over-HTTPS path and the certificate the HTTPS server must chain to.
    std::string serviceZone; // lower case, ending in '.'
    std::string serviceDohPath = "/dns-query";
    std::string serviceCaFile;
    Rating defaultRating;
    std::map<std::string, Rating> exactHosts;  // lower-case names
    std::map<std::string, Rating> domainHosts; // lower-case names without the dot
    PassOrder order;                           // [Order]: empty rates with every category

    // The status configured for a call, or 1.
    int32_t StatusOf(const std::string &call) const;
    // The rating of a host's [Host] section: the exact name, then the longest
    // matching domain; null when none names the host.
    const Rating *FindListed(const std::string &host) const;
};

// A file name of the control file, or the control file's own name: a relative
// name lies in the library's folder, a full path stays as it is.
std::string InFolder(const std::string &value, const std::string &folder);

// Parses the text of a control file; folder is prepended to a relative journal
// or database name.
Profile ParseProfile(const std::string &text, const std::string &folder);

} // namespace Zidarir
