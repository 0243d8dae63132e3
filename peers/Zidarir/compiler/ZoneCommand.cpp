// zype-ratings zone [--map FILE] [--ttl N] [--serial N] [--ns NAME] [--ns-address IP]
//                   DIR-or-DB ORIGIN OUT
// writes the category folders under DIR (compiled in memory) or the compiled
// database DB as the master file OUT of the zone ORIGIN.
#include "ZoneCommand.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Compiler.h"
#include "Zone.h"

namespace Zidarir {

namespace {

int ZoneUsage()
{
    std::fputs("usage: zype-ratings zone [--map FILE] [--ttl N] [--serial N] [--ns NAME] "
               "[--ns-address IP] DIR-or-DB ORIGIN OUT\n",
               stderr);
    return 2;
}

bool Number(const char *text, uint32_t &out)
{
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || value > 0xFFFFFFFFull || text[0] == '-')
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

} // namespace

int RunZone(int argc, char **argv)
{
    ZoneOptions options;
    std::string map;
    int next = 2;
    while (next < argc && std::strncmp(argv[next], "--", 2) == 0) {
        const std::string flag = argv[next];
        if (next + 1 >= argc)
            return ZoneUsage();
        const char *value = argv[next + 1];
        bool good = true;
        if (flag == "--map")
            map = value;
        else if (flag == "--ttl")
            good = Number(value, options.ttl);
        else if (flag == "--serial")
            good = Number(value, options.serial);
        else if (flag == "--ns")
            options.nameServer = value;
        else if (flag == "--ns-address")
            options.nameAddress = value;
        else
            good = false;
        if (!good)
            return ZoneUsage();
        next += 2;
    }
    if (argc - next != 3)
        return ZoneUsage();
    const std::string source = argv[next];
    options.origin = argv[next + 1];
    const std::string out = argv[next + 2];

    std::string error;
    RatingDb db;
    std::string bytes;
    RatingDbFile file;
    std::error_code code;
    if (std::filesystem::is_directory(source, code)) {
        CompileReport compiled;
        bytes = CompileTreeToBytes(source,
                                   ReadCategoryMap(map.empty() ? source + "/categories.map" : map),
                                   compiled, &error);
        for (const std::string &problem : compiled.problems)
            std::fprintf(stderr, "%s\n", problem.c_str());
        if (bytes.empty() ||
            !db.Open(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &error)) {
            std::fprintf(stderr, "zype-ratings: %s; nothing written\n", error.c_str());
            return 1;
        }
    } else if (!file.Open(source, &error)) {
        std::fprintf(stderr, "zype-ratings: %s: %s; nothing written\n", source.c_str(),
                     error.c_str());
        return 1;
    }
    const RatingDb &rated = bytes.empty() ? file.Db() : db;
    if (rated.Expressions() != nullptr) {
        // A zone holds names only: rated over DNS, the expressions would be lost.
        std::fprintf(stderr,
                     "zype-ratings: %s holds expression entries, which a zone cannot "
                     "carry; nothing written\n",
                     source.c_str());
        return 1;
    }
    ZoneReport report;
    if (!WriteZone(rated, options, out, report, &error)) {
        std::fprintf(stderr, "zype-ratings: %s; nothing written\n", error.c_str());
        return 1;
    }
    std::printf("%s: %" PRIu64 " names, %" PRIu64 " bytes; %" PRIu64
                " keys that are no DNS names left out\n",
                out.c_str(), report.names, report.bytes, report.skipped);
    return 0;
}

} // namespace Zidarir
