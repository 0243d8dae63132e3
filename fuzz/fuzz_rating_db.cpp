// Opens arbitrary bytes as a rating database (the checksum not checked, so that
// damage reaches the structure) and looks up every name the file holds and
// names around them: the reader must stay inside the bytes and keep its rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "RatingDb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<unsigned char> bytes(data, data + size);
    Zidarir::RatingDb db;
    if (!db.Open(bytes.data(), bytes.size(), nullptr, false))
        return 0;
    std::vector<std::string> keys;
    if (!db.ForEach([&](std::string_view key, const Zidarir::CategorySet &set) {
            if (key.empty() || set.count > Zidarir::kDbMaxCategories)
                std::abort();
            keys.emplace_back(key);
        }))
        std::abort(); // Open walked the same records
    if (keys.size() != db.RecordCount())
        std::abort();
    Zidarir::CategorySet set;
    for (const std::string &key : keys) {
        if (db.Find(key, set) && set.count > Zidarir::kDbMaxCategories)
            std::abort();
        const size_t slash = key.find('/');
        const std::string host = key.substr(0, slash);
        const std::string path = slash == std::string::npos ? "/" : key.substr(slash);
        if (db.Rate("www." + host, path + "/x?y", set) && set.count > Zidarir::kDbMaxCategories)
            std::abort();
    }
    db.Rate("a.b.example", "/a/b/c", set);
    return 0;
}
