// The mapping from category folders to category bytes and credibility
// defaults ("categories.map"): one line per folder,
//
//   gambling = 4A
//   malware  = 27, level 1, score 10
//
// blank lines and lines starting with ';' or '#' ignored, blanks trimmed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zidarir {

struct MappedCategory {
    std::string folder;
    uint8_t code = 0;
    std::optional<uint8_t> level; // 0..3
    std::optional<uint8_t> score; // 0..255
    int line = 0;
};

struct CategoryMap {
    std::vector<MappedCategory> categories; // in file order
    std::vector<std::string> errors;        // "NAME:LINE: what"
};

// Parses the text of a map file; name prefixes each error.
CategoryMap ParseCategoryMap(const std::string &text, const std::string &name);
// Reads and parses a file; a file that cannot be read is one error.
CategoryMap ReadCategoryMap(const std::string &path);

// "4A": the upper-case hexadecimal form a rated category byte takes.
std::string CategoryCodeText(uint8_t code);

} // namespace Zidarir
