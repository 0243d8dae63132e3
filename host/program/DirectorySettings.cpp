#include "DirectorySettings.h"

#include <charconv>
#include <filesystem>

#include "DirectoryNames.h"
#include "ZyPort/FileText.h"

namespace {

bool YesNo(std::string_view key, std::string_view value, bool &out, std::string &error)
{
    if (value == "yes" || value == "no") {
        out = value == "yes";
        return true;
    }
    error = std::string(key) + ": yes or no";
    return false;
}

bool Seconds(std::string_view key, std::string_view value, uint32_t low, uint32_t &out,
             std::string &error)
{
    uint32_t number = 0;
    const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (problem != std::errc() || end != value.data() + value.size() || number < low ||
        number > 86400u * 7) {
        error = std::string(key) + ": a whole number from " + std::to_string(low) + " to 604800";
        return false;
    }
    out = number;
    return true;
}

} // namespace

bool SetDirectoryKey(DirectorySettings &d, std::string_view key, std::string_view value,
                     const std::string &folder, std::string &error)
{
    const auto text = [&](std::string &out) {
        out = std::string(value);
        return true;
    };
    if (key == "uri") {
        if (value.rfind("ldap://", 0) != 0 && value.rfind("ldaps://", 0) != 0) {
            error = "uri: ldap://HOST[:PORT] or ldaps://HOST[:PORT]";
            return false;
        }
        return text(d.uri);
    }
    if (key == "start-tls")
        return YesNo(key, value, d.startTls, error);
    if (key == "ca-file")
        return text(d.caFile);
    if (key == "base")
        return text(d.base);
    if (key == "bind-dn")
        return text(d.bindDn);
    if (key == "bind-password-file") {
        const std::filesystem::path given{std::string(value)};
        d.bindPasswordFile = given.is_absolute() || folder.empty()
                                 ? given.string()
                                 : (std::filesystem::path(folder) / given).string();
        return true;
    }
    if (key == "user-filter")
        return ValidUserFilter(value, error) && text(d.userFilter);
    if (key == "user-scope") {
        if (value != "sub" && value != "one" && value != "base") {
            error = "user-scope: sub, one or base";
            return false;
        }
        return text(d.userScope);
    }
    if (key == "group-base")
        return text(d.groupBase);
    if (key == "group-search")
        return YesNo(key, value, d.groupSearch, error);
    if (key == "nested")
        return YesNo(key, value, d.nested, error);
    if (key == "cache-seconds")
        return Seconds(key, value, 0, d.cacheSeconds, error);
    if (key == "miss-seconds")
        return Seconds(key, value, 0, d.missSeconds, error);
    if (key == "timeout-seconds")
        return Seconds(key, value, 1, d.timeoutSeconds, error);
    if (key == "retry-seconds")
        return Seconds(key, value, 0, d.retrySeconds, error);
    if (key == "cache-entries")
        return Seconds(key, value, 1, d.cacheEntries, error);
    error = "unknown key " + std::string(key) +
            " in a directory (uri, start-tls, ca-file, base, bind-dn, bind-password-file, "
            "user-filter, user-scope, group-base, group-search, nested, cache-seconds, "
            "miss-seconds, cache-entries, timeout-seconds, retry-seconds)";
    return false;
}

bool FinishDirectory(DirectorySettings &d, std::string &error)
{
    const std::string head = "directory " + d.name + ": ";
    if (!DirectoriesSupported()) {
        error = head + "directories are not supported on Windows builds";
        return false;
    }
    if (d.uri.empty() || d.base.empty()) {
        error = head + "names no " + (d.uri.empty() ? "uri" : "base");
        return false;
    }
    if (d.uri.rfind("ldaps://", 0) == 0 && d.startTls) {
        error = head + "start-tls is for ldap://; ldaps:// is TLS from the start";
        return false;
    }
    if (d.bindPasswordFile.empty() != d.bindDn.empty()) {
        error = head + "bind-dn and bind-password-file go together";
        return false;
    }
    if (d.bindPasswordFile.empty())
        return true;
    std::string reason;
    if (!ZyPort::ReadSecretTextFile(d.bindPasswordFile, 4096, d.bindPassword, reason)) {
        error = head + "bind-password-file " + d.bindPasswordFile + ": " + reason;
        return false;
    }
    // One line: its end is no part of the password.
    while (!d.bindPassword.empty() &&
           (d.bindPassword.back() == '\n' || d.bindPassword.back() == '\r'))
        d.bindPassword.pop_back();
    return true;
}
