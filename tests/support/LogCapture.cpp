/*
 * Sets up a private logging environment on disk and turns what the debug log writes there back
 * into structured lines. The constructor builds a temporary folder, puts the library and an INI
 * file into it and initialises the global debug log; the destructor undoes this in reverse.
 * Between the two, the queries read the log files again on each call, decode and parse them, and
 * drop the first m_nSkip lines. Nothing is cached, so a query sees what has reached the files by
 * then.
 */
#include "LogCapture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/ZyComn_Storage.h"

namespace fs = std::filesystem;

namespace {

constexpr char kIniName[] = "ZyProxy.ini";
constexpr char kDebugLibraryName[] = "ZyQelDbg.dll";

// Returns the path with one separator guaranteed at its end, so "/tmp/a" becomes "/tmp/a/" and a
// path that already ends in one is unchanged.
std::string FolderText(const fs::path &folder)
{
    std::string text = folder.string();
    if (text.empty() || text.back() != static_cast<char>(fs::path::preferred_separator)) {
        text.push_back(static_cast<char>(fs::path::preferred_separator));
    }
    return text;
}

// create_directory returns false both on an error and when the name is already taken, so either
// case leads to a new random name. After 100 failed attempts the empty path tells the constructor
// to give up.
fs::path MakeUniqueFolder()
{
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "zylog-" << std::hex << random() << random();
        fs::path candidate = base / name.str();
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return fs::path();
}

// Encodes one 16-bit unit in one to three bytes: 0x41 stays one byte, 0xE9 becomes C3 A9, and
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string &out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The debug library may write its files as UTF-16 or as bytes; tests compare bytes.
std::string DecodeLogFile(const std::string &raw)
{
    // The casts matter because char may be signed, and then a raw byte 0xFF would compare as -1
    // and not match.
    bool utf16 = raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
                 static_cast<unsigned char>(raw[1]) == 0xFE;
    size_t start = utf16 ? 2 : 0;
    // An ASCII first character in UTF-16LE has a zero high byte, which a byte text would not have
    // in second place. start stays 0 here, as there is no mark to skip.
    if (!utf16 && raw.size() >= 2 && raw[1] == '\0' && raw[0] != '\0') {
        utf16 = true; // UTF-16LE without a byte order mark
    }
    if (!utf16) {
        if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            return raw.substr(3);
        }
        return raw;
    }
    std::string text;
    // Joins two bytes, low one first; the bound i + 1 leaves out an odd last byte.
    for (size_t i = start; i + 1 < raw.size(); i += 2) {
        AppendUtf8(text, static_cast<unsigned char>(raw[i]) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(raw[i + 1])) << 8));
    }
    return text;
}

// "dd/mm/yyyy hh:mm:ss.mmm pppp:tttt TAG <logger> message - source(line)"
CLogCapture::Line ParseLine(std::string text)
{
    CLogCapture::Line line;
    line.strText = std::move(text);
    const std::string &t = line.strText;
    const size_t open = t.find(" <");
    // These bounds keep the fixed positions valid: t[2] and t[5] exist, and open - 3 cannot go
    // below zero when the tag is cut out. A line that fails a check is returned with strText
    // alone.
    if (open == std::string::npos || open < 4 || t.size() < 24 || t[2] != '/' || t[5] != '/') {
        return line;
    }
    const size_t close = t.find("> ", open + 2);
    const size_t dash = t.rfind(" - ");
    if (close == std::string::npos || dash == std::string::npos || dash < close + 1 ||
        t.back() != ')') {
        return line;
    }
    const size_t paren = t.rfind('(');
    if (paren == std::string::npos || paren < dash) {
        return line;
    }
    line.strTag = t.substr(open - 3, 3);
    line.strLogger = t.substr(open + 2, close - open - 2);
    line.strMessage = t.substr(close + 2, dash - close - 2);
    line.strSource = t.substr(dash + 3, paren - dash - 3);
    line.dwLine = static_cast<uint32_t>(std::strtoul(t.c_str() + paren + 1, nullptr, 10));
    return line;
}

} // namespace

