// The checks an answer of the rating service must pass before the library
// believes it, on messages built byte by byte; the records are read by the
// system's own parser (libresolv, or dnsapi under Wine).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DnsQuery.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Zidarir::AnswerCheck;

const std::string kName = "casino.example.rating.zype.test";

// DNS numbers go high byte first: 0x1234 becomes 0x12, 0x34. Bits above the low 16 are dropped by
// the casts.
void Put16(Bytes &out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void Put32(Bytes &out, uint32_t value)
{
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

// Writes a name in wire form, each label after its length and a zero at the end: "a.b" becomes 1
// 'a' 1 'b' 0. Labels must not exceed 63 bytes, because the two top bits of the length mark a
// pointer.
Bytes Name(const std::string &dotted)
{
    Bytes out;
    size_t start = 0;
    while (start < dotted.size()) {
        size_t dot = dotted.find('.', start);
        if (dot == std::string::npos)
            dot = dotted.size();
        out.push_back(static_cast<uint8_t>(dot - start));
        out.insert(out.end(), dotted.begin() + static_cast<long>(start),
                   dotted.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

// Makes the data of a TXT record with one character string. Its length is a single byte, so the
// text may have at most 255 bytes.
Bytes Txt(const std::string &text)
{
    Bytes out{static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes Soa(uint32_t minimum)
{
    Bytes out = Name("ns.rating.zype.test");
    const Bytes mail = Name("hostmaster.rating.zype.test");
    out.insert(out.end(), mail.begin(), mail.end());
    // The minimum is the last of the five numbers. It is the one the test varies, as it limits how
    // long a negative answer may be kept.
    for (const uint32_t value : {1u, 3600u, 600u, 604800u, minimum})
        Put32(out, value);
    return out;
}

struct Record {
    int section; // 1 answer, 2 authority
    Bytes owner;
    uint16_t type;
    uint32_t ttl;
    Bytes data;
    // Lets a record claim more data than follows: "zr1 c=4a" takes 9 bytes with its length byte,
    // and an error of 5 states 14.
    int lengthError = 0; // added to the stated data length
};

// An answer to query: its id unless id >= 0 says otherwise, the header byte 2
// and 3 flags, the question as asked (or another), then the records.
Bytes Answer(const Bytes &query, uint8_t flags2, uint8_t flags3, const std::vector<Record> &records,
             int id = -1, const Bytes *question = nullptr)
{
    Bytes out;
    if (id >= 0)
        Put16(out, static_cast<uint32_t>(id));
    else
        out.insert(out.end(), query.begin(), query.begin() + 2);
    out.push_back(flags2);
    out.push_back(flags3);
    size_t counts[3] = {0, 0, 0};
    // The section is 1 to 3 and picks the header count at index 0 to 2; any other number would
    // write outside the array.
    for (const Record &r : records)
        ++counts[r.section - 1];
    // The header continues with one question, then the numbers of answer, authority and additional
    // records.
    Put16(out, 1);
    for (const size_t c : counts)
        Put16(out, static_cast<uint32_t>(c));
    if (question != nullptr) {
        out.insert(out.end(), question->begin(), question->end());
    } else {
        // The question of the query: up to its OPT record (11 bytes at the end).
        out.insert(out.end(), query.begin() + 12, query.end() - 11);
    }
    // The records go out section by section whatever their order in the list, because a parser
    // tells the sections apart only by the counts in the header.
    for (int section = 1; section <= 3; ++section)
        for (const Record &r : records) {
            if (r.section != section)
                continue;
            out.insert(out.end(), r.owner.begin(), r.owner.end());
            Put16(out, r.type);
            Put16(out, 1);
            Put32(out, r.ttl);
            Put16(out, static_cast<uint32_t>(static_cast<int>(r.data.size()) + r.lengthError));
            out.insert(out.end(), r.data.begin(), r.data.end());
        }
    return out;
}

// The two top bits (0xC0) mark a pointer, the rest is the offset 12: the question's name starts
// right behind the 12-byte header.
const Bytes kPointer = {0xC0, 0x0C}; // to the question's name

struct Case {
    const char *what;
    AnswerCheck expected;
    bool listed;
    uint32_t ttl;
};

TEST(DnsAnswer, QueryHasTheNameTxtAndEdns)
{
    const Bytes query = Zidarir::BuildQuery("a.b", 0x1234);
    // After the id come the flags with recursion desired (0x0100), one question and one additional
    // record. The question asks for type 16 (TXT) in class 1. The last 11 bytes are the OPT record
    // (type 41), which offers a UDP size of 0x04D0, or 1232 bytes; Answer relies on that length
    // when it cuts out the question.
    const Bytes expected = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0,  0,    0,    0, 1, 1, 'a', 1, 'b',
                            0,    0,    16,   0,    1, 0, 0, 41, 0x04, 0xD0, 0, 0, 0, 0,   0, 0};
    EXPECT_EQ(query, expected);
    // Names that cannot be encoded give an empty query: an empty label, a label of 64 bytes where
    // 63 is the limit, and an empty name.
    EXPECT_TRUE(Zidarir::BuildQuery("a..b", 1).empty());
    EXPECT_TRUE(Zidarir::BuildQuery(std::string(64, 'x') + ".test", 1).empty());
    EXPECT_TRUE(Zidarir::BuildQuery("", 1).empty());
}

TEST(DnsAnswer, EachAnswerIsJudged)
{
    const Bytes query = Zidarir::BuildQuery(kName, 0xBEEF);
    // Only the question section, without a header: name, type 16 and class 1, so the name is the
    // sole difference from the real question.
    const Bytes other = [] {
        Bytes q = Name("other.example.rating.zype.test");
        Put16(q, 16);
        Put16(q, 1);
        return q;
    }();
    const Bytes upper = [&] {
        Bytes q(query.begin() + 12, query.end() - 11);
        // Changing all the bytes is fine here: label lengths are at most 63 and the type and class
        // bytes are small, so none of them falls in 'a' (97) to 'z' (122).
        for (uint8_t &c : q)
            if (c >= 'a' && c <= 'z')
                c = static_cast<uint8_t>(c - 32);
        return q;
    }();
    const Record good{1, kPointer, 16, 300, Txt("zr1 c=4a l=1 s=10")};
    // The record's own TTL of 600 differs from the minimum of 120, so the expected 120 shows which
    // of the two limits an unlisted answer.
    const Record soa{2, Name("rating.zype.test"), 6, 600, Soa(120)};
    // In the flags, 0x85 is an authoritative answer, 0x81 one without authority, 0x87 adds the
    // truncation bit and 0x05 lacks the answer bit. The low four bits of the next byte are the
    // result code: 0x83 is NXDOMAIN, 0x82 SERVFAIL, 0x85 REFUSED. Among the broken records, one
    // string claims 40 bytes but has 3, and the pointer 0xC3FF leads to offset 1023, far behind
    // the end.
    const struct {
        Case c;
        Bytes answer;
    } cases[] = {
        {{"listed, authoritative", AnswerCheck::Good, true, 300},
         Answer(query, 0x85, 0x80, {good})},
        {{"unlisted: NXDOMAIN, kept for the SOA minimum", AnswerCheck::Good, false, 120},
         Answer(query, 0x85, 0x83, {soa})},
        {{"unlisted: no TXT for the name", AnswerCheck::Good, false, 120},
         Answer(query, 0x85, 0x80, {soa})},
        {{"a TXT of another name is not ours", AnswerCheck::Good, false, 0},
         Answer(query, 0x81, 0x80, {{1, Name("x.rating.zype.test"), 16, 300, Txt("zr1 c=27")}})},
        {{"question in other case", AnswerCheck::Good, true, 300},
         Answer(query, 0x85, 0x80, {good}, -1, &upper)},
        {{"another id", AnswerCheck::Foreign, false, 0}, Answer(query, 0x85, 0x80, {good}, 0xBEEE)},
        {{"another question", AnswerCheck::Foreign, false, 0},
         Answer(query, 0x85, 0x80, {good}, -1, &other)},
        {{"a query, not an answer", AnswerCheck::Foreign, false, 0},
         Answer(query, 0x05, 0x80, {good})},
        {{"a header only", AnswerCheck::Foreign, false, 0},
         Bytes(query.begin(), query.begin() + 12)},
        {{"truncated", AnswerCheck::Truncated, false, 0}, Answer(query, 0x87, 0x80, {})},
        {{"SERVFAIL", AnswerCheck::Failed, false, 0}, Answer(query, 0x81, 0x82, {})},
        {{"REFUSED", AnswerCheck::Failed, false, 0}, Answer(query, 0x81, 0x85, {})},
        {{"text not of the zone's form", AnswerCheck::Malformed, false, 0},
         Answer(query, 0x85, 0x80, {{1, kPointer, 16, 300, Txt("casino")}})},
        {{"two answers for the name", AnswerCheck::Malformed, false, 0},
         Answer(query, 0x85, 0x80, {good, {1, kPointer, 16, 300, Txt("zr1 c=27")}})},
        {{"NXDOMAIN with an answer", AnswerCheck::Malformed, false, 0},
         Answer(query, 0x85, 0x83, {good})},
        {{"record longer than the message", AnswerCheck::Malformed, false, 0},
         Answer(query, 0x85, 0x80, {{1, kPointer, 16, 300, Txt("zr1 c=4a"), 5}})},
        {{"character string past its record", AnswerCheck::Malformed, false, 0},
         Answer(query, 0x85, 0x80, {{1, kPointer, 16, 300, Bytes{40, 'z', 'r', '1'}}})},
        {{"name pointer out of the message", AnswerCheck::Malformed, false, 0},
         Answer(query, 0x85, 0x80, {{1, Bytes{0xC3, 0xFF}, 16, 300, Txt("zr1 c=4a")}})},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.c.what);
        Zidarir::NameAnswer out;
        const AnswerCheck got =
            Zidarir::CheckAnswer(query, kName, entry.answer.data(), entry.answer.size(), out);
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(entry.c.expected));
        // The other results promise nothing about the output, so listed and ttl are compared for
        // good answers only; the values in the other rows are fillers.
        if (got == AnswerCheck::Good) {
            EXPECT_EQ(out.listed, entry.c.listed);
            EXPECT_EQ(out.ttl, entry.c.ttl);
        }
    }
}

TEST(DnsAnswer, ListedAnswerCarriesItsRating)
{
    const Bytes query = Zidarir::BuildQuery(kName, 7);
    // 0x81 leaves out the authority bit (0x04) that 0x85 has, which is why authoritative must be
    // false although the answer is good.
    const Bytes answer =
        Answer(query, 0x81, 0x80, {{1, kPointer, 16, 60, Txt("zr1 c=4a,27 s=10 p")}});
    Zidarir::NameAnswer out;
    ASSERT_EQ(
        static_cast<int>(Zidarir::CheckAnswer(query, kName, answer.data(), answer.size(), out)),
        static_cast<int>(AnswerCheck::Good));
    EXPECT_FALSE(out.authoritative);
    EXPECT_TRUE(out.answer.hasPrefixes);
    // Stops the test when the count is wrong, so that the two codes below are not read unset. They
    // are hexadecimal in the text and keep their order, while the score 10 is decimal.
    ASSERT_EQ(out.answer.set.count, 2);
    EXPECT_EQ(out.answer.set.codes[0], 0x4A);
    EXPECT_EQ(out.answer.set.codes[1], 0x27);
    EXPECT_EQ(out.answer.set.score, 10);
    // The "p" shows only in hasPrefixes: the flags of the set must equal the score flag exactly,
    // with no further bit.
    EXPECT_EQ(out.answer.set.flags, Zidarir::kSetHasScore);
}

} // namespace
