#include "RatingDb.h"

#include <algorithm>
#include <cstring>

#include "Crc32.h"
#include "ExpressionLookup.h"
#include "Names.h"
#include "ZyPort/Module.h"

namespace Zidarir {

namespace {

bool Fail(std::string *error, const std::string &why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// A region of count items of itemSize bytes lies inside the file after the header.
bool RegionFits(uint64_t offset, uint64_t count, uint64_t itemSize, uint64_t fileSize)
{
    const uint64_t end = offset + count * itemSize;
    return offset >= kDbHeaderSize && offset <= fileSize && end >= offset && end <= fileSize;
}

} // namespace

bool RatingDb::Open(const unsigned char *data, size_t size, std::string *error, bool verifyChecksum)
{
    *this = RatingDb();
    if (data == nullptr || size < kDbHeaderSize)
        return Fail(error, "truncated: " + std::to_string(size) + " bytes, the header alone has " +
                               std::to_string(kDbHeaderSize));
    if (std::memcmp(data, kDbMagic, sizeof kDbMagic) != 0)
        return Fail(error, "not a rating database (bad magic)");
    const auto field = [data](uint32_t offset) { return ReadLe32(data + offset); };
    const uint32_t version = field(kHdrVersion);
    if (version != kDbVersion && version != kDbVersionExpressions)
        return Fail(error, "version " + std::to_string(version) + ", this library reads versions " +
                               std::to_string(kDbVersion) + " and " +
                               std::to_string(kDbVersionExpressions));
    if (field(kHdrHeaderSize) != kDbHeaderSize)
        return Fail(error, "corrupt: bad header size");
    if (field(kHdrFileSize) != size)
        return Fail(error, (field(kHdrFileSize) > size ? "truncated: " : "corrupt: ") +
                               std::to_string(size) + " bytes, the header says " +
                               std::to_string(field(kHdrFileSize)));
    if (verifyChecksum) {
        uint32_t crc = Crc32(0, data, kHdrChecksum);
        crc = Crc32(crc, data + kDbHeaderSize, size - kDbHeaderSize);
        if (crc != field(kHdrChecksum))
            return Fail(error, "corrupt: checksum mismatch");
    }
    const uint32_t setCount = field(kHdrSetCount);
    const uint32_t recordsSize = field(kHdrRecordsSize);
    const uint32_t slotCount = field(kHdrSlotCount);
    if (setCount > 65536 || !RegionFits(field(kHdrSetsOffset), setCount, kDbSetSize, size) ||
        !RegionFits(field(kHdrRecordsOffset), recordsSize, 1, size) ||
        !RegionFits(field(kHdrSlotsOffset), slotCount, kDbSlotSize, size))
        return Fail(error, "corrupt: a region lies outside the file");
    const uint32_t recordCount = field(kHdrRecordCount);
    if (recordCount > 0 && slotCount <= recordCount)
        return Fail(error, "corrupt: hash table smaller than the records");
    m_sets = data + field(kHdrSetsOffset);
    m_records = data + field(kHdrRecordsOffset);
    m_slots = data + field(kHdrSlotsOffset);
    m_setCount = setCount;
    m_recordCount = recordCount;
    m_recordsSize = recordsSize;
    m_slotCount = slotCount;
    m_domainCount = field(kHdrDomainCount);
    m_urlCount = field(kHdrUrlCount);
    for (uint32_t i = 0; i < setCount; ++i) {
        CategorySet set;
        if (!SetAt(i, set)) {
            *this = RatingDb();
            return Fail(error, "corrupt: category set " + std::to_string(i));
        }
    }
    // Records: in bounds, ascending, each naming a set, as many as the header says.
    uint32_t walked = 0;
    std::string_view previous;
    bool ordered = true;
    const bool intact = ForEach([&](std::string_view key, const CategorySet &) {
        ordered = ordered && (walked == 0 || previous < key);
        previous = key;
        ++walked;
    });
    if (!intact || !ordered || walked != recordCount) {
        *this = RatingDb();
        return Fail(error, "corrupt: damaged name records");
    }
    if (version == kDbVersionExpressions &&
        !OpenExpressions(data, size, field(kHdrExpressionsOffset), error)) {
        *this = RatingDb();
        return false;
    }
    return true;
}

bool RatingDb::OpenExpressions(const unsigned char *data, size_t size, uint32_t offset,
                               std::string *error)
{
    if (!RegionFits(offset, 4, 1, size))
        return Fail(error, "corrupt: the expressions lie outside the file");
    const uint32_t count = ReadLe32(data + offset);
    std::vector<ExpressionEntry> entries;
    size_t at = size_t{offset} + 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4)
            return Fail(error, "corrupt: damaged expression entries");
        const uint16_t length = ReadLe16(data + at + 2);
        if (length == 0 || data[at + 1] != 0 || size - at - 4 < length)
            return Fail(error, "corrupt: damaged expression entries");
        entries.push_back(
            {data[at], std::string(reinterpret_cast<const char *>(data + at + 4), length)});
        at += 4 + size_t{length};
    }
    if (size - at >= 4 || count == 0)
        return Fail(error, "corrupt: damaged expression entries");
    for (; at < size; ++at)
        if (data[at] != 0)
            return Fail(error, "corrupt: damaged expression entries");
    std::string why;
    m_expressions = ExpressionSets::Build(entries, &why);
    if (!m_expressions)
        return Fail(error, "expressions: " + why);
    return true;
}

