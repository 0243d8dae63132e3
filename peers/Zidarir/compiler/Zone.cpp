#include "Zone.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "ZoneNames.h"
#include "ZyPort/Net.h"

namespace Zidarir {

bool NormaliseOrigin(std::string &origin)
{
    for (char &c : origin)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    while (!origin.empty() && origin.back() == '.')
        origin.pop_back();
    std::string name;
    if (origin.empty() || origin.size() > 50 || !KeyToDnsName(origin, name))
        return false;
    origin += '.';
    return true;
}

bool NormaliseNameServer(std::string &name)
{
    // The origin's rules, without its length limit: a name server's own
    // name may be long.
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    std::string unused;
    if (name.empty() || name.size() > 253 || !KeyToDnsName(name, unused))
        return false;
    name += '.';
    return true;
}

const char *AddressRecordType(const std::string &address)
{
    uint8_t bytes[16];
    if (address.find(':') != std::string::npos)
        return ZyPort::ParseIPv6Literal(address.c_str(), bytes) &&
                       address.find('%') == std::string::npos
                   ? "AAAA"
                   : nullptr;
    // Four decimal numbers of 0 to 255, no leading zeros (which some
    // readers take for octal).
    int parts = 0;
    for (size_t at = 0; at <= address.size(); ++parts) {
        size_t end = address.find('.', at);
        if (end == std::string::npos)
            end = address.size();
        const std::string part = address.substr(at, end - at);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos ||
            (part.size() > 1 && part[0] == '0') || std::stoi(part) > 255)
            return nullptr;
        at = end + 1;
    }
    return parts == 4 ? "A" : nullptr;
}

bool WriteZone(const RatingDb &db, const ZoneOptions &options, const std::string &out,
               ZoneReport &report, std::string *error)
{
    const auto fail = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    std::string origin = options.origin;
    if (!NormaliseOrigin(origin))
        return fail("not a zone origin: \"" + options.origin + "\"");
    // First the hosts that have URL prefixes: their own answer says so.
    std::unordered_set<std::string> prefixHosts;
    bool whole = db.ForEach([&](std::string_view key, const CategorySet &) {
        const size_t slash = key.find('/');
        if (slash != std::string_view::npos)
            prefixHosts.emplace(key.substr(0, slash));
    });
    if (!whole)
        return fail("the database is damaged");

    const std::string temporary = out + ".tmp";
    std::ofstream file(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file)
        return fail("cannot write " + temporary);
    const uint32_t serial =
        options.serial != 0 ? options.serial : static_cast<uint32_t>(std::time(nullptr));
    std::string ns = options.nameServer.empty() ? "ns." + origin : options.nameServer;
    if (!NormaliseNameServer(ns))
        return fail("not a name server name: \"" + options.nameServer + "\"");
    const bool inZone = ns.size() > origin.size() &&
                        ns.compare(ns.size() - origin.size(), origin.size(), origin) == 0 &&
                        ns[ns.size() - origin.size() - 1] == '.';
    const std::string address =
        options.nameAddress.empty() ? kDefaultNameAddress : options.nameAddress;
    const char *addressType = AddressRecordType(address);
    if (addressType == nullptr)
        return fail("not a numeric IPv4 or IPv6 address: \"" + address + "\"");
    if (!options.nameAddress.empty() && !inZone)
        return fail("the name server " + ns + " lies outside the zone: its address is not " +
                    "the zone's to give");
    file << "; rating zone written by zype-ratings zone\n"
         << "$ORIGIN " << origin << "\n$TTL " << options.ttl << "\n"
         << "@ IN SOA " << ns << " hostmaster." << origin << " " << serial << " 3600 600 604800 "
         << options.ttl << "\n"
         << "@ IN NS " << ns << "\n";
    // A name server inside the zone needs its address in the zone, or
    // named-checkzone refuses the zone.
    if (inZone)
        file << ns << " IN " << addressType << " " << address << "\n";

    std::string name;
    const auto record = [&](const std::string &owner, const ZoneAnswer &answer) {
        file << owner << " IN TXT \"" << FormatAnswer(answer) << "\"\n";
        ++report.names;
    };
    whole = db.ForEach([&](std::string_view key, const CategorySet &set) {
        if (!KeyToDnsName(key, name)) {
            ++report.skipped;
            return;
        }
        ZoneAnswer answer;
        answer.set = set;
        if (key.find('/') == std::string_view::npos) {
            const auto it = prefixHosts.find(std::string(key));
            if (it != prefixHosts.end()) {
                answer.hasPrefixes = true;
                prefixHosts.erase(it);
            }
        }
        record(name, answer);
    });
    // Hosts with URL prefixes and no domain entry of their own: a marker only.
    for (const std::string &host : prefixHosts)
        if (KeyToDnsName(host, name)) {
            ZoneAnswer marker;
            marker.hasPrefixes = true;
            record(name, marker);
        }
    file.close();
    if (!whole || !file) {
        std::remove(temporary.c_str());
        return fail(whole ? "cannot write " + temporary : "the database is damaged");
    }
    std::error_code code;
    report.bytes = std::filesystem::file_size(temporary, code);
    std::filesystem::rename(temporary, out, code);
    if (code) {
        std::remove(temporary.c_str());
        return fail("cannot rename " + temporary + " to " + out);
    }
    return true;
}

} // namespace Zidarir
