// Builds the bytes of a rating database (RatingDbFormat.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Expressions.h"
#include "RatingDbFormat.h"

namespace Zidarir {

struct DbName {
    std::string key; // a stored name (Names.h), 1..255 bytes
    uint16_t set = 0;
};

// names: ascending and unique; every set index below sets.size(), at most
// 65536 sets; expressions in the order they are to be kept, each pattern
// 1..65535 bytes. Empty with *error when the input breaks these rules or the
// file would exceed 4 GiB. The same input gives the same bytes on every
// system; without expressions, the bytes of version 1.
std::string BuildRatingDb(const std::vector<CategorySet> &sets, const std::vector<DbName> &names,
                          std::string *error, const std::vector<ExpressionEntry> &expressions = {});

} // namespace Zidarir