// Each failed step stores its reason and returns with m_bReady still false, so the object exists
// but captures nothing. The destructor still removes the folder in that case.
CLogCapture::CLogCapture(const std::string &loggerName, uint32_t level)
{
    m_folder = MakeUniqueFolder();
    if (m_folder.empty()) {
        m_strError = "cannot create a temporary folder";
        return;
    }
    m_logFolder = m_folder / "log";
    std::error_code error;
    fs::create_directory(m_logFolder, error);

    const char *binDir = std::getenv("ZYPE_BIN_DIR");
    if (binDir == nullptr || *binDir == '\0') {
        m_strError = "ZYPE_BIN_DIR is not set";
        return;
    }
    fs::copy_file(fs::path(binDir) / kDebugLibraryName, m_folder / kDebugLibraryName, error);
    if (error) {
        m_strError = std::string("cannot copy ") + kDebugLibraryName + ": " + error.message();
        return;
    }

    // Both sections: whether the test runs in the service session is the system's matter.
    std::ofstream ini(m_folder / kIniName, std::ios::binary);
    for (const char *section : {"InteractiveSession", "ServiceSession"}) {
        ini << "[" << section << "]\r\n"
            << "Enable=1\r\n"
            << "Level=" << level << "\r\n"
            << "LogFolder=" << FolderText(m_logFolder) << "\r\n"
            << "LogPrefix=QEL_\r\n"
            << "LogFile=ZyTest\r\n"
            << "LogExtension=log\r\n";
    }
    // Closing flushes the buffer, so the test below also catches a late write error, and the INI
    // file is complete before Initialize is given its key.
    ini.close();
    if (!ini) {
        m_strError = "cannot write the INI file";
        return;
    }

    m_strFolderText = FolderText(m_folder);
    const ZyCommon::Storage::Key key(ZyCommon::Storage::kKindIniFile, m_strFolderText.c_str(),
                                     kIniName);
    m_bReady = ZyCommon::g_debugLog.Initialize(loggerName.c_str(), key, 0);
    if (!m_bReady) {
        m_strError = "the debug log did not initialise from " + m_strFolderText;
    }
}

// The log is shut down before its folder goes, since Windows refuses to delete files that are
// still in use. The error_code overload keeps a failed removal from throwing out of the
// destructor.
CLogCapture::~CLogCapture()
{
    if (m_bReady) {
        ZyCommon::g_debugLog.Uninitialize();
    }
    if (!m_folder.empty()) {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
}

// Lines come in order of file path and then of position in the file. Empty lines are dropped and
// so do not count towards m_nSkip.
std::vector<CLogCapture::Line> CLogCapture::ReadAllLines() const
{
    std::vector<Line> lines;
    std::error_code error;
    if (m_logFolder.empty() || !fs::exists(m_logFolder, error)) {
        return lines;
    }
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(m_logFolder, error)) {
        if (entry.is_regular_file(error)) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes the skip count refer to the same
    // lines on repeated reads.
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream raw;
        raw << in.rdbuf();
        const std::string text = DecodeLogFile(raw.str());
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // A last line without a line feed is taken too; start then passes the end of the text
            // and the loop stops.
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string lineText = text.substr(start, end - start);
            if (!lineText.empty() && lineText.back() == '\r') {
                lineText.pop_back();
            }
            if (!lineText.empty()) {
                lines.push_back(ParseLine(std::move(lineText)));
            }
            start = end + 1;
        }
    }
    return lines;
}

std::vector<CLogCapture::Line> CLogCapture::Lines() const
{
    std::vector<Line> lines = ReadAllLines();
    // The min keeps the erase range valid if fewer lines are found than were skipped.
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(m_nSkip, lines.size())));
    return lines;
}

std::vector<std::string> CLogCapture::Messages() const
{
    std::vector<std::string> messages;
    for (Line &line : Lines()) {
        messages.push_back(std::move(line.strMessage));
    }
    return messages;
}

// The source name must match exactly. Unparsed lines have an empty source, so an empty argument
// selects them and yields empty messages.
std::vector<std::string> CLogCapture::MessagesFrom(std::string_view source) const
{
    std::vector<std::string> messages;
    for (Line &line : Lines()) {
        if (line.strSource == source) {
            messages.push_back(std::move(line.strMessage));
        }
    }
    return messages;
}

size_t CLogCapture::Count(std::string_view message) const
{
    size_t count = 0;
    for (const Line &line : Lines()) {
        count += line.strMessage == message ? 1 : 0;
    }
    return count;
}

// An empty text is found in each message, so it counts all current lines, unparsed ones included.
size_t CLogCapture::CountContaining(std::string_view text) const
{
    size_t count = 0;
    for (const Line &line : Lines()) {
        count += line.strMessage.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Leaves the files alone and moves the starting point: after 5 lines, Clear() and 2 more, Lines()
// returns the last 2. This relies on new lines sorting after the old ones.
void CLogCapture::Clear() { m_nSkip = ReadAllLines().size(); }
