// Private-profile (INI file) access with the Windows rules, on plain files.
//
// Reads parse the whole file each time (the files are small settings files).
// A write rewrites the file through a temporary file in the same folder and a
// rename, so that a reader never sees half a file. One process-wide lock keeps
// the read-modify-write of concurrent writers apart.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ErrnoMap.h"
#include "ZyPort/AsciiCase.h"
#include "ZyPort/Types.h"
#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

std::mutex g_fileLock;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// One line of the file as it was read: its text and its line end ("", "\n" or "\r\n").
struct Line {
    std::string text;
    std::string end;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed (quotes still on)
};

ParsedLine Parse(std::string_view text)
{
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    text = Trim(text);
    ParsedLine parsed;
    if (text.empty() || text.front() == ';') {
        return parsed;
    }
    if (text.front() == '[') {
        // "[name]"; a line without the closing bracket still names a section.
        std::string_view name = text.substr(1);
        const size_t close = name.rfind(']');
        if (close != std::string_view::npos) {
            name = name.substr(0, close);
        }
        parsed.kind = LineKind::Section;
        parsed.name = Trim(name);
        return parsed;
    }
    parsed.kind = LineKind::Key;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        parsed.name = text; // a key without a value
    } else {
        parsed.name = Trim(text.substr(0, equals));
        parsed.value = Trim(text.substr(equals + 1));
    }
    return parsed;
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::vector<Line> SplitLines(const std::string &content)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < content.size()) {
        const size_t newline = content.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back({content.substr(start), ""});
            break;
        }
        size_t textEnd = newline;
        if (textEnd > start && content[textEnd - 1] == '\r') {
            --textEnd;
        }
        lines.push_back({content.substr(start, textEnd - start),
                         content.substr(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    return lines;
}

// Settings files are small: anything past the first megabyte is not read.
constexpr size_t kMaxFileBytes = 1u << 20;

// Reads the file, at most its first kMaxFileBytes bytes. A missing file reads
// as empty; other failures give false. Only a regular file is read: the open
// never waits (a FIFO or a device in its place is refused, not waited for).
bool ReadWholeFile(const char *path, std::string &content, uint32_t &error)
{
    content.clear();
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            error = kErrSuccess;
            return true;
        }
        error = Posix::LastErrnoError();
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = kErrAccessDenied;
        return false;
    }
    char chunk[4096];
    while (content.size() < kMaxFileBytes) {
        const size_t want = std::min(sizeof chunk, kMaxFileBytes - content.size());
        const ssize_t got = read(fd, chunk, want);
        if (got > 0) {
            content.append(chunk, static_cast<size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error = Posix::LastErrnoError();
            close(fd);
            return false;
        }
    }
    close(fd);
    error = kErrSuccess;
    return true;
}

// Where a section sits in the lines: its header and the end of its body.
struct SectionRange {
    size_t header;
    size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<Line> &lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = Parse(lines[i].text);
        if (parsed.kind != LineKind::Section || !EqualsNoCase(parsed.name, section)) {
            continue;
        }
        size_t end = i + 1;
        while (end < lines.size() && Parse(lines[end].text).kind != LineKind::Section) {
            ++end;
        }
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<Line> &lines, const SectionRange &range,
                              std::string_view key)
{
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const ParsedLine parsed = Parse(lines[i].text);
        if (parsed.kind == LineKind::Key && EqualsNoCase(parsed.name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

// The value of section/key in the file at path (quotes removed); nothing when the
// file, the section or the key is missing or the file cannot be read.
std::optional<std::string> LookUp(const char *section, const char *key, const char *path)
{
    if (section == nullptr || key == nullptr || path == nullptr || *path == '\0') {
        return std::nullopt;
    }
    std::string content;
    uint32_t error = kErrSuccess;
    {
        std::lock_guard<std::mutex> guard(g_fileLock);
        if (!ReadWholeFile(path, content, error)) {
            return std::nullopt;
        }
    }
    const std::vector<Line> lines = SplitLines(content);
    const auto range = FindSection(lines, Trim(section));
    if (!range) {
        return std::nullopt;
    }
    const auto index = FindKey(lines, *range, Trim(key));
    if (!index) {
        return std::nullopt;
    }
    return std::string(Unquote(Parse(lines[*index].text).value));
}

// Writes content to path atomically: a temporary file beside it, then a rename.
bool ReplaceFile(const std::string &path, const std::string &content, uint32_t &error)
{
    // Write through a symbolic link to the file it names.
    std::string target = path;
    if (char *resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        free(resolved);
    }
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;

    std::string temp = target + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0) {
        error = Posix::LastErrnoError();
        return false;
    }
    bool ok = !exists || fchmod(fd, existing.st_mode & 07777) == 0;
    for (size_t written = 0; ok && written < content.size();) {
        const ssize_t put = write(fd, content.data() + written, content.size() - written);
        if (put > 0) {
            written += static_cast<size_t>(put);
        } else if (put < 0 && errno != EINTR) {
            ok = false;
        }
    }
    ok = ok && fsync(fd) == 0;
    if (!ok) {
        error = Posix::LastErrnoError();
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Posix::LastErrnoError();
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = Posix::LastErrnoError();
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    error = kErrSuccess;
    return true;
}

std::string JoinLines(const std::vector<Line> &lines)
{
    std::string content;
    for (const Line &line : lines) {
        content += line.text;
        content += line.end;
    }
    return content;
}

// Applies one write to the lines: set a key, delete a key (value null) or delete
// a section (key null). Returns whether anything changed.
bool Apply(std::vector<Line> &lines, std::string_view section, const char *key, const char *value,
           const std::string &newline)
{
    const auto range = FindSection(lines, section);
    if (key == nullptr) {
        if (!range) {
            return false;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                    lines.begin() + static_cast<std::ptrdiff_t>(range->end));
        return true;
    }
    const std::string_view keyName = Trim(key);
    const auto index = range ? FindKey(lines, *range, keyName) : std::nullopt;
    if (value == nullptr) {
        if (!index) {
            return false;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
        return true;
    }
    if (index) {
        // Keep the key as the file spells it.
        const std::string spelled(Parse(lines[*index].text).name);
        lines[*index].text = spelled + "=" + value;
        return true;
    }
    // The line before an appended one must end. A last line that ends in a
    // lone CR gets CR LF, so that its CR stays part of its text ("\r" + "\n"
    // would become its line end and change what the line says).
    const auto terminateBefore = [&lines, &newline](size_t position) {
        if (position > 0 && lines[position - 1].end.empty()) {
            const std::string &text = lines[position - 1].text;
            lines[position - 1].end = !text.empty() && text.back() == '\r' ? "\r\n" : newline;
        }
    };
    const Line keyLine{std::string(keyName) + "=" + value, newline};
    if (range) {
        // After the section's last non-empty line.
        size_t position = range->end;
        while (position > range->header + 1 && Trim(lines[position - 1].text).empty()) {
            --position;
        }
        terminateBefore(position);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), keyLine);
        return true;
    }
    terminateBefore(lines.size());
    if (!lines.empty() && !Trim(lines.back().text).empty()) {
        lines.push_back({"", newline});
    }
    lines.push_back({"[" + std::string(section) + "]", newline});
    lines.push_back(keyLine);
    return true;
}

} // namespace

uint32_t Backend::IniReadInt(const char *section, const char *key, int32_t defaultValue,
                             const char *path)
{
    const auto value = LookUp(section, key, path);
    if (!value) {
        return static_cast<uint32_t>(defaultValue);
    }
    std::string_view text = Trim(*value);
    // An empty value reads like a missing key, as the Windows reader does.
    if (text.empty()) {
        return static_cast<uint32_t>(defaultValue);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        result = result * 10u + static_cast<uint32_t>(c - '0');
    }
    return negative ? 0u - result : result;
}

uint32_t Backend::IniReadString(const char *section, const char *key, const char *defaultValue,
                                char *buffer, uint32_t size, const char *path)
{
    if (auto value = LookUp(section, key, path))
        return Internal::CopyToBuffer(*value, buffer, size);
    return Internal::CopyIniDefault(defaultValue, buffer, size);
}

// Every write already reached the file.
void Backend::IniFlush(const char *) {}

bool Backend::IniWriteValue(const char *section, const char *key, const char *value,
                            const char *path, uint32_t &code)
{
    try {
        std::lock_guard<std::mutex> guard(g_fileLock);
        std::string content;
        uint32_t status = kErrSuccess;
        if (!ReadWholeFile(path, content, status)) {
            code = status;
            return false;
        }
        std::vector<Line> lines = SplitLines(content);
        const std::string newline = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        if (!Apply(lines, Trim(section), key, value, newline)) {
            code = kErrSuccess;
            return true;
        }
        if (!ReplaceFile(path, JoinLines(lines), status)) {
            code = status;
            return false;
        }
    } catch (const std::bad_alloc &) {
        code = kErrNotEnoughMemory;
        return false;
    }
    code = kErrSuccess;
    return true;
}

} // namespace ZyPort
