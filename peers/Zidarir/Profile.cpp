#include "Profile.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <unordered_set>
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

std::atomic<size_t> g_liveProfiles{0};

// Comma-separated hexadecimal bytes: "27,4A,FF" (empty items skipped); false
// when an item is not a byte.
bool ParseCategories(const std::string &text, std::vector<int8_t> &out)
{
    out.clear();
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        item = Trim(item);
        if (item.empty())
            continue;
        char *end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 16);
        if (end == item.c_str() || *end != '\0' || value > 0xFF)
            return false;
        out.push_back(static_cast<int8_t>(static_cast<uint8_t>(value)));
    }
    return true;
}

// Texts handed out in rating records outlive the profile that named them:
// each distinct text is kept once for the life of the library.
const std::string *KeepText(const std::string &text)
{
    static std::mutex lock;
    static std::unordered_set<std::string> texts;
    const std::lock_guard<std::mutex> guard(lock);
    return &*texts.insert(text).first;
}

// False when the value of a number key is no number.
bool SetRatingKey(Rating &rating, const std::string &key, const std::string &value)
{
    const std::optional<long long> number = ParseNumber(value);
    if (key == "categories")
        return ParseCategories(value, rating.categories);
    if (key == "realip") {
        rating.realIP = KeepText(value);
        return true;
    }
    if (!number)
        return key != "count" && key != "level" && key != "score" && key != "pharming" &&
               key != "source" && key != "status";
    if (key == "count")
        rating.count = static_cast<uint32_t>(*number);
    else if (key == "level")
        rating.level = static_cast<uint32_t>(*number);
    else if (key == "score")
        rating.score = static_cast<uint8_t>(*number);
    else if (key == "pharming")
        rating.pharming = *number != 0;
    else if (key == "source")
        rating.source = static_cast<uint8_t>(*number);
    else if (key == "status")
        rating.status = static_cast<int32_t>(*number);
    return true;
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

ProfileCount::ProfileCount() { g_liveProfiles.fetch_add(1, std::memory_order_relaxed); }

ProfileCount::ProfileCount(const ProfileCount &)
{
    g_liveProfiles.fetch_add(1, std::memory_order_relaxed);
}

ProfileCount::~ProfileCount() { g_liveProfiles.fetch_sub(1, std::memory_order_relaxed); }

size_t LiveProfiles() { return g_liveProfiles.load(std::memory_order_relaxed); }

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
    Rating *rating = nullptr;

    std::stringstream lines(text);
    std::string line;
    size_t number = 0;
    const auto bad = [&](const std::string &what) {
        if (profile.error.empty())
            profile.error = "line " + std::to_string(number) + ": " + what;
    };
    while (std::getline(lines, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = Trim(line.substr(1, line.size() - 2));
            const std::string lower = Lower(name);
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
                if (!host.empty() && host[0] == '.')
                    rating = &profile.domainHosts[host.substr(1)];
                else
                    rating = &profile.exactHosts[host];
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || Trim(line.substr(0, equals)).empty()) {
            bad("neither a [section] nor key = value");
            continue;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (section == Section::Engine) {
            if (Lower(key) == "journal") {
                profile.journalPath = InFolder(value, folder);
            } else if (Lower(key) == "database") {
                profile.databasePath = InFolder(value, folder);
            } else if (Lower(key) == "snapshots") {
                profile.snapshotFolder = InFolder(value, folder);
            } else if (Lower(key) == "databasecheck") {
                const std::optional<long long> check = ParseNumber(value);
                if (check && *check >= 0)
                    profile.databaseCheckMs = static_cast<uint32_t>(std::min(*check, 3600000LL));
                else
                    bad(key + " is not a number of milliseconds");
            } else if (const std::optional<long long> status = ParseNumber(value)) {
                profile.statuses[key] = static_cast<int32_t>(*status);
            } else {
                bad(key + " is not a number");
            }
        } else if (section == Section::Service) {
            SetServiceKey(profile, Lower(key), value, folder);
        } else if (rating != nullptr && !SetRatingKey(*rating, Lower(key), value)) {
            bad(key + (Lower(key) == "categories" ? " is not a list of hexadecimal bytes"
                                                  : " is not a number"));
        }
    }
    return profile;
}

} // namespace Zidarir
