// Category names for output: the folder that a category map ("categories.map"
// of a category tree) assigns to each category code.
#pragma once

#include <map>
#include <string>
#include <vector>

class CategoryNames {
public:
    // Reads a category map; false with its problems ("FILE:LINE: what") in
    // *errors (may be null) when it cannot be read or has a bad line.
    bool Load(const std::string &path, std::vector<std::string> *errors);

    // The folder of a two-digit hexadecimal code in either case ("4A", "4a"),
    // the first folder when several share it; empty when none or no such code.
    std::string NameOf(const std::string &code) const;
    bool Empty() const { return m_names.empty(); }

private:
    std::map<std::string, std::string> m_names; // upper-case code -> folder
};
