#include "Compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string_view>
#include <utility>

#include "Expressions.h"
#include "Names.h"
#include "RatingDbWriter.h"
#include "Tree.h"
#include "ZyPort/FileText.h"

namespace Zidarir {

namespace {

// One listing of a name. The order, key first and category second, is what later makes equal keys
// and repeated listings neighbours.
struct Entry {
    std::string key;
    uint16_t category; // index into the map
    bool operator<(const Entry &other) const
    {
        return key != other.key ? key < other.key : category < other.category;
    }
};

struct Lists {
    std::vector<Entry> entries;
    std::vector<ExpressionEntry> expressions; // in map order, then file and line order
    std::vector<std::string> badExpressions;  // "FILE:LINE: why": the compile stops
};

// A list line as a report shows it: without its line end, at most 80 bytes.
std::string Shown(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // A line of 81 bytes is shown as its first 77 and three dots, 80 in all.
    return line.size() > 80 ? line.substr(0, 77) + "..." : line;
}

// Whether `path`, with every link resolved, lies inside the tree `root`
// (itself resolved).
bool InsideTree(const std::filesystem::path &path, const std::filesystem::path &root)
{
    std::error_code code;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, code);
    // A path that cannot be resolved counts as outside.
    if (code)
        return false;
    // Compares whole path components, not characters: with the root /a/b, /a/b/x is inside, but
    // /a/bc is not.
    const auto mismatch = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    return mismatch.first == root.end();
}

// Reads one list of a folder; false when the file does not exist. Only a
// regular file inside the tree is read (a FIFO, a device or a link that leaves
// the tree is reported and skipped), and no line longer than kMaxListLine.
bool ReadList(const std::string &path, const std::filesystem::path &root, ListKind kind,
              uint16_t category, const CategoryMap &map, Lists &lists, CompileReport &report)
{
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, code);
    if (code || status.type() == std::filesystem::file_type::not_found)
        return false;
    if (!InsideTree(path, root)) {
        report.problems.push_back(path + ": a link that leaves the tree; skipped");
        return true;
    }
    if (kind == ListKind::kExpressions && !ExpressionsAvailable()) {
        lists.badExpressions.push_back(
            path + ": this build matches no regular expressions; the list cannot be compiled");
        return true;
    }
    std::string text, reason;
    if (!ZyPort::ReadTextFile(path, kMaxListBytes, text, reason)) {
        report.problems.push_back(path + ": " + reason + "; skipped");
        return true;
    }
    std::string key, why;
    std::string_view rest = text;
    for (uint64_t number = 1; !rest.empty(); ++number) {
        const size_t end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.size() > kMaxListLine) {
            report.problems.push_back(path + ":" + std::to_string(number) + ": longer than " +
                                      std::to_string(kMaxListLine) + " bytes; skipped: \"" +
                                      Shown(line) + "\"");
            continue;
        }
        if (IsBlankOrComment(line))
            continue;
        const std::string where = path + ":" + std::to_string(number);
        if (kind == ListKind::kExpressions) {
            std::string pattern = line;
            if (!pattern.empty() && pattern.back() == '\r')
                pattern.pop_back();
            if (!CheckExpression(pattern, why))
                lists.badExpressions.push_back(where + ": expression does not compile: " + why +
                                               ": \"" + Shown(line) + "\"");
            else
                lists.expressions.push_back({map.categories[category].code, pattern});
            continue;
        }
        const bool good = kind == ListKind::kUrls ? ParseUrlEntry(line, key, why)
                                                  : ParseDomainEntry(line, key, why);
        if (good)
            lists.entries.push_back({key, category});
        else
            report.problems.push_back(where + ": " + why + ": \"" + Shown(line) + "\"");
    }
    return true;
}

std::string ListRootOf(const std::string &dir)
{
    const std::filesystem::path root = ListRoot(dir);
    return root == std::filesystem::path(dir) ? dir : root.string();
}

bool IsMapped(const CategoryMap &map, const std::string &folder)
{
    for (const MappedCategory &category : map.categories)
        if (category.folder == folder)
            return true;
    return false;
}

