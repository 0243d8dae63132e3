// The layouts of public category trees: a folder per category (UT1's
// "blacklists/<category>/", squidGuard's "dest"), or folders of folders
// (Shallalist's "BL/<category>/<sub>/"). A category folder holds lists
// named "domains", "urls" and "expressions", each possibly split in parts
// ("domains.2"); UT1's "global_usage" at the top names and describes them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Zidarir {

enum class ListKind { kDomains, kUrls, kExpressions, kNone };

// The kind of a list from its file name: "domains", "domains.2", "urls",
// "expressions.1"...; kNone for any other name.
ListKind KindOfList(const std::string &fileName, unsigned long *part = nullptr);

// The folder under which the categories lie: dir itself, or its only
// "blacklists" or "BL" folder when dir holds no category of its own (an
// archive unpacked as it comes).
std::filesystem::path ListRoot(const std::filesystem::path &dir);

// The category folders of a tree, relative to root ("adult",
// "recreation/sports"), sorted: every real folder (links are not followed)
// that holds a list.
std::vector<std::string> FindCategoryFolders(const std::filesystem::path &root);

// One category as UT1's global_usage describes it.
struct CategoryUsage {
    std::string folder;
    std::string defaultType;        // "black", "white" or empty
    std::vector<std::string> lines; // "NAME EN: ...", "DESC FR: ...", as written
};

// The descriptions of root/global_usage (none when it is missing).
std::vector<CategoryUsage> ReadGlobalUsage(const std::filesystem::path &root);

// The text of a category map for the folders of a tree: codes 01 upwards in
// folder order, each with global_usage's names, default and descriptions as
// comments. Empty with why when there are no folders or more than 127.
std::string MakeCategoryMap(const std::filesystem::path &root, std::string &why);

} // namespace Zidarir
