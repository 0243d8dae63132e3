// DNS message records of the Windows backend: dnsapi's message parser.
#include "ZyPort/DnsMessage.h"

#include <winsock2.h>

#include <windows.h>

#include <windns.h>

#include <cstring>
#include <memory>

#include "common/DnsText.h"

namespace ZyPort {

bool ReadDnsRecords(const uint8_t *data, size_t size, std::vector<DnsRecord> &out)
{
    if (size < sizeof(DNS_HEADER) || size > 65535)
        return false;
    // The parser is given a copy that reads as a plain list of records: dnsapi
    // (and Wine's) turn the response code into their status, refuse a response
    // without answers and skip the authority section, where the SOA record
    // of a negative answer stands. So the copy is marked a query with code 0,
    // and its authority records are counted as answers; each record's section
    // is then told by its place. The header's counts are turned to host order.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
    std::memcpy(copy.get(), data, size);
    const unsigned answers = static_cast<unsigned>(data[6] << 8 | data[7]);
    const unsigned authority = static_cast<unsigned>(data[8] << 8 | data[9]);
    if (answers + authority > 65535)
        return false;
    copy[2] = static_cast<unsigned char>(copy[2] & 0x7F); // QR
    copy[3] = static_cast<unsigned char>(copy[3] & 0xF0); // RCODE
    copy[6] = static_cast<unsigned char>((answers + authority) >> 8);
    copy[7] = static_cast<unsigned char>(answers + authority);
    copy[8] = copy[9] = 0;
    auto *buffer = reinterpret_cast<DNS_MESSAGE_BUFFER *>(copy.get());
    DNS_BYTE_FLIP_HEADER_COUNTS(&buffer->MessageHead);
    PDNS_RECORD records = nullptr;
    const DNS_STATUS status =
        DnsExtractRecordsFromMessage_UTF8(buffer, static_cast<WORD>(size), &records);
    struct Owner {
        PDNS_RECORD list;
        ~Owner()
        {
            if (list != nullptr)
                DnsRecordListFree(list, DnsFreeRecordList);
        }
    } owner{records};
    if (status != ERROR_SUCCESS && !(status == DNS_INFO_NO_RECORDS && records == nullptr))
        return false;
    unsigned index = 0;
    for (PDNS_RECORD record = records; record != nullptr; record = record->pNext, ++index) {
        DnsRecord entry;
        entry.section = index < answers               ? DnsSection::Answer
                        : index < answers + authority ? DnsSection::Authority
                                                      : DnsSection::Additional;
        entry.name = record->pName != nullptr ? reinterpret_cast<const char *>(record->pName) : "";
        NormaliseDnsName(entry.name);
        entry.type = record->wType;
        entry.ttl = record->dwTtl;
        if (entry.type == kDnsTypeTxt) {
            const DNS_TXT_DATAA &text = *reinterpret_cast<const DNS_TXT_DATAA *>(&record->Data);
            for (DWORD i = 0; i < text.dwStringCount; ++i)
                entry.texts.emplace_back(text.pStringArray[i] != nullptr ? text.pStringArray[i]
                                                                         : "");
        }
        if (entry.type == kDnsTypeSoa)
            entry.soaMinimum = record->Data.SOA.dwDefaultTtl;
        out.push_back(std::move(entry));
    }
    return true;
}

} // namespace ZyPort
