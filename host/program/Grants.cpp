#include "Grants.h"

#include "ZyPort/FileText.h"

namespace {

constexpr char kHeader[] = "zype-bypass-grants 1\n";
constexpr size_t kMaxFile = 1 << 20;
constexpr char kMacLine[] = "mac ";

bool ParseNumber(std::string_view text, int64_t &value)
{
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const size_t blank = line.find(' ');
        words.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        line.remove_prefix(blank + 1);
    }
    return words;
}

// Compares in a time that does not depend on where the texts differ.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

} // namespace

std::string GrantsFile(const std::string &stateFolder) { return stateFolder + "/bypass-grants"; }

bool IsGrantWord(std::string_view word)
{
    if (word.empty() || word.size() > 255)
        return false;
    for (const char c : word) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

std::string FormatGrants(const std::vector<Grant> &grants, std::string_view key)
{
    std::string text = kHeader;
    for (const Grant &grant : grants)
        text += "grant " + grant.who + " " + grant.site + " " + grant.code + " " +
                std::to_string(grant.expires) + "\n";
    return text + kMacLine + GrantMac(key, text) + "\n";
}

bool ParseGrants(std::string_view text, std::string_view key, std::vector<Grant> &grants,
                 std::string &error)
{
    grants.clear();
    if (text.substr(0, sizeof kHeader - 1) != kHeader) {
        error = "not a grants file (its first line is not \"zype-bypass-grants 1\")";
        return false;
    }
    const size_t mac = text.rfind(std::string("\n") + kMacLine);
    if (mac == std::string_view::npos || text.back() != '\n') {
        error = "no mac line at its end: cut or not written by the service";
        return false;
    }
    const std::string_view body = text.substr(0, mac + 1);
    const std::string_view given = text.substr(mac + 1 + sizeof kMacLine - 1);
    const std::string mine = GrantMac(key, body);
    if (mine.empty() || key.empty()) {
        error = "this build cannot verify grants";
        return false;
    }
    if (!SameText(given, mine + "\n")) {
        error = "its mac does not verify: edited, forged or made with another key";
        return false;
    }
    std::vector<Grant> read;
    std::string_view lines = body.substr(sizeof kHeader - 1);
    for (int number = 2; !lines.empty(); ++number) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end + 1);
        const std::vector<std::string_view> words = Words(line);
        Grant grant;
        const bool whoForm = words.size() == 5 && (words[1].substr(0, 7) == "client:" ||
                                                   words[1].substr(0, 5) == "user:");
        if (!whoForm || words[0] != "grant" || !IsGrantWord(words[1]) || !IsGrantWord(words[2]) ||
            !IsGrantWord(words[3]) || !ParseNumber(words[4], grant.expires)) {
            error = "line " + std::to_string(number) + " is not \"grant WHO SITE CODE EXPIRES\"";
            return false;
        }
        grant.who = words[1];
        grant.site = words[2];
        grant.code = words[3];
        read.push_back(std::move(grant));
    }
    grants = std::move(read);
    return true;
}

bool ReadGrantKey(const std::string &path, std::string &key, std::string &error)
{
    std::string reason;
    if (!ZyPort::ReadStateTextFile(path, 4096, key, reason)) {
        error = path + ": " + reason;
        return false;
    }
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    if (GrantMac(key, "").empty()) {
        error = "the bypass grants need OpenSSL, which this build has not";
        return false;
    }
    if (key.size() < 32) {
        error = path + ": a key of fewer than 32 bytes";
        return false;
    }
    return true;
}

std::string GrantSite(std::string_view url)
{
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    const size_t at = url.rfind('@');
    if (at != std::string_view::npos)
        url.remove_prefix(at + 1);
    if (!url.empty() && url.front() == '[') {
        url = url.substr(0, url.find(']') == std::string_view::npos ? 0 : url.find(']') + 1);
    } else {
        url = url.substr(0, url.find(':'));
    }
    while (!url.empty() && url.back() == '.')
        url.remove_suffix(1);
    std::string site(url);
    for (char &c : site)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return IsGrantWord(site) ? site : std::string();
}

GrantBook::GrantBook(std::string path, std::string key)
    : m_path(std::move(path)), m_key(std::move(key))
{}

void GrantBook::Refresh(int64_t now)
{
    if (now == m_lastLook)
        return;
    m_lastLook = now;
    uint64_t stamp = 0;
    const bool present = ZyPort::FileStamp(m_path, stamp);
    if (present == m_present && (!present || stamp == m_stamp))
        return;
    m_present = present;
    m_stamp = stamp;
    m_grants.clear();
    m_problem.clear();
    if (!present)
        return;
    std::string text;
    std::string reason;
    if (!ZyPort::ReadStateTextFile(m_path, kMaxFile, text, reason) ||
        !ParseGrants(text, m_key, m_grants, reason)) {
        m_grants.clear();
        m_problem = m_path + ": " + reason + "; no grant of it counts";
    }
}

const Grant *GrantBook::Find(std::string_view client, std::string_view user, std::string_view url,
                             std::string_view code, int64_t now)
{
    Refresh(now);
    if (code.empty() || m_grants.empty())
        return nullptr;
    const std::string site = GrantSite(url);
    if (site.empty())
        return nullptr;
    for (const Grant &grant : m_grants) {
        if (grant.expires <= now || grant.site != site || grant.code != code)
            continue;
        const std::string_view who = grant.who;
        if ((who.substr(0, 7) == "client:" && !client.empty() && client != "-" &&
             who.substr(7) == client) ||
            (who.substr(0, 5) == "user:" && !user.empty() && user != "-" && who.substr(5) == user))
            return &grant;
    }
    return nullptr;
}
