// The rating database in force, as the helper's counters show it. The
// rating library takes a changed database file only once it verifies
// (header, checksum, every region) and keeps the one before until then; the
// helper looks at the file that its configuration's control file names the
// same way, at most once a second, and counts each new content that verifies
// as a new database in force: its generation (1 for the one at start) and
// when it was seen.
#pragma once

#include <cstdint>
#include <string>

#include "HostConfiguration.h"

// The database file the rating library of `config` reads: the control file
// (szZyufeInitArg1, "Zidarir.ini" when empty, beside the library unless a
// full path), then its [Engine] Database= (beside the library unless a full
// path). Empty when the control file names none. `libraries` is the folder of
// the filter library, with its separator.
std::string RatingDatabaseOf(const CHostConfiguration &config, const std::string &libraries);

// The control file of `config` (as above).
std::string RatingControlOf(const CHostConfiguration &config, const std::string &libraries);

class RatingDatabaseWatch {
public:
    // Looks at `path` (empty: none) when `second` differs from the last look;
    // true when a new database verified.
    bool Poll(const std::string &path, uint64_t second);
    // 0 until a database verified.
    uint64_t Generation() const { return m_nGeneration; }

    static constexpr size_t kMaxBytes = size_t(1) << 31;

private:
    std::string m_strPath;
    uint64_t m_nLastLook = 0;
    uint64_t m_nStamp = 0;     // of the file last looked at
    uint32_t m_dwChecksum = 0; // the header's, of the database in force
    uint64_t m_nSize = 0;
    uint64_t m_nGeneration = 0;
};
