// zype-ratings compile [--map FILE] DIR OUT: compiles the category folders
// under DIR into the rating database OUT. The map is DIR/categories.map unless
// --map names another; when it does not exist it is made from the tree.
// (zype-ratings zone: ZoneCommand.h; zype-ratings update: UpdateCommand.h.) Only regular files
// inside DIR are read, lines of at most 4,096 bytes (Compiler.h); anything else is reported and
// skipped. Problems go to standard error, one a line; the exit code is 0 when the database was
// written (even with lines reported), 1 when it was not, 2 for a bad command line.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "Compiler.h"
#include "ZoneCommand.h"
#if ZYPE_RATINGS_UPDATE
#include "UpdateCommand.h"
#endif

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: zype-ratings compile [--map FILE] DIR OUT\n"
                 "       zype-ratings zone [OPTIONS] DIR-or-DB ORIGIN OUT\n"
                 "       zype-ratings update [OPTIONS] SOURCE DB   (POSIX build)\n"
                 "  compile reads the regular files of DIR, lines of at most %zu bytes; a FIFO,\n"
                 "  a device, a link out of DIR or a longer line is reported and skipped\n",
                 Zidarir::kMaxListLine);
    return 2;
}

int Run(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "zone") == 0)
        return Zidarir::RunZone(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "update") == 0) {
#if ZYPE_RATINGS_UPDATE
        return Zidarir::RunUpdate(argc, argv);
#else
        std::fprintf(stderr, "zype-ratings: this build has no update command\n");
        return 2;
#endif
    }
    if (argc < 2 || std::strcmp(argv[1], "compile") != 0)
        return Usage();
    std::string map;
    int next = 2;
    if (next < argc && std::strcmp(argv[next], "--map") == 0) {
        if (next + 1 >= argc)
            return Usage();
        map = argv[next + 1];
        next += 2;
    }
    if (argc - next != 2)
        return Usage();
    const std::string dir = argv[next];
    const std::string out = argv[next + 1];
    if (map.empty())
        map = dir + "/categories.map";

    Zidarir::CompileReport report;
    std::string error;
    const bool written = Zidarir::CompileTree(dir, map, out, report, &error);
    for (const std::string &problem : report.problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    if (!written) {
        std::fprintf(stderr, "zype-ratings: %s; nothing written\n", error.c_str());
        return 1;
    }
    if (!report.mapWritten.empty())
        std::printf("%s: category map made from the tree's folders\n", report.mapWritten.c_str());
    std::printf(
        "%s: %" PRIu64 " domains, %" PRIu64 " URL prefixes, %s%" PRIu64 " bytes; %" PRIu64 " lines "
        "reported, %" PRIu64 " duplicates merged, %" PRIu64 " names in more than four categories\n",
        out.c_str(), report.domains, report.urls,
        report.expressions == 0 ? ""
                                : (std::to_string(report.expressions) + " expressions, ").c_str(),
        report.bytes, static_cast<uint64_t>(report.problems.size()), report.duplicates,
        report.overfull);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zype-ratings: %s\n", e.what());
        return 1;
    }
}