// The lists of one category folder in reading order (domains, urls, then
// expressions; each whole list before its parts, parts by number). Every other
// file is reported as skipped; a folder below it only when the map does not
// name it (ReportUnmapped). "usage" is UT1's note of the folder's use.
std::vector<std::pair<ListKind, std::string>> ListsOfFolder(const std::string &folder,
                                                            CompileReport &report)
{
    struct Found {
        ListKind kind;
        unsigned long part;
        std::string path;
        bool operator<(const Found &other) const
        {
            return kind != other.kind ? kind < other.kind : part < other.part;
        }
    };
    std::vector<Found> found;
    std::vector<std::string> others;
    std::error_code code;
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end;
         it.increment(code)) {
        const std::string name = it->path().filename().string();
        unsigned long part = 0;
        const ListKind kind = KindOfList(name, &part);
        std::error_code ignored;
        if (kind != ListKind::kNone)
            found.push_back({kind, part, folder + name});
        else if (name != "usage" && std::filesystem::symlink_status(it->path(), ignored).type() !=
                                        std::filesystem::file_type::directory)
            others.push_back(folder + name);
    }
    std::sort(others.begin(), others.end());
    for (const std::string &other : others)
        report.problems.push_back(other + ": not a list (domains, urls, expressions); skipped");
    std::sort(found.begin(), found.end());
    std::vector<std::pair<ListKind, std::string>> lists;
    for (Found &list : found)
        lists.emplace_back(list.kind, std::move(list.path));
    return lists;
}

// Reports what the map leaves out: category folders it does not name, links
// to folders, and files at the top other than the map and global_usage.
void ReportUnmapped(const std::string &top, const CategoryMap &map, CompileReport &report)
{
    namespace fs = std::filesystem;
    std::vector<std::string> skipped;
    for (const std::string &folder : FindCategoryFolders(top))
        if (!IsMapped(map, folder))
            skipped.push_back(top + "/" + folder +
                              "/: a category folder the map does not name; skipped");
    std::error_code code;
    for (fs::recursive_directory_iterator it(top, code), end; !code && it != end;
         it.increment(code)) {
        std::error_code ignored;
        const fs::file_status status = fs::symlink_status(it->path(), ignored);
        const std::string relative = it->path().lexically_relative(top).generic_string();
        if (status.type() == fs::file_type::symlink && !IsMapped(map, relative) &&
            fs::is_directory(it->path(), ignored))
            skipped.push_back(top + "/" + relative +
                              ": a link to a folder, not in the map; skipped");
        else if (it.depth() == 0 && !fs::is_directory(it->path(), ignored) &&
                 relative != "categories.map" && relative != "global_usage")
            skipped.push_back(top + "/" + relative + ": not a category folder; skipped");
    }
    std::sort(skipped.begin(), skipped.end());
    report.problems.insert(report.problems.end(), skipped.begin(), skipped.end());
}

// The set of one name from the categories it is listed in (ascending map order).
CategorySet SetOf(const std::vector<uint16_t> &categories, const CategoryMap &map, bool &overfull)
{
    CategorySet set;
    overfull = false;
    for (const uint16_t index : categories) {
        const MappedCategory &category = map.categories[index];
        bool present = false;
        for (uint8_t i = 0; i < set.count; ++i)
            present = present || set.codes[i] == category.code;
        // Categories may share a code; a repeated one takes no slot, and its level and score are
        // not considered either.
        if (present)
            continue;
        // The first kDbMaxCategories distinct codes are kept and later ones dropped; the name
        // itself stays in the database.
        if (set.count == kDbMaxCategories) {
            overfull = true;
            continue;
        }
        set.codes[set.count++] = category.code;
        // The first kept category that states a level decides it: with none, 3 and 1 in map order
        // the level is 3. The score is chosen separately below and may come from another category.
        if (category.level && (set.flags & kSetHasLevel) == 0) {
            set.level = *category.level;
            set.flags |= kSetHasLevel;
        }
        if (category.score && (set.flags & kSetHasScore) == 0) {
            set.score = *category.score;
            set.flags |= kSetHasScore;
        }
    }
    return set;
}

// Uses the bytes of the set as a map key, so equal sets share one index. The assertion stops the
// build if the struct no longer fills exactly eight bytes.
uint64_t SetKey(const CategorySet &set)
{
    uint64_t key = 0;
    static_assert(sizeof key == sizeof set);
    std::memcpy(&key, &set, sizeof set);
    return key;
}

} // namespace

