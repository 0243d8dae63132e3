// Hands arbitrary bytes to the rating service's answer checks as the answer to
// one query: they must stay inside the bytes (the system's parser included),
// and an answer they accept must carry a rating that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DnsQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string name = "casino.example.rating.zype.test";
    static const std::vector<uint8_t> query = Zidarir::BuildQuery(name, 0xBEEF);
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    Zidarir::NameAnswer out;
    const Zidarir::AnswerCheck check =
        Zidarir::CheckAnswer(query, name, bytes.data(), bytes.size(), out);
    if (check != Zidarir::AnswerCheck::Good || !out.listed)
        return 0;
    if (out.answer.set.count > Zidarir::kDbMaxCategories)
        std::abort();
    Zidarir::ZoneAnswer again;
    if (!Zidarir::ParseAnswer(Zidarir::FormatAnswer(out.answer), again) ||
        !(again.set == out.answer.set) || again.hasPrefixes != out.answer.hasPrefixes)
        std::abort();
    return 0;
}