bool RatingDb::SetAt(uint32_t index, CategorySet &out) const
{
    if (index >= m_setCount)
        return false;
    std::memcpy(&out, m_sets + static_cast<size_t>(index) * kDbSetSize, kDbSetSize);
    return out.count <= kDbMaxCategories;
}

bool RatingDb::ForEach(
    const std::function<void(std::string_view, const CategorySet &)> &visit) const
{
    for (uint32_t offset = 0; offset < m_recordsSize;) {
        // The last records are followed by zero padding up to a multiple of four.
        if (m_records[offset] == 0) {
            for (; offset < m_recordsSize; ++offset)
                if (m_records[offset] != 0 || m_recordsSize - offset >= 4)
                    return false;
            break;
        }
        const uint32_t length = m_records[offset];
        if (uint64_t(offset) + 1 + length + 2 > m_recordsSize)
            return false;
        CategorySet set;
        if (!SetAt(ReadLe16(m_records + offset + 1 + length), set))
            return false;
        visit(std::string_view(reinterpret_cast<const char *>(m_records + offset + 1), length),
              set);
        offset += 1 + length + 2;
    }
    return true;
}

bool RatingDb::Find(std::string_view key, CategorySet &out) const
{
    return FindHashed(key, DbHash(key), out);
}

bool RatingDb::FindHashed(std::string_view key, uint32_t hash, CategorySet &out) const
{
    if (m_slotCount == 0 || key.empty() || key.size() > kDbMaxKey)
        return false;
    uint32_t slot = DbFirstSlot(hash, m_slotCount);
    // A sound table has a free slot; a damaged one is searched once at most.
    for (uint32_t probe = 0; probe < m_slotCount; ++probe) {
        const uint32_t offset = ReadLe32(Slot(slot) + 4);
        if (offset == kDbEmptySlot)
            return false;
        if (ReadLe32(Slot(slot)) == hash && offset < m_recordsSize) {
            const uint32_t length = m_records[offset];
            if (length == key.size() && uint64_t(offset) + 1 + length + 2 <= m_recordsSize &&
                std::memcmp(m_records + offset + 1, key.data(), length) == 0)
                return SetAt(ReadLe16(m_records + offset + 1 + length), out);
        }
        if (++slot == m_slotCount)
            slot = 0;
    }
    return false;
}