std::string CompileTreeToBytes(const std::string &dir, const CategoryMap &map,
                               CompileReport &report, std::string *error)
{
    if (!map.errors.empty()) {
        report.problems.insert(report.problems.end(), map.errors.begin(), map.errors.end());
        if (error != nullptr)
            *error = "the category map has errors";
        return std::string();
    }
    if (map.categories.size() > 65535) {
        if (error != nullptr)
            *error = "too many categories in the map";
        return std::string();
    }
    Lists lists;
    std::error_code code;
    const std::string top = ListRootOf(dir);
    const std::filesystem::path root = std::filesystem::weakly_canonical(top, code);
    for (size_t i = 0; i < map.categories.size(); ++i) {
        const std::string folder = top + "/" + map.categories[i].folder + "/";
        bool any = false;
        for (const auto &[kind, path] : ListsOfFolder(folder, report))
            any = ReadList(path, root, kind, static_cast<uint16_t>(i), map, lists, report) || any;
        if (report.progress)
            report.progress(i + 1, map.categories.size());
        if (!any)
            report.problems.push_back(folder + ": neither a \"domains\", a \"urls\" nor an "
                                               "\"expressions\" list");
    }
    ReportUnmapped(top, map, report);
    if (!lists.badExpressions.empty()) {
        report.problems.insert(report.problems.end(), lists.badExpressions.begin(),
                               lists.badExpressions.end());
        if (error != nullptr)
            *error = std::to_string(lists.badExpressions.size()) +
                     " expressions do not compile (a list never loads in part)";
        return std::string();
    }
    report.expressions = lists.expressions.size();
    std::string why;
    if (!ExpressionSets::Build(lists.expressions, &why)) {
        if (error != nullptr)
            *error = why;
        return std::string();
    }
    std::vector<Entry> &entries = lists.entries;
    std::sort(entries.begin(), entries.end());

    std::vector<CategorySet> sets;
    std::map<uint64_t, uint16_t> setIndex;
    std::vector<DbName> names;
    names.reserve(entries.size());
    std::vector<uint16_t> categories;
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        categories.clear();
        for (; end < entries.size() && entries[end].key == entries[i].key; ++end) {
            if (!categories.empty() && categories.back() == entries[end].category)
                ++report.duplicates;
            else
                categories.push_back(entries[end].category);
        }
        bool overfull = false;
        const CategorySet set = SetOf(categories, map, overfull);
        report.overfull += overfull ? 1 : 0;
        const auto [it, added] = setIndex.emplace(SetKey(set), static_cast<uint16_t>(sets.size()));
        if (added) {
            if (sets.size() == 65536) {
                if (error != nullptr)
                    *error = "more than 65536 different category combinations";
                return std::string();
            }
            sets.push_back(set);
        }
        const bool url = entries[i].key.find('/') != std::string::npos;
        ++(url ? report.urls : report.domains);
        names.push_back({std::move(entries[i].key), it->second});
        i = end;
    }
    // The entries gave their names away: their memory goes before the file's.
    std::vector<Entry>().swap(entries);
    std::string bytes = BuildRatingDb(sets, names, error, lists.expressions);
    report.bytes = bytes.size();
    return bytes;
}

bool WriteReplacing(const std::string &out, const std::string &bytes, std::string *error)
{
    // A name of its own, so that two compiles of the same file at once (an
    // update and a hand-run compile) never write into one temporary file.
    const std::string temporary = out + ".tmp" + std::to_string(std::random_device()());
    {
        std::ofstream file(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            if (error != nullptr)
                *error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, out, code);
    if (code) {
        // A file that a rating library has mapped cannot be replaced on Windows,
        // but it can be renamed: move it aside (its readers keep it) and retry.
        const std::string aside = out + ".old";
        std::error_code ignored;
        std::filesystem::remove(aside, ignored); // fails while a reader still maps it
        if (!std::filesystem::exists(aside, ignored))
            std::filesystem::rename(out, aside, ignored);
        code.clear();
        std::filesystem::rename(temporary, out, code);
    }
    if (code) {
        std::remove(temporary.c_str());
        if (error != nullptr)
            *error = "cannot replace " + out + ": " + code.message();
        return false;
    }
    return true;
}

bool CompileTree(const std::string &dir, const std::string &mapPath, const std::string &out,
                 CompileReport &report, std::string *error)
{
    std::error_code code;
    if (!std::filesystem::exists(mapPath, code)) {
        // A tree as it comes (UT1, Shallalist): its folders make the map, once;
        // its codes then stay as they are at every later compile.
        std::string why;
        const std::string text = MakeCategoryMap(ListRoot(dir), why);
        if (text.empty()) {
            if (error != nullptr)
                *error = mapPath + ": no category map, and none can be made: " + why;
            return false;
        }
        if (!WriteReplacing(mapPath, text, error))
            return false;
        report.mapWritten = mapPath;
    }
    const std::string bytes = CompileTreeToBytes(dir, ReadCategoryMap(mapPath), report, error);
    if (bytes.empty())
        return false;
    return WriteReplacing(out, bytes, error);
}

} // namespace Zidarir
