// Reads a rating database (RatingDbFormat.h) from bytes it does not own. Open
// checks the header, the checksum and every region; each lookup checks every
// offset and length again before it reads, so no file, however damaged, makes
// a reader leave the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Expressions.h"
#include "RatingDbFormat.h"
#include "ZyPort/FileMapping.h"

namespace Zidarir {

class RatingDb {
public:
    // False with the reason in *error (may be null). verifyChecksum false
    // skips only the checksum (to reach the structure checks when fuzzing).
    bool Open(const unsigned char *data, size_t size, std::string *error,
              bool verifyChecksum = true);

    // The set of one stored name.
    bool Find(std::string_view key, CategorySet &out) const;
    // The rating of a URL from every stored name that covers it, in this order:
    // the host, each parent domain (nearest first), the URL prefixes of the
    // host (longest first), then the categories whose expressions match it
    // (in stored order). Categories in that order, each once, at most four;
    // credibility values from the first name whose categories state them.
    // False when nothing covers the URL. *failed (may be null) is set when an
    // expression set could not finish matching: the rating must not be used.
    bool Rate(std::string_view host, std::string_view path, CategorySet &out,
              bool *failed = nullptr) const;

    // The expression sets of the categories; null when there are none.
    const ExpressionSets *Expressions() const
    {
        return m_expressions && !m_expressions->Codes().empty() ? m_expressions.get() : nullptr;
    }

    // Every record in stored order; false when one is damaged.
    bool ForEach(const std::function<void(std::string_view, const CategorySet &)> &visit) const;

    uint32_t RecordCount() const { return m_recordCount; }
    uint32_t DomainCount() const { return m_domainCount; }
    uint32_t UrlCount() const { return m_urlCount; }

private:
    bool SetAt(uint32_t index, CategorySet &out) const;
    bool FindHashed(std::string_view key, uint32_t hash, CategorySet &out) const;
    const unsigned char *Slot(uint32_t index) const
    {
        return m_slots + static_cast<size_t>(index) * kDbSlotSize;
    }

    bool OpenExpressions(const unsigned char *data, size_t size, uint32_t offset,
                         std::string *error);

    std::shared_ptr<const ExpressionSets> m_expressions;
    const unsigned char *m_sets = nullptr;
    const unsigned char *m_records = nullptr;
    const unsigned char *m_slots = nullptr;
    uint32_t m_setCount = 0;
    uint32_t m_recordCount = 0;
    uint32_t m_recordsSize = 0;
    uint32_t m_slotCount = 0;
    uint32_t m_domainCount = 0;
    uint32_t m_urlCount = 0;
};

// A database file mapped read-only: every process shares its pages. Only a
// file that nobody changes in place may be mapped (a snapshot,
// DatabaseSnapshot.h): pages cut off under a mapping fault when read.
class RatingDbFile {
public:
    bool Open(const std::string &path, std::string *error);
    // A database held in this process's own memory instead.
    bool Adopt(std::string bytes, std::string *error);
    const RatingDb &Db() const { return m_db; }

private:
    ZyPort::MappedFile m_file;
    std::string m_bytes;
    RatingDb m_db;
};

// The reason for a database file that could not be opened, from the system's code.
std::string FileProblem(uint32_t code);

// Categories of first, then those of second not yet present, at most four;
// credibility values of first where it states them, else second's.
CategorySet MergeSets(const CategorySet &first, const CategorySet &second);

} // namespace Zidarir
