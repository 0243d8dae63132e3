#include "PolicyFile.h"

#include <algorithm>
#include <filesystem>

#include "DirectoryNames.h"
#include "LineBlanks.h"
#include "UserNames.h"
#include "ZyPort/AsciiCase.h"
#include "ZyPort/FileText.h"

namespace {

constexpr size_t kMaxPolicyFileBytes = 16u * 1024 * 1024;

// Calls `take` with each comma-separated item, trimmed, until it answers false.
template <typename Take>
bool EachItem(std::string_view value, Take take)
{
    while (true) {
        const size_t comma = value.find(',');
        if (!take(TrimLineBlanks(value.substr(0, comma))))
            return false;
        if (comma == std::string_view::npos)
            return true;
        value.remove_prefix(comma + 1);
    }
}

std::string FromFolder(const std::string &folder, std::string_view path)
{
    const std::filesystem::path given{std::string(path)};
    if (given.is_absolute() || folder.empty())
        return given.string();
    return (std::filesystem::path(folder) / given).string();
}

std::string FolderOf(const std::string &path)
{
    return std::filesystem::path(path).parent_path().string();
}

void AddUser(Policy &policy, const std::string &name)
{
    policy.users.push_back(ZyPort::AsciiLowerCopy(name));
}

bool ReadUsersFile(const std::string &path, Policy &policy, std::string &error)
{
    std::string text;
    std::string reason;
    if (!ZyPort::ReadTextFile(path, kMaxPolicyFileBytes, text, reason)) {
        error = "users-file " + path + ": cannot read: " + reason;
        return false;
    }
    if (!text.empty() && text.back() != '\n') {
        error = "users-file " + path + ": its last line has no line end; the file may have been " +
                "cut short";
        return false;
    }
    std::string_view rest = text;
    for (size_t number = 1; !rest.empty(); ++number) {
        const size_t end = rest.find('\n');
        const std::string_view line = TrimLineBlanks(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        std::string name;
        std::string what;
        if (!ParseUserName(line, name, what)) {
            error = "users-file " + path + ": line " + std::to_string(number) + ": " + what;
            return false;
        }
        AddUser(policy, name);
    }
    return true;
}

// Groups are comma-separated, and so are the RDNs of a DN: a piece with '='
// goes on the DN before it unless it starts a new one with "cn=". A name in
// double quotes is taken as UserNames.h says (then a bare name holds no blank).
bool ParseGroupList(std::string_view value, std::vector<std::string> &names, std::string &error)
{
    std::vector<std::string> pieces;
    if (value.find('"') != std::string_view::npos) {
        if (!ParseUserList(value, pieces, error))
            return false;
    } else if (!EachItem(value, [&](std::string_view piece) {
                   pieces.emplace_back(piece);
                   return true;
               })) {
        return false;
    }
    for (const std::string &piece : pieces) {
        if (piece.empty()) {
            error = "an empty group name";
            return false;
        }
        const bool joins = !names.empty() && IsDnName(names.back()) && IsDnName(piece) &&
                           !ZyPort::EqualsNoCase(std::string_view(piece).substr(0, 3), "cn=");
        if (joins)
            names.back().append(",").append(piece);
        else
            names.push_back(piece);
    }
    return true;
}

class PolicyParser {
public:
    PolicyParser(const std::string &folder, PolicySet &out) : m_folder(folder), m_out(out) {}
    bool Line(std::string_view line, size_t number, std::string &error);
    bool Finish(std::string &error);
    // The line of the first setting that asks for safe search (0: none).
    size_t SafeSearchLine() const { return m_nSafeSearchLine; }

private:
    bool Section(std::string_view header, size_t number, std::string &error);
    bool Entry(std::string_view key, std::string_view value, std::string &error);
    bool EndPolicy(std::string &error);
    bool RewriteEntry(Policy &policy, std::string_view key, std::string_view value,
                      std::string &error);
    bool DirectoryEntry(std::string_view key, std::string_view value, std::string &error);

    const std::string &m_folder;
    PolicySet &m_out;
    bool m_bInDirectory = false; // the section under way is a [directory NAME]
    bool m_bUsers = false;       // per policy: `users` and `users-file` are each given once
    bool m_bUsersFile = false;
    bool m_bSafeSearch = false; // per policy: given once each
    bool m_bYouTube = false;
    size_t m_nLine = 0; // of the entry being read
    size_t m_nSafeSearchLine = 0;
};

bool PolicyParser::RewriteEntry(Policy &policy, std::string_view key, std::string_view value,
                                std::string &error)
{
    if (key == "rewrite") {
        if (!policy.rewrites)
            policy.rewrites = std::make_shared<RewriteRules>();
        return policy.rewrites->Add(value, error);
    }
    bool &given = key == "youtube" ? m_bYouTube : m_bSafeSearch;
    if (given) {
        error = std::string(key) + " is given twice in policy " + policy.name;
        return false;
    }
    given = true;
    const std::string word = ZyPort::AsciiLowerCopy(std::string(value));
    if (word != "off" && m_nSafeSearchLine == 0)
        m_nSafeSearchLine = m_nLine;
    if (key == "safe-search" && (word == "on" || word == "off")) {
        policy.safeSearch.search = word == "on";
        return true;
    }
    if (key == "youtube" && (word == "strict" || word == "moderate" || word == "off")) {
        policy.safeSearch.youtube = word == "strict"     ? YouTubeLevel::Strict
                                    : word == "moderate" ? YouTubeLevel::Moderate
                                                         : YouTubeLevel::Off;
        return true;
    }
    error = std::string(key) + " is " +
            (key == "youtube" ? "strict, moderate or off" : "on or off") + ", not " +
            std::string(value);
    return false;
}

bool PolicyParser::Section(std::string_view header, size_t number, std::string &error)
{
    if (!EndPolicy(error))
        return false;
    const std::string_view inner = TrimLineBlanks(header.substr(1, header.size() - 2));
    const size_t blank = inner.find_first_of(" \t");
    const std::string_view name =
        blank == std::string_view::npos ? "" : TrimLineBlanks(inner.substr(blank));
    const bool directory = ZyPort::EqualsNoCase(inner.substr(0, blank), "directory");
    if ((!directory && !ZyPort::EqualsNoCase(inner.substr(0, blank), "policy")) || name.empty() ||
        name.find_first_of(" \t") != std::string_view::npos) {
        error = "a section is [policy NAME] or [directory NAME], with a name of one word";
        return false;
    }
    m_bInDirectory = directory;
    if (directory) {
        for (const DirectorySettings &earlier : m_out.directories) {
            if (ZyPort::EqualsNoCase(earlier.name, name)) {
                error = "directory " + std::string(name) + " is named twice (line " +
                        std::to_string(earlier.line) + ")";
                return false;
            }
        }
        DirectorySettings settings;
        settings.name = std::string(name);
        settings.line = number;
        m_out.directories.push_back(std::move(settings));
        return true;
    }
    for (const Policy &earlier : m_out.policies) {
        if (ZyPort::EqualsNoCase(earlier.name, name)) {
            error = "policy " + std::string(name) + " is named twice (line " +
                    std::to_string(earlier.line) + ")";
            return false;
        }
    }
    Policy policy;
    policy.name = std::string(name);
    policy.line = number;
    m_out.policies.push_back(std::move(policy));
    m_bUsers = m_bUsersFile = m_bSafeSearch = m_bYouTube = false;
    return true;
}

bool PolicyParser::DirectoryEntry(std::string_view key, std::string_view value, std::string &error)
{
    if (value.empty()) {
        error = std::string(key) + " has no value";
        return false;
    }
    return SetDirectoryKey(m_out.directories.back(), key, value, m_folder, error);
}

bool PolicyParser::Entry(std::string_view key, std::string_view value, std::string &error)
{
    if (m_bInDirectory)
        return DirectoryEntry(key, value, error);
    Policy &policy = m_out.policies.back();
    const auto once = [&](bool given) {
        if (given)
            error = std::string(key) + " is given twice in policy " + policy.name;
        return !given;
    };
    if (value.empty()) {
        error = std::string(key) + " has no value";
        return false;
    }
    if (key == "config") {
        if (!once(!policy.config.empty()))
            return false;
        policy.config = FromFolder(m_folder, value);
        return true;
    }
    if (key == "sources") {
        if (!once(policy.hasSources))
            return false;
        policy.hasSources = true;
        return EachItem(value, [&](std::string_view item) {
            AddressNetwork network;
            if (!ParseAddressNetwork(item, network, error))
                return false;
            policy.sources.push_back(network);
            return true;
        });
    }
    if (key == "users") {
        if (!once(m_bUsers))
            return false;
        m_bUsers = true;
        policy.hasUsers = true;
        std::vector<std::string> names;
        if (!ParseUserList(value, names, error)) {
            error = "users: " + error;
            return false;
        }
        for (const std::string &name : names)
            AddUser(policy, name);
        return true;
    }
    if (key == "users-file") {
        if (!once(m_bUsersFile))
            return false;
        m_bUsersFile = true;
        policy.hasUsers = true;
        const std::string path = FromFolder(m_folder, value);
        m_out.usedFiles.push_back(path);
        return ReadUsersFile(path, policy, error);
    }
    if (key == "time") {
        if (!once(policy.hasTime))
            return false;
        policy.hasTime = true;
        return ParseTimeWindows(value, policy.time, error);
    }
    if (key == "directory") {
        if (!once(!policy.directory.empty()))
            return false;
        policy.directory = std::string(value);
        return true;
    }
    if (key == "groups") {
        if (!once(policy.hasGroups))
            return false;
        policy.hasGroups = true;
        std::vector<std::string> names;
        if (!ParseGroupList(value, names, error)) {
            error = "groups: " + error;
            return false;
        }
        for (const std::string &name : names)
            policy.groups.push_back(IsDnName(name) ? NormalDn(name) : ZyPort::AsciiLowerCopy(name));
        return true;
    }
    if (key == "directory-found") {
        if (value != "yes" && value != "no") {
            error = "directory-found: yes or no";
            return false;
        }
        policy.directoryFound = value == "yes";
        return true;
    }
    if (key == "safe-search" || key == "youtube" || key == "rewrite")
        return RewriteEntry(policy, key, value, error);
    error = "unknown key " + std::string(key) +
            " (config, sources, users, users-file, time, directory, groups, directory-found, "
            "rewrite, safe-search, youtube)";
    return false;
}

bool PolicyParser::Line(std::string_view line, size_t number, std::string &error)
{
    line = TrimLineBlanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';')
        return true;
    if (line.front() == '[') {
        if (line.back() != ']') {
            error = "a section header ends with ']'";
            return false;
        }
        return Section(line, number, error);
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        error = "expected KEY = VALUE";
        return false;
    }
    if (m_out.policies.empty() && !m_bInDirectory) {
        error = "an entry before the first [policy NAME]";
        return false;
    }
    m_nLine = number;
    return Entry(TrimLineBlanks(line.substr(0, equals)), TrimLineBlanks(line.substr(equals + 1)),
                 error);
}

bool PolicyParser::EndPolicy(std::string &error)
{
    if (m_bInDirectory) {
        DirectorySettings &directory = m_out.directories.back();
        if (!FinishDirectory(directory, error))
            return false;
        if (!directory.bindPasswordFile.empty())
            m_out.usedFiles.push_back(directory.bindPasswordFile);
        return true;
    }
    if (!m_out.policies.empty() && m_out.policies.back().config.empty()) {
        error = "policy " + m_out.policies.back().name + " names no config";
        return false;
    }
    return true;
}

bool PolicyParser::Finish(std::string &error)
{
    if (!EndPolicy(error))
        return false;
    if (m_out.policies.empty()) {
        error = "no [policy NAME] section";
        return false;
    }
    for (Policy &policy : m_out.policies) {
        const std::string head =
            "policy " + policy.name + " (line " + std::to_string(policy.line) + "): ";
        if (policy.directory.empty()) {
            if (policy.NeedsDirectory()) {
                error = head + "groups and directory-found need a directory = NAME";
                return false;
            }
            continue;
        }
        size_t index = 0;
        while (index < m_out.directories.size() &&
               !ZyPort::EqualsNoCase(m_out.directories[index].name, policy.directory))
            ++index;
        if (index == m_out.directories.size()) {
            error = head + "no [directory " + policy.directory + "] section";
            return false;
        }
        if (!policy.NeedsDirectory()) {
            error = head + "a directory without groups or directory-found = yes asks nothing";
            return false;
        }
        policy.directoryIndex = index;
    }
    return true;
}

// The safe-search engines, read when a policy asks for them (first at
// `line`, which a data file that does not read is reported on).
bool LoadSafeSearch(PolicySet &set, size_t line, std::string &error)
{
    const bool asked = std::any_of(set.policies.begin(), set.policies.end(),
                                   [](const Policy &policy) { return policy.safeSearch.Any(); });
    if (!asked)
        return true;
    auto table = std::make_shared<SafeSearchTable>();
    const std::string &path = SafeSearchFile();
    set.usedFiles.push_back(path);
    if (!table->Load(path, error)) {
        error = "line " + std::to_string(line) + ": safe-search data " + error;
        return false;
    }
    set.safeSearch = std::move(table);
    return true;
}

} // namespace

