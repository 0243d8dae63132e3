/*
 * Compiles a folder tree of domain and URL lists into the bytes of a rating database and puts them
 * in place of the output file. ReadList turns each list into (key, category) entries;
 * CompileTreeToBytes sorts them, merges the categories of each key into a CategorySet, shares
 * equal sets between names and hands both tables to BuildRatingDb. Bad lines and files are noted
 * in the report and skipped, while map errors and exceeded limits stop the run with an empty
 * result. CompileTree writes to a temporary file first, so a failed write leaves the old output
 * untouched.
 */
#include "Compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <utility>

#include "Names.h"
#include "RatingDbWriter.h"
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
bool ReadList(const std::string &path, const std::filesystem::path &root, bool urls,
              uint16_t category, std::vector<Entry> &entries, CompileReport &report)
{
    std::error_code code;
    // Does not follow a final link, so a dangling link counts as existing and goes on to the tree
    // check.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, code);
    if (code || status.type() == std::filesystem::file_type::not_found)
        return false;
    if (!InsideTree(path, root)) {
        report.problems.push_back(path + ": a link that leaves the tree; skipped");
        // True means only that the file exists; the caller uses the result to report folders that
        // have neither list.
        return true;
    }
    std::string text, reason;
    if (!ZyPort::ReadTextFile(path, kMaxListBytes, text, reason)) {
        report.problems.push_back(path + ": " + reason + "; skipped");
        return true;
    }
    std::string key, why;
    std::string_view rest = text;
    // The count is raised in the loop header, so skipped lines are counted too and reported
    // numbers match the file.
    for (uint64_t number = 1; !rest.empty(); ++number) {
        const size_t end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Checked before parsing, so an overlong line never reaches the parsers.
        if (line.size() > kMaxListLine) {
            report.problems.push_back(path + ":" + std::to_string(number) + ": longer than " +
                                      std::to_string(kMaxListLine) + " bytes; skipped: \"" +
                                      Shown(line) + "\"");
            continue;
        }
        if (IsBlankOrComment(line))
            continue;
        const bool good = urls ? ParseUrlEntry(line, key, why) : ParseDomainEntry(line, key, why);
        if (good)
            entries.push_back({key, category});
        else
            report.problems.push_back(path + ":" + std::to_string(number) + ": " + why + ": \"" +
                                      Shown(line) + "\"");
    }
    return true;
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
    // The map's errors are copied into the report first, so the caller sees each of them and not
    // just the summary.
    if (!map.errors.empty()) {
        report.problems.insert(report.problems.end(), map.errors.begin(), map.errors.end());
        if (error != nullptr)
            *error = "the category map has errors";
        return std::string();
    }
    // Keeps every category index within the 16 bits of Entry::category.
    if (map.categories.size() > 65535) {
        if (error != nullptr)
            *error = "too many categories in the map";
        return std::string();
    }
    std::vector<Entry> entries;
    std::error_code code;
    // Resolved once here, because InsideTree compares against a root without links.
    const std::filesystem::path root = std::filesystem::weakly_canonical(dir, code);
    for (size_t i = 0; i < map.categories.size(); ++i) {
        const std::string folder = dir + "/" + map.categories[i].folder + "/";
        const auto index = static_cast<uint16_t>(i);
        const bool domains = ReadList(folder + "domains", root, false, index, entries, report);
        const bool urls = ReadList(folder + "urls", root, true, index, entries, report);
        if (!domains && !urls)
            report.problems.push_back(folder + ": neither a \"domains\" nor a \"urls\" list");
    }
    // The grouping below relies on this order: equal keys must be adjacent and their categories
    // ascending.
    std::sort(entries.begin(), entries.end());

    std::vector<CategorySet> sets;
    std::map<uint64_t, uint16_t> setIndex;
    std::vector<DbName> names;
    std::vector<uint16_t> categories;
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        categories.clear();
        for (; end < entries.size() && entries[end].key == entries[i].key; ++end) {
            // Comparing with the last category is enough after sorting: listings 1, 1, 4 of one
            // name give the categories 1 and 4 and one duplicate.
            if (!categories.empty() && categories.back() == entries[end].category)
                ++report.duplicates;
            else
                categories.push_back(entries[end].category);
        }
        bool overfull = false;
        const CategorySet set = SetOf(categories, map, overfull);
        report.overfull += overfull ? 1 : 0;
        // Offers the next free index; if the set is already known, emplace keeps the old one and
        // the name reuses it.
        const auto [it, added] = setIndex.emplace(SetKey(set), static_cast<uint16_t>(sets.size()));
        if (added) {
            // Indexes 0 to 65535 are used up here. The offered index has wrapped to 0, so this
            // must return before it is stored in a name.
            if (sets.size() == 65536) {
                if (error != nullptr)
                    *error = "more than 65536 different category combinations";
                return std::string();
            }
            sets.push_back(set);
        }
        // A key with a slash is counted as a URL, any other as a domain.
        const bool url = entries[i].key.find('/') != std::string::npos;
        ++(url ? report.urls : report.domains);
        // The key may be moved out only now, after the grouping loop and the slash test have read
        // it; the outer loop then jumps past the group.
        names.push_back({std::move(entries[i].key), it->second});
        i = end;
    }
    std::string bytes = BuildRatingDb(sets, names, error);
    report.bytes = bytes.size();
    return bytes;
}

bool CompileTree(const std::string &dir, const std::string &mapPath, const std::string &out,
                 CompileReport &report, std::string *error)
{
    const std::string bytes = CompileTreeToBytes(dir, ReadCategoryMap(mapPath), report, error);
    // Empty bytes stand for failure; the existing output has not been touched yet.
    if (bytes.empty())
        return false;
    // Lies beside the output, so the rename normally stays within one file system.
    const std::string temporary = out + ".tmp";
    {
        std::ofstream file(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, so that an error while flushing the last data is noticed too.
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
        // If the earlier .old file could not be removed, the output is not moved, and the retry
        // below decides the result.
        if (!std::filesystem::exists(aside, ignored))
            std::filesystem::rename(out, aside, ignored);
        code.clear();
        std::filesystem::rename(temporary, out, code);
    }
    // Tests the last rename attempt, whether first or second; on failure the temporary file is
    // removed.
    if (code) {
        std::remove(temporary.c_str());
        if (error != nullptr)
            *error = "cannot replace " + out + ": " + code.message();
        return false;
    }
    return true;
}

} // namespace Zidarir
