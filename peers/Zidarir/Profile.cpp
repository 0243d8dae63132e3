/*
 * Turns the text of an INI-like control file into a Profile and answers lookups on it.
 * ParseProfile walks the lines once, remembering the current section and, under a default or host
 * heading, the Rating that the following keys fill. Lines it cannot use are skipped without an
 * error, so the defaults in Profile and Rating stay in force. StatusOf and FindListed then only
 * read the maps filled here, whose host names are stored in lower case.
 */
#include "Profile.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "ZyPort/AsciiCase.h"

#include "Blanks.h"

namespace Zidarir {

namespace {

std::string Lower(std::string text) { return ZyPort::AsciiLowerCopy(std::move(text)); }

// Decimal, 0x-hexadecimal, optionally negative; nullopt when not a number.
std::optional<long long> ParseNumber(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    // Base 0 lets the prefix choose the base: "0x1F" gives 31, "-300" gives -300, and a leading 0
    // means octal, so "010" gives 8.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // The number must use up the whole text, so "12x" is refused rather than read as 12.
    if (end == text.c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

// Comma-separated hexadecimal bytes: "27,4A,FF".
std::vector<int8_t> ParseCategories(const std::string &text)
{
    std::vector<int8_t> out;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        item = Trim(item);
        if (item.empty())
            continue;
        char *end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 16);
        // Items that are not a number or exceed one byte are dropped and the rest kept:
        // "27,1FF,FF" gives 39 and -1, as FF is stored in a signed byte.
        if (end != item.c_str() && *end == '\0' && value <= 0xFF)
            out.push_back(static_cast<int8_t>(static_cast<uint8_t>(value)));
    }
    return out;
}

// Expects the key in lower case. A numeric key whose value is not a number leaves the field as it
// was; a repeated key overwrites, and "categories" replaces the whole list. An empty "realip"
// still sets the field, to an empty string rather than none.
void SetRatingKey(Rating &rating, const std::string &key, const std::string &value)
{
    const std::optional<long long> number = ParseNumber(value);
    if (key == "categories")
        rating.categories = ParseCategories(value);
    else if (key == "count" && number)
        rating.count = static_cast<uint32_t>(*number);
    else if (key == "level" && number)
        rating.level = static_cast<uint32_t>(*number);
    else if (key == "score" && number)
        rating.score = static_cast<uint8_t>(*number);
    else if (key == "pharming" && number)
        rating.pharming = *number != 0;
    else if (key == "source" && number)
        rating.source = static_cast<uint8_t>(*number);
    else if (key == "realip")
        rating.realIP = value;
    else if (key == "status" && number)
        rating.status = static_cast<int32_t>(*number);
}

} // namespace

std::string InFolder(const std::string &value, const std::string &folder)
{
    // An empty value stays empty, because an empty path means "not configured". A second character
    // ':' marks a drive letter. The folder is put in front as it is, so it must bring its own
    // trailing separator.
    const bool relative = !value.empty() && value[0] != '/' && value[0] != '\\' &&
                          !(value.size() > 1 && value[1] == ':');
    return relative ? folder + value : value;
}

namespace {

void SetServiceKey(Profile &profile, const std::string &key, const std::string &value,
                   const std::string &folder)
{
    // Trailing dots are cut before one is added, so "Rate.Example.." becomes "rate.example."; a
    // value of only dots ends up empty, like no zone at all.
    if (key == "zone") {
        std::string zone = Lower(value);
        while (!zone.empty() && zone.back() == '.')
            zone.pop_back();
        profile.serviceZone = zone.empty() ? zone : zone + ".";
    } else if (key == "dohpath" && !value.empty() && value[0] == '/') {
        profile.serviceDohPath = value;
    } else if (key == "cafile") {
        profile.serviceCaFile = InFolder(value, folder);
    }
}

} // namespace

// The lookup is case-sensitive: the name must be spelled as in the control file. The fallback 1
// equals kStatusOk.
int32_t Profile::StatusOf(const std::string &call) const
{
    const auto it = statuses.find(call);
    return it != statuses.end() ? it->second : 1;
}

// Returns a pointer into the maps, valid only while this Profile lives and the entry stays in it.
const Rating *Profile::FindListed(const std::string &host) const
{
    if (exactHosts.empty() && domainHosts.empty())
        return nullptr;
    const std::string name = Lower(host);
    if (const auto it = exactHosts.find(name); it != exactHosts.end())
        return &it->second;
    // Longest domain first: try the name itself, then each parent domain.
    for (size_t start = 0; start != std::string::npos;) {
        // For "a.b.example" this tries "a.b.example", "b.example" and "example", so a domain entry
        // also covers the domain's own name.
        if (const auto it = domainHosts.find(name.substr(start)); it != domainHosts.end())
            return &it->second;
        const size_t dot = name.find('.', start);
        start = dot == std::string::npos ? dot : dot + 1;
    }
    return nullptr;
}

Profile ParseProfile(const std::string &text, const std::string &folder)
{
    Profile profile;
    enum class Section { None, Engine, Service, Default, Host } section = Section::None;
    // Points into the profile's maps; inserting further hosts does not move std::map elements, so
    // it stays valid until the next heading.
    Rating *rating = nullptr;

    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = Trim(line.substr(1, line.size() - 2));
            const std::string lower = Lower(name);
            // Reset on every heading, so the keys below an unknown section are ignored instead of
            // landing in the previous one.
            rating = nullptr;
            section = Section::None;
            if (lower == "engine") {
                section = Section::Engine;
            } else if (lower == "service") {
                section = Section::Service;
            } else if (lower == "default") {
                section = Section::Default;
                rating = &profile.defaultRating;
            } else if (lower.rfind("host ", 0) == 0) {
                const std::string host = Lower(Trim(name.substr(5)));
                section = Section::Host;
                // ".example" is filed under domainHosts as "example". The subscript creates the
                // entry at the heading, so a host section without keys still lists the host with
                // default values, and a repeated heading continues the same entry.
                if (!host.empty() && host[0] == '.')
                    rating = &profile.domainHosts[host.substr(1)];
                else
                    rating = &profile.exactHosts[host];
            }
            continue;
        }
        // Only the first '=' separates, so a value may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (section == Section::Engine) {
            if (Lower(key) == "journal") {
                profile.journalPath = InFolder(value, folder);
            } else if (Lower(key) == "database") {
                profile.databasePath = InFolder(value, folder);
            } else if (Lower(key) == "snapshots") {
                profile.snapshotFolder = InFolder(value, folder);
            } else if (const std::optional<long long> check = ParseNumber(value);
                       Lower(key) == "databasecheck" && check && *check >= 0) {
                // Capped before the narrowing cast: 5000000 becomes 3600000.
                profile.databaseCheckMs = static_cast<uint32_t>(std::min(*check, 3600000LL));
            } else if (const std::optional<long long> number = ParseNumber(value)) {
                // Any other numeric key is a call's status and keeps its case, since StatusOf
                // looks it up as written.
                profile.statuses[key] = static_cast<int32_t>(*number);
            }
        } else if (section == Section::Service) {
            SetServiceKey(profile, Lower(key), value, folder);
        } else if (rating != nullptr) {
            SetRatingKey(*rating, Lower(key), value);
        }
    }
    return profile;
}

} // namespace Zidarir