bool ParsePolicyText(std::string_view text, const std::string &folder, PolicySet &out,
                     std::string &error)
{
    out = PolicySet();
    if (!text.empty() && text.back() != '\n') {
        // A cut file could still parse, naming fewer policies or a shorter name.
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        error = "line " + std::to_string(lines) +
                ": its last line has no line end; the file may have been cut short";
        return false;
    }
    PolicyParser parser(folder, out);
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        ++number;
        std::string what;
        if (!parser.Line(text.substr(0, end), number, what)) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    std::string what;
    if (!parser.Finish(what)) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    }
    return LoadSafeSearch(out, parser.SafeSearchLine(), error);
}

namespace {

LoadedPolicies ReadPolicies(const std::string &path, const std::string &folder, bool state)
{
    LoadedPolicies loaded;
    std::string text;
    std::string reason;
    const bool read = state ? ZyPort::ReadStateTextFile(path, kMaxPolicyFileBytes, text, reason)
                            : ZyPort::ReadTextFile(path, kMaxPolicyFileBytes, text, reason);
    if (!read) {
        loaded.error = path + ": cannot read: " + reason;
        return loaded;
    }
    std::string error;
    loaded.ok = ParsePolicyText(text, folder, loaded.set, error);
    if (!loaded.ok)
        loaded.error = path + ": " + error;
    loaded.text = std::move(text);
    return loaded;
}

} // namespace

LoadedPolicies LoadPolicyFile(const std::string &path)
{
    return ReadPolicies(path, FolderOf(path), false);
}

LoadedPolicies LoadPolicyCopy(const std::string &copy, const std::string &original)
{
    return ReadPolicies(copy, FolderOf(original), true);
}

uint64_t PolicyFilesStamp(const std::string &path, const PolicySet &set)
{
    uint64_t combined = 0;
    const auto add = [&combined](const std::string &file) {
        uint64_t stamp = 0;
        if (!ZyPort::FileStamp(file, stamp))
            stamp = 0;
        combined = combined * 1000003u ^ stamp;
    };
    add(path);
    for (const std::string &file : set.usedFiles)
        add(file);
    return combined;
}

bool LooksLikePolicyFile(std::string_view text)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = TrimLineBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        const auto section = [&line](std::string_view word) {
            return line.size() > word.size() + 1 && line.front() == '[' &&
                   ZyPort::EqualsNoCase(line.substr(1, word.size()), word) &&
                   (line[word.size() + 1] == ' ' || line[word.size() + 1] == '\t');
        };
        return section("policy") || section("directory");
    }
    return false;
}
