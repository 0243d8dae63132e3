// Compiles a tree of category folders (each with "domains", "urls" and
// "expressions" lists, whole or in parts, one entry a line; the layouts of
// Tree.h) into a rating database, under a category map. Only regular files
// inside the tree are read: a FIFO, a device, or a link that leads out of the
// tree is reported and skipped, as is every file that is not a list of a
// mapped folder. An expression that does not compile stops the compile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CategoryMap.h"

namespace Zidarir {

// The longest line of a list that is read (longer ones are reported and
// skipped), and the largest list file.
inline constexpr size_t kMaxListLine = 4096;
inline constexpr size_t kMaxListBytes = size_t{1} << 30;

struct CompileReport {
    std::vector<std::string> problems; // "FILE:LINE: what", and lists that are missing
    uint64_t domains = 0;              // distinct domain names stored
    uint64_t urls = 0;                 // distinct URL prefixes stored
    uint64_t expressions = 0;          // expression entries stored
    std::string mapWritten;            // the map made from the tree, when one was
    // Called after each category is read (done, total); may be empty.
    std::function<void(size_t, size_t)> progress;
    uint64_t duplicates = 0; // entries repeated within one category
    uint64_t overfull = 0;   // names in more than four categories (kept four)
    uint64_t bytes = 0;      // size of the database
};

// The database bytes for the folders of map under dir; empty with *error when
// nothing could be built (a broken map, a name that cannot be stored).
std::string CompileTreeToBytes(const std::string &dir, const CategoryMap &map,
                               CompileReport &report, std::string *error);

// Writes bytes to out beside itself first, then renames it into place, so a
// reader never maps a half-written file.
bool WriteReplacing(const std::string &out, const std::string &bytes, std::string *error);

// Compiles and writes out beside itself first, then renames it into place, so a
// reader never maps a half-written file. When mapPath does not exist, a map is
// made from the tree's category folders (and UT1's global_usage) and written
// there first (report.mapWritten).
bool CompileTree(const std::string &dir, const std::string &mapPath, const std::string &out,
                 CompileReport &report, std::string *error);

} // namespace Zidarir
