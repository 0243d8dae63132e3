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
    // The parser reads the header's counts in host order and may write the
    // buffer: it gets a copy with the counts turned.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
    std::memcpy(copy.get(), data, size);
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
    // The parser reports the header's response code as its status; a message
    // that holds no records is no error of ours (the caller reads the header).
    if (status != ERROR_SUCCESS && records == nullptr)
        return status == DNS_INFO_NO_RECORDS ||
               (status >= DNS_ERROR_RCODE_FORMAT_ERROR && status <= DNS_ERROR_RCODE_LAST);
    for (PDNS_RECORD record = records; record != nullptr; record = record->pNext) {
        DnsRecord entry;
        switch (record->Flags.S.Section) {
        case DnsSectionAnswer:
            entry.section = DnsSection::Answer;
            break;
        case DnsSectionAuthority:
            entry.section = DnsSection::Authority;
            break;
        default:
            entry.section = DnsSection::Additional;
            break;
        }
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
