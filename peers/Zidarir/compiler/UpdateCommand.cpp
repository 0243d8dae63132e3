// zype-ratings update [OPTIONS] SOURCE DB
//
// SOURCE is an http:// or https:// URL of a .tar.gz (as UT1 publishes its
// lists), a local .tar.gz or .tar, or a folder. An archive is downloaded
// (libcurl: the proxy from the environment, a time-out, a size limit),
// checked against SOURCE.sha256, SOURCE.md5 or the MD5SUM.LST beside it
// (UT1's) when the source offers one,
// unpacked into a private folder no member can leave (Unpack.h), compiled
// (Compiler.h), and only then renamed over DB. Any failure leaves DB as it
// was, says why on standard error and exits 1 (2: a bad command line).
#include "UpdateCommand.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Compiler.h"
#include "Digest.h"
#include "Fetch.h"
#include "Unpack.h"
#include "ZyPort/File.h"
#include "ZyPort/Stdio.h"

namespace Zidarir {

namespace {

namespace fs = std::filesystem;

struct Options {
    std::string map;
    std::string source;
    std::string db;
    uint64_t maxBytes = uint64_t{1} << 30; // the archive
    long timeoutSeconds = 900;
    bool requireChecksum = false;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: zype-ratings update [--map FILE] [--max-bytes N] [--timeout SECONDS]\n"
                 "                           [--require-checksum] SOURCE DB\n"
                 "  SOURCE: an http(s) URL or a file of a .tar.gz, or a folder; DB is replaced\n"
                 "  only when the whole update succeeded. The map is FILE, else the tree's\n"
                 "  categories.map, else DB's name with .map (made from the tree when missing).\n");
    return 2;
}

bool IsUrl(const std::string &source)
{
    return source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
}

// A private folder of its own for one update; removed with everything in it.
class WorkFolder {
public:
    bool Create(std::string &why)
    {
        std::error_code code;
        const fs::path base = fs::weakly_canonical(fs::temp_directory_path(code), code);
        std::random_device random;
        for (int attempt = 0; attempt < 16 && m_path.empty(); ++attempt) {
            const fs::path path = base / ("zype-update-" + std::to_string(random()));
            uint32_t error = 0;
            if (!fs::exists(path, code) && ZyPort::EnsurePrivateFolder(path.c_str(), &error))
                m_path = path.string();
        }
        if (m_path.empty())
            why = "cannot make a private folder in " + base.string();
        return !m_path.empty();
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

class Progress {
public:
    Progress() : m_shown(ZyPort::StderrIsTerminal()) {}
    void Bytes(uint64_t bytes)
    {
        if (m_shown)
            std::fprintf(stderr, "\rdownloaded %" PRIu64 " bytes", bytes);
    }
    void Category(size_t done, size_t total)
    {
        if (m_shown)
            std::fprintf(stderr, "\rcompiled %zu of %zu categories   ", done, total);
    }
    void EndLine()
    {
        if (m_shown)
            std::fprintf(stderr, "\n");
    }

private:
    bool m_shown;
};

bool ReadSmallFile(const std::string &path, std::string &text)
{
    std::ifstream file(path, std::ios::in | std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return static_cast<bool>(file) || file.eof();
}

// Checks archive against SOURCE.sha256, else SOURCE.md5, else its line of
// MD5SUM.LST in the same folder, where the source has one. False with why on a mismatch, a checksum
// file that cannot be read, or none at all when one is required.
bool CheckDigest(const Options &options, const std::string &archive, const std::string &work,
                 std::string &why)
{
    static const struct {
        const char *suffix;
        size_t hexLength;
    } kinds[] = {{"sha256", 64}, {"md5", 32}};
    for (const auto &kind : kinds) {
        const std::string name = options.source + "." + kind.suffix;
        std::string path = name;
        if (IsUrl(options.source)) {
            path = work + "/checksum";
            FetchLimits limits{4096, 60};
            const FetchResult result = Fetch(name, path, limits, {}, why);
            if (result == FetchResult::kMissing)
                continue;
            if (result == FetchResult::kFailed)
                return false;
        } else {
            std::error_code code;
            if (!fs::exists(path, code))
                continue;
        }
        std::string text;
        if (!ReadSmallFile(path, text)) {
            why = name + ": cannot be read";
            return false;
        }
        const std::string stated = StatedDigest(text, kind.hexLength);
        if (stated.empty()) {
            why = name + ": no " + kind.suffix + " checksum in it";
            return false;
        }
        const std::string actual = FileDigest(archive, kind.suffix);
        if (actual != stated) {
            why = options.source + ": " + kind.suffix + " checksum " + actual +
                  " differs from the published " + stated;
            return false;
        }
        return true;
    }
    // UT1 lists the digests of its archives in MD5SUM.LST beside them.
    const size_t slash = options.source.find_last_of('/');
    if (slash != std::string::npos && slash + 1 < options.source.size()) {
        const std::string name = options.source.substr(slash + 1);
        const std::string list = options.source.substr(0, slash + 1) + "MD5SUM.LST";
        std::string path = list, text;
        std::error_code code;
        bool present = !IsUrl(options.source) && fs::exists(path, code);
        if (IsUrl(options.source)) {
            path = work + "/checksums";
            const FetchResult result = Fetch(list, path, FetchLimits{1 << 20, 60}, {}, why);
            if (result == FetchResult::kFailed)
                return false;
            present = result == FetchResult::kOk;
        }
        if (present && !ReadSmallFile(path, text)) {
            why = list + ": cannot be read";
            return false;
        }
        const std::string stated = present ? ListedDigest(text, name, 32) : std::string();
        if (!stated.empty()) {
            const std::string actual = FileDigest(archive, "md5");
            if (actual != stated) {
                why = options.source + ": md5 checksum " + actual + " differs from " + stated +
                      " in " + list;
                return false;
            }
            return true;
        }
    }
    if (options.requireChecksum) {
        why = options.source +
              ": no published checksum (.sha256, .md5 or MD5SUM.LST), and one is required";
        return false;
    }
    return true;
}

bool ParseOptions(int argc, char **argv, Options &options)
{
    int next = 2;
    for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
        const std::string option = argv[next];
        const bool hasValue = next + 1 < argc;
        if (option == "--require-checksum") {
            options.requireChecksum = true;
        } else if (option == "--map" && hasValue) {
            options.map = argv[++next];
        } else if ((option == "--max-bytes" || option == "--timeout") && hasValue) {
            char *end = nullptr;
            const unsigned long long value = std::strtoull(argv[++next], &end, 10);
            if (end == nullptr || *end != 0 || value == 0)
                return false;
            if (option == "--max-bytes")
                options.maxBytes = value;
            else
                options.timeoutSeconds = static_cast<long>(std::min(value, 86400ull));
        } else {
            return false;
        }
    }
    if (argc - next != 2)
        return false;
    options.source = argv[next];
    options.db = argv[next + 1];
    return true;
}

int Update(const Options &options)
{
    Progress progress;
    std::string why;
    WorkFolder work;
    std::string tree = options.source;
    std::error_code code;
    const bool folder = !IsUrl(options.source) && fs::is_directory(options.source, code);
    if (!folder) {
        if (!work.Create(why)) {
            std::fprintf(stderr, "zype-ratings: %s; the database is unchanged\n", why.c_str());
            return 1;
        }
        std::string archive = options.source;
        if (IsUrl(options.source)) {
            archive = work.Path() + "/archive";
            const FetchResult result = Fetch(
                options.source, archive, {options.maxBytes, options.timeoutSeconds},
                [&progress](uint64_t bytes) { progress.Bytes(bytes); }, why);
            progress.EndLine();
            if (result != FetchResult::kOk) {
                if (result == FetchResult::kMissing)
                    why = options.source + ": not found (HTTP 404)";
                std::fprintf(stderr, "zype-ratings: %s; the database is unchanged\n", why.c_str());
                return 1;
            }
        } else if (fs::file_size(archive, code) > options.maxBytes || code) {
            std::fprintf(stderr, "zype-ratings: %s: %s; the database is unchanged\n",
                         archive.c_str(), code ? code.message().c_str() : "larger than the limit");
            return 1;
        }
        if (!CheckDigest(options, archive, work.Path(), why)) {
            std::fprintf(stderr, "zype-ratings: %s; the database is unchanged\n", why.c_str());
            return 1;
        }
        tree = work.Path() + "/tree";
        uint32_t error = 0;
        // Sixteen times the archive at most: lists compress about tenfold.
        const uint64_t unpackLimit = options.maxBytes * 16;
        if (!ZyPort::EnsurePrivateFolder(tree.c_str(), &error) ||
            !Unpack(archive, tree, unpackLimit, why)) {
            std::fprintf(stderr, "zype-ratings: %s: %s; the database is unchanged\n",
                         options.source.c_str(), why.c_str());
            return 1;
        }
    }
    CompileReport report;
    report.progress = [&progress](size_t done, size_t total) { progress.Category(done, total); };
    // The map: --map, else the tree's own (a tree that brings one, as
    // zype-import-squidguard writes it), else DB's name with ".map", made from
    // the tree's folders at the first update.
    std::string map = options.map;
    if (map.empty() && fs::exists(tree + "/categories.map", code))
        map = tree + "/categories.map";
    if (map.empty())
        map = fs::path(options.db).replace_extension(".map").string();
    const bool written = CompileTree(tree, map, options.db, report, &why);
    progress.EndLine();
    // What the unpacked tree reports is named after the source, not the
    // private folder that is gone once the update ends.
    for (std::string problem : report.problems) {
        if (!folder && problem.compare(0, tree.size() + 1, tree + "/") == 0)
            problem = options.source + ": " + problem.substr(tree.size() + 1);
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    if (!written) {
        std::fprintf(stderr, "zype-ratings: %s; the database is unchanged\n", why.c_str());
        return 1;
    }
    if (!report.mapWritten.empty())
        std::printf("%s: category map made from the tree's folders\n", report.mapWritten.c_str());
    std::printf("%s: updated from %s: %" PRIu64 " domains, %" PRIu64 " URL prefixes, %" PRIu64
                " expressions, %" PRIu64 " bytes; %zu lines reported\n",
                options.db.c_str(), options.source.c_str(), report.domains, report.urls,
                report.expressions, report.bytes, report.problems.size());
    return 0;
}

} // namespace

int RunUpdate(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    return Update(options);
}

} // namespace Zidarir