bool RatingDb::Rate(std::string_view host, std::string_view path, CategorySet &out,
                    bool *failed) const
{
    KeyBuffer name;
    const size_t length = LookupHost(host, name);
    if (length == 0)
        return false;
    if (m_recordCount == 0)
        return RateExpressions(Expressions(), host, path, false, out, failed);

    // The names that cover the URL, in rating order: the host and its parents,
    // then the URL prefixes, longest first. (Plain arrays: nothing is set up
    // before it is written.)
    struct Candidate {
        const char *text;
        uint32_t length;
        uint32_t hash;
        bool free;
    };
    Candidate keys[2 * (kDbMaxKey + 1)];
    size_t count = 0;
    for (size_t start = 0; start < length;) {
        keys[count++] = {name + start, static_cast<uint32_t>(length - start), 0, false};
        const void *dot = std::memchr(name + start, '.', length - start);
        if (dot == nullptr)
            break;
        start = static_cast<size_t>(static_cast<const char *>(dot) - name) + 1;
    }
    KeyBuffer prefix;
    if (m_urlCount > 0) {
        const std::string_view keyHost = UrlKeyHost(std::string_view(name, length));
        size_t prefixLength = keyHost.size();
        std::memcpy(prefix, keyHost.data(), prefixLength);
        const size_t first = count;
        AppendPathSegments(path, prefix, prefixLength, [&](size_t end) {
            keys[count++] = {prefix, static_cast<uint32_t>(end), 0, false};
        });
        std::reverse(keys + first, keys + count);
    }

    // The first slot of every name is read before any is compared, so that
    // the memory reads overlap instead of following one another.
    for (size_t i = 0; i < count; ++i) {
        keys[i].hash = DbHash(std::string_view(keys[i].text, keys[i].length));
        keys[i].free = ReadLe32(Slot(DbFirstSlot(keys[i].hash, m_slotCount)) + 4) == kDbEmptySlot;
    }
    bool hit = false;
    for (size_t i = 0; i < count; ++i) {
        CategorySet set;
        if (!keys[i].free &&
            FindHashed(std::string_view(keys[i].text, keys[i].length), keys[i].hash, set)) {
            out = hit ? MergeSets(out, set) : set;
            hit = true;
        }
    }
    return RateExpressions(Expressions(), host, path, hit, out, failed);
}

CategorySet MergeSets(const CategorySet &first, const CategorySet &second)
{
    CategorySet out = first;
    for (uint8_t i = 0; i < second.count && out.count < kDbMaxCategories; ++i) {
        bool present = false;
        for (uint8_t j = 0; j < out.count; ++j)
            present = present || out.codes[j] == second.codes[i];
        if (!present)
            out.codes[out.count++] = second.codes[i];
    }
    if ((out.flags & kSetHasLevel) == 0 && (second.flags & kSetHasLevel) != 0) {
        out.level = second.level;
        out.flags |= kSetHasLevel;
    }
    if ((out.flags & kSetHasScore) == 0 && (second.flags & kSetHasScore) != 0) {
        out.score = second.score;
        out.flags |= kSetHasScore;
    }
    return out;
}

std::string FileProblem(uint32_t code)
{
    const char *why = code == 2 || code == 3 ? "no such file"
                      : code == 87           ? "empty or not a regular file"
                      : code == 8            ? "too large"
                                             : "cannot be opened";
    // The system's own words for its code, on each system.
    return std::string(why) + " (" + ZyPort::SystemErrorText(code) + ")";
}

bool RatingDbFile::Open(const std::string &path, std::string *error)
{
    uint32_t code = 0;
    if (!m_file.Open(path.c_str(), &code))
        return Fail(error, FileProblem(code));
    return m_db.Open(m_file.Data(), m_file.Size(), error);
}

bool RatingDbFile::Adopt(std::string bytes, std::string *error)
{
    m_file.Close();
    m_bytes = std::move(bytes);
    return m_db.Open(reinterpret_cast<const unsigned char *>(m_bytes.data()), m_bytes.size(),
                     error);
}

} // namespace Zidarir
