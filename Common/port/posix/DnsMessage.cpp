// DNS message records of the POSIX backend: the resolver library's parser.
#include "ZyPort/DnsMessage.h"

#include <arpa/nameser.h>
#include <resolv.h>

#include "common/DnsText.h"

namespace ZyPort {

namespace {

// The negative-caching time of SOA data: the last of its five numbers, after
// two names.
bool SoaMinimum(const ns_msg &message, const ns_rr &record, uint32_t &minimum)
{
    const unsigned char *start = ns_rr_rdata(record);
    const unsigned char *end = start + ns_rr_rdlen(record);
    const unsigned char *next = start;
    for (int name = 0; name < 2; ++name) {
        const int skipped = dn_skipname(next, end);
        if (skipped < 0)
            return false;
        next += skipped;
    }
    (void)message;
    if (end - next != 20)
        return false;
    minimum = ns_get32(next + 16);
    return true;
}

} // namespace

bool ReadDnsRecords(const uint8_t *data, size_t size, std::vector<DnsRecord> &out)
{
    ns_msg message;
    if (size > 65535 || ns_initparse(data, static_cast<int>(size), &message) != 0)
        return false;
    const struct {
        ns_sect section;
        DnsSection ours;
    } sections[] = {{ns_s_an, DnsSection::Answer},
                    {ns_s_ns, DnsSection::Authority},
                    {ns_s_ar, DnsSection::Additional}};
    for (const auto &section : sections) {
        const int count = ns_msg_count(message, section.section);
        for (int i = 0; i < count; ++i) {
            ns_rr record;
            if (ns_parserr(&message, section.section, i, &record) != 0)
                return false;
            DnsRecord entry;
            entry.section = section.ours;
            entry.name = ns_rr_name(record);
            NormaliseDnsName(entry.name);
            entry.type = ns_rr_type(record);
            entry.ttl = ns_rr_ttl(record);
            if (entry.type == kDnsTypeTxt &&
                !SplitCharacterStrings(ns_rr_rdata(record), ns_rr_rdlen(record), entry.texts))
                return false;
            if (entry.type == kDnsTypeSoa && !SoaMinimum(message, record, entry.soaMinimum))
                return false;
            out.push_back(std::move(entry));
        }
    }
    return true;
}

} // namespace ZyPort
