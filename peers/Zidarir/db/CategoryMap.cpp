#include "CategoryMap.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Blanks.h"
#include "SmallNumber.h"

namespace Zidarir {

namespace {

// A folder, or a folder in a folder ("recreation/sports"), inside the tree.
bool IsFolderName(const std::string &name)
{
    if (name.empty() || name.find_first_of("\\:=,") != std::string::npos)
        return false;
    for (size_t start = 0; start <= name.size();) {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

// "level 2" or "score 20" into the category; the reason when it is neither.
bool ParseDefault(const std::string &item, MappedCategory &category, std::string &why)
{
    const size_t blank = item.find_first_of(" \t");
    const std::string key = item.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : Trim(item.substr(blank));
    if (key == "level") {
        const auto level = SmallNumber(value, 10, 3);
        if (!level) {
            why = "level must be 0 to 3";
            return false;
        }
        category.level = static_cast<uint8_t>(*level);
    } else if (key == "score") {
        const auto score = SmallNumber(value, 10, 255);
        if (!score) {
            why = "score must be 0 to 255";
            return false;
        }
        category.score = static_cast<uint8_t>(*score);
    } else {
        why = "expected \"level N\" or \"score N\", found \"" + item + "\"";
        return false;
    }
    return true;
}

} // namespace

std::string CategoryCodeText(uint8_t code)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", code);
    return text;
}

CategoryMap ParseCategoryMap(const std::string &text, const std::string &name)
{
    CategoryMap map;
    std::istringstream lines(text);
    std::string raw;
    for (int number = 1; std::getline(lines, raw); ++number) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        const auto error = [&](const std::string &why) {
            map.errors.push_back(name + ":" + std::to_string(number) + ": " + why);
        };
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error("expected \"folder = code\"");
            continue;
        }
        MappedCategory category;
        category.folder = Trim(line.substr(0, equals));
        category.line = number;
        if (!IsFolderName(category.folder)) {
            error("bad folder name \"" + category.folder + "\"");
            continue;
        }
        std::istringstream items(line.substr(equals + 1));
        std::string item;
        std::getline(items, item, ',');
        const auto code = SmallNumber(Trim(item), 16, 0xFF);
        if (!code) {
            error("category must be one or two hexadecimal digits, found \"" + Trim(item) + "\"");
            continue;
        }
        category.code = static_cast<uint8_t>(*code);
        std::string why;
        bool good = true;
        while (good && std::getline(items, item, ','))
            good = ParseDefault(Trim(item), category, why);
        if (!good) {
            error(why);
            continue;
        }
        bool repeated = false;
        for (const MappedCategory &earlier : map.categories)
            repeated = repeated || earlier.folder == category.folder;
        if (repeated) {
            error("folder \"" + category.folder + "\" mapped twice");
            continue;
        }
        map.categories.push_back(std::move(category));
    }
    return map;
}

CategoryMap ReadCategoryMap(const std::string &path)
{
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file) {
        CategoryMap map;
        map.errors.push_back(path + ": cannot read the category map");
        return map;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return ParseCategoryMap(text, path);
}

} // namespace Zidarir
