// The control file of the stand-in: which calls fail, where the journal goes,
// and the rating table (see README.md).
#pragma once

#include <cstddef>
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
    // The real IP text, kept for the life of the library (the record hands
    // out its address); null: none, a null pointer in the record.
    const std::string *realIP = nullptr;
    std::optional<int32_t> status; // none: the [Engine] rateURLEx value
};

// Counts the profiles alive, so that one can see old ones go.
class ProfileCount {
public:
    ProfileCount();
    ProfileCount(const ProfileCount &);
    ProfileCount &operator=(const ProfileCount &) = default;
    ~ProfileCount();
};

// The number of profiles alive in the process.
size_t LiveProfiles();

struct Profile {
    // Not empty: the text could not be read whole ("line 4: ..."), and the
    // profile is not used.
    std::string error;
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
    ProfileCount count;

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
// or database name. A line that is neither a section, a comment nor
// "key = value", a number or category list that does not read, or an [Order]
// section that cannot be used sets `error` (the first one, with its line).
Profile ParseProfile(const std::string &text, const std::string &folder);

} // namespace Zidarir
