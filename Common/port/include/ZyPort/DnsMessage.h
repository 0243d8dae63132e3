// The records of a DNS message, read by the system's own message parser
// (POSIX: the resolver library's ns_initparse/ns_parserr; Windows: dnsapi's
// DnsExtractRecordsFromMessage). The header and question are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZyPort {

enum class DnsSection : uint8_t { Answer = 1, Authority = 2, Additional = 3 };

struct DnsRecord {
    DnsSection section = DnsSection::Answer;
    std::string name; // owner name: lower case, no trailing dot
    uint16_t type = 0;
    uint32_t ttl = 0;
    std::vector<std::string> texts; // TXT: its character strings
    uint32_t soaMinimum = 0;        // SOA: the negative-caching time
};

inline constexpr uint16_t kDnsTypeSoa = 6;
inline constexpr uint16_t kDnsTypeTxt = 16;

// Every answer, authority and additional record of a whole message; false
// when the message is malformed (the parser refuses it, or a TXT or SOA
// record's data does not hold together).
bool ReadDnsRecords(const uint8_t *message, size_t size, std::vector<DnsRecord> &out);

} // namespace ZyPort
