#include "RatingDbWriter.h"

#include <cstring>

#include "Crc32.h"

namespace Zidarir {

namespace {

void PutLe32(std::string &out, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Fail(std::string *error, const std::string &why)
{
    if (error != nullptr)
        *error = why;
    return std::string();
}

} // namespace

std::string BuildRatingDb(const std::vector<CategorySet> &sets, const std::vector<DbName> &names,
                          std::string *error, const std::vector<ExpressionEntry> &expressions)
{
    if (sets.size() > 65536)
        return Fail(error, "more than 65536 category sets");
    uint64_t recordsSize = 0;
    uint32_t urlCount = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const DbName &name = names[i];
        if (name.key.empty() || name.key.size() > kDbMaxKey || name.set >= sets.size())
            return Fail(error, "bad name record \"" + name.key + "\"");
        if (i > 0 && !(names[i - 1].key < name.key))
            return Fail(error, "names not ascending at \"" + name.key + "\"");
        recordsSize += 1 + name.key.size() + 2;
        urlCount += name.key.find('/') != std::string::npos ? 1 : 0;
    }
    recordsSize = (recordsSize + 3) & ~uint64_t(3);
    const uint64_t count = names.size();
    const uint64_t slotCount = count + count / 2 + 1;
    const uint64_t setsOffset = kDbHeaderSize;
    const uint64_t recordsOffset = setsOffset + sets.size() * kDbSetSize;
    const uint64_t slotsOffset = recordsOffset + recordsSize;
    const uint64_t expressionsOffset = slotsOffset + slotCount * kDbSlotSize;
    uint64_t expressionsSize = 0;
    if (!expressions.empty()) {
        expressionsSize = 4;
        for (const ExpressionEntry &entry : expressions) {
            if (entry.pattern.empty() || entry.pattern.size() > 0xFFFF)
                return Fail(error, "bad expression entry \"" + entry.pattern + "\"");
            expressionsSize += 4 + entry.pattern.size();
        }
        expressionsSize = (expressionsSize + 3) & ~uint64_t(3);
    }
    const uint64_t fileSize = expressionsOffset + expressionsSize;
    if (fileSize >= 0xFFFFFFFFull)
        return Fail(error, "database larger than 4 GiB");

    std::string out(fileSize, '\0');
    std::memcpy(out.data(), kDbMagic, sizeof kDbMagic);
    PutLe32(out, kHdrVersion, expressions.empty() ? kDbVersion : kDbVersionExpressions);
    PutLe32(out, kHdrHeaderSize, kDbHeaderSize);
    PutLe32(out, kHdrFileSize, static_cast<uint32_t>(fileSize));
    PutLe32(out, kHdrSetCount, static_cast<uint32_t>(sets.size()));
    PutLe32(out, kHdrSetsOffset, static_cast<uint32_t>(setsOffset));
    PutLe32(out, kHdrRecordCount, static_cast<uint32_t>(count));
    PutLe32(out, kHdrRecordsOffset, static_cast<uint32_t>(recordsOffset));
    PutLe32(out, kHdrRecordsSize, static_cast<uint32_t>(recordsSize));
    PutLe32(out, kHdrSlotCount, static_cast<uint32_t>(slotCount));
    PutLe32(out, kHdrSlotsOffset, static_cast<uint32_t>(slotsOffset));
    PutLe32(out, kHdrDomainCount, static_cast<uint32_t>(count - urlCount));
    PutLe32(out, kHdrUrlCount, urlCount);

    for (size_t i = 0; i < sets.size(); ++i)
        std::memcpy(out.data() + setsOffset + i * kDbSetSize, &sets[i], kDbSetSize);

    std::memset(out.data() + slotsOffset, 0xFF, slotCount * kDbSlotSize);
    const auto slots = static_cast<uint32_t>(slotCount);
    size_t offset = 0;
    for (const DbName &name : names) {
        char *record = out.data() + recordsOffset + offset;
        record[0] = static_cast<char>(name.key.size());
        std::memcpy(record + 1, name.key.data(), name.key.size());
        record[1 + name.key.size()] = static_cast<char>(name.set & 0xFF);
        record[2 + name.key.size()] = static_cast<char>(name.set >> 8);

        const uint32_t hash = DbHash(name.key);
        uint32_t slot = DbFirstSlot(hash, slots);
        const auto slotAt = [&](uint32_t n) { return slotsOffset + size_t(n) * kDbSlotSize; };
        while (ReadLe32(reinterpret_cast<const unsigned char *>(out.data()) + slotAt(slot) + 4) !=
               kDbEmptySlot)
            slot = slot + 1 == slots ? 0 : slot + 1;
        PutLe32(out, slotAt(slot), hash);
        PutLe32(out, slotAt(slot) + 4, static_cast<uint32_t>(offset));
        offset += 1 + name.key.size() + 2;
    }

    if (!expressions.empty()) {
        PutLe32(out, kHdrExpressionsOffset, static_cast<uint32_t>(expressionsOffset));
        size_t at = expressionsOffset;
        PutLe32(out, at, static_cast<uint32_t>(expressions.size()));
        at += 4;
        for (const ExpressionEntry &entry : expressions) {
            out[at] = static_cast<char>(entry.code);
            out[at + 2] = static_cast<char>(entry.pattern.size() & 0xFF);
            out[at + 3] = static_cast<char>(entry.pattern.size() >> 8);
            std::memcpy(out.data() + at + 4, entry.pattern.data(), entry.pattern.size());
            at += 4 + entry.pattern.size();
        }
    }

    const auto *bytes = reinterpret_cast<const unsigned char *>(out.data());
    uint32_t crc = Crc32(0, bytes, kHdrChecksum);
    crc = Crc32(crc, bytes + kDbHeaderSize, out.size() - kDbHeaderSize);
    PutLe32(out, kHdrChecksum, crc);
    return out;
}

} // namespace Zidarir
