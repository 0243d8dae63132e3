#include "Tree.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "Blanks.h"

namespace Zidarir {

namespace fs = std::filesystem;

ListKind KindOfList(const std::string &fileName, unsigned long *part)
{
    static const std::pair<const char *, ListKind> kinds[] = {
        {"domains", ListKind::kDomains},
        {"urls", ListKind::kUrls},
        {"expressions", ListKind::kExpressions},
    };
    for (const auto &[name, kind] : kinds) {
        const std::string base = name;
        if (fileName == base) {
            if (part != nullptr)
                *part = 0;
            return kind;
        }
        if (fileName.size() > base.size() + 1 && fileName.compare(0, base.size(), base) == 0 &&
            fileName[base.size()] == '.' && fileName.size() - base.size() - 1 <= 9 &&
            fileName.find_first_not_of("0123456789", base.size() + 1) == std::string::npos) {
            if (part != nullptr)
                *part = std::stoul(fileName.substr(base.size() + 1));
            return kind;
        }
    }
    return ListKind::kNone;
}

namespace {

bool HoldsList(const fs::path &folder)
{
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        if (KindOfList(it->path().filename().string()) != ListKind::kNone)
            return true;
    return false;
}

bool IsRealFolder(const fs::path &path)
{
    std::error_code code;
    return fs::symlink_status(path, code).type() == fs::file_type::directory;
}

} // namespace

fs::path ListRoot(const fs::path &dir)
{
    std::error_code code;
    if (fs::exists(dir / "global_usage", code))
        return dir;
    for (fs::directory_iterator it(dir, code), end; !code && it != end; it.increment(code))
        if (IsRealFolder(it->path()) && HoldsList(it->path()))
            return dir; // categories of its own
    for (const char *name : {"blacklists", "BL"})
        if (IsRealFolder(dir / name))
            return dir / name;
    return dir;
}

std::vector<std::string> FindCategoryFolders(const fs::path &root)
{
    std::vector<std::string> folders;
    std::error_code code;
    // Real folders only: a link is not followed (UT1's aliases of a category).
    fs::recursive_directory_iterator it(root, fs::directory_options::none, code), end;
    for (; !code && it != end; it.increment(code)) {
        if (it.depth() > 1 && it->is_directory()) {
            it.disable_recursion_pending(); // no deeper than Shallalist's two levels
        }
        if (!IsRealFolder(it->path()) || !HoldsList(it->path()))
            continue;
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (relative == "blacklists" || relative == "BL")
            continue;
        folders.push_back(relative);
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::vector<CategoryUsage> ReadGlobalUsage(const fs::path &root)
{
    std::vector<CategoryUsage> usages;
    std::ifstream file(root / "global_usage", std::ios::in | std::ios::binary);
    std::string raw;
    while (std::getline(file, raw)) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "NAME") {
            usages.push_back({value, "", {}});
        } else if (!usages.empty()) {
            if (key == "DEFAULT_TYPE")
                usages.back().defaultType = value;
            else if (key.compare(0, 5, "NAME ") == 0 || key.compare(0, 5, "DESC ") == 0)
                usages.back().lines.push_back(key + ": " + value);
        }
    }
    return usages;
}

std::string MakeCategoryMap(const fs::path &root, std::string &why)
{
    const std::vector<std::string> folders = FindCategoryFolders(root);
    if (folders.empty()) {
        why = "no category folder (one holding domains, urls or expressions) in the tree";
        return std::string();
    }
    if (folders.size() > 0x7F) {
        why = std::to_string(folders.size()) + " category folders, more than the 127 codes";
        return std::string();
    }
    std::map<std::string, CategoryUsage> usages;
    for (CategoryUsage &usage : ReadGlobalUsage(root))
        usages[usage.folder] = std::move(usage);
    std::string text = "# Written by zype-ratings from the folders of the tree"
                       " (and its global_usage).\n"
                       "# folder = category code; codes stay as they are once written.\n";
    std::string white;
    for (size_t i = 0; i < folders.size(); ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(i + 1));
        text += "\n";
        const auto usage = usages.find(folders[i]);
        if (usage != usages.end()) {
            if (!usage->second.defaultType.empty())
                text += "# default: " + usage->second.defaultType + "\n";
            if (usage->second.defaultType == "white")
                white += (white.empty() ? "" : ", ") + std::string(code);
            for (const std::string &line : usage->second.lines)
                text += "# " + line + "\n";
        }
        text += folders[i] + " = " + code + "\n";
    }
    if (!white.empty())
        text += "\n# White by default (list them first in a pass order): " + white + "\n";
    return text;
}

} // namespace Zidarir
