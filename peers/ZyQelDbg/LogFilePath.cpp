#include "LogFilePath.h"

#include <string>
#include <vector>

#include "ZyPort/AsciiCase.h"
#include "ZyPort/File.h"
#include "ZyPort/FileCopy.h"
#include "ZyPort/Module.h"

namespace ZyQelDbg {

namespace {

using ZyPort::AsciiLower;

bool IsTemporaryName(const std::string &component)
{
    return ZyPort::EqualsNoCase(component, "temp") || ZyPort::EqualsNoCase(component, "tmp");
}

bool IsWindowsStyle(const std::string &folder)
{
    return folder.size() >= 2 && AsciiLower(folder[0]) >= 'a' && AsciiLower(folder[0]) <= 'z' &&
           folder[1] == ':';
}

// "X:\a\b\" below the temporary folder, with both separators splitting components.
std::string UnderTemporaryFolder(const std::string &folder)
{
    std::vector<std::string> components;
    std::string current;
    for (size_t i = 2; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '\\' || folder[i] == '/') {
            if (!current.empty()) {
                components.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(folder[i]);
        }
    }
    size_t first = 0;
    if (!components.empty() && IsTemporaryName(components.front())) {
        first = 1;
    }
    // Not the shared folder itself, where any user could put a file of the
    // log's name first: the user's own folder in it.
    if (first == components.size()) {
        return PrivateTemporaryFolder();
    }
    std::string mapped = ZyPort::TemporaryFolderPath();
    for (size_t i = first; i < components.size(); ++i) {
        mapped += components[i] + "/";
    }
    return mapped;
}

} // namespace

std::string PrivateTemporaryFolder()
{
    return ZyPort::TemporaryFolderPath() + "zype-" + std::to_string(ZyPort::CurrentUserId()) + "/";
}

std::string MapLogFolder(const std::string &folder)
{
    if (folder.empty()) {
        return std::string();
    }
    const char separator = ZyPort::PathSeparator();
    if (separator == '/' && IsWindowsStyle(folder)) {
        return UnderTemporaryFolder(folder);
    }
    std::string mapped = folder;
    if (mapped.back() != separator && mapped.back() != '/') {
        mapped.push_back(separator);
    }
    return mapped;
}

std::string LogFilePath(const std::string &folder, const std::string &prefix,
                        const std::string &file, const std::string &extension)
{
    const std::string mapped = MapLogFolder(folder);
    if (mapped.empty()) {
        return std::string();
    }
    return mapped + prefix + file + "." + extension;
}

} // namespace ZyQelDbg
