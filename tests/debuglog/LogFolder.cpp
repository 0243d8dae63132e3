/*
 * Gives each debug log test a temporary folder of its own, with settings to start a log from and
 * helpers to read back what it wrote. The constructor makes the folder and copies the library into
 * it; it does not throw when these steps fail but leaves a text for Error(), which is to be
 * checked first. WriteIni stores what Section and BothSections compose, MakeKey points a log at
 * it, and LogFile builds the path the default settings lead to. The destructor removes the whole
 * folder, so a log using it should be closed by then.
 */
#include "LogFolder.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ZyPort/System.h"

namespace fs = std::filesystem;

namespace {

std::string WithSeparator(const fs::path &folder)
{
    std::string text = folder.string();
    if (text.empty() || text.back() != static_cast<char>(fs::path::preferred_separator)) {
        text.push_back(static_cast<char>(fs::path::preferred_separator));
    }
    return text;
}

} // namespace

CLogFolder::CLogFolder(bool withLibrary)
{
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one: process 4711 gets "zydebuglog_4711_0", then "zydebuglog_4711_1".
    static std::atomic<int> s_next{0};
    m_folder = fs::temp_directory_path() / ("zydebuglog_" + std::to_string(ZyPort::GetProcessId()) +
                                            "_" + std::to_string(s_next++));
    std::error_code error;
    // A folder left by an earlier process with the same id has to go first, since
    // create_directories returns false for an existing one and that counts as an error here.
    fs::remove_all(m_folder, error);
    if (!fs::create_directories(m_folder, error)) {
        m_strError = "cannot create " + m_folder.string();
        return;
    }
    m_strText = WithSeparator(m_folder);
    if (!withLibrary) {
        return;
    }
    const char *binDir = std::getenv("ZYPE_BIN_DIR");
    if (binDir == nullptr || *binDir == '\0') {
        m_strError = "ZYPE_BIN_DIR is not set";
        return;
    }
    fs::copy_file(fs::path(binDir) / "ZyQelDbg.dll", m_folder / "ZyQelDbg.dll", error);
    if (error) {
        m_strError = "cannot copy ZyQelDbg.dll: " + error.message();
    }
}

CLogFolder::~CLogFolder()
{
    std::error_code error;
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    fs::remove_all(m_folder, error);
}

ZyCommon::Storage::Key CLogFolder::MakeKey(uint32_t kind) const
{
    return ZyCommon::Storage::Key(kind, m_strText.c_str(), "ZyProxy.ini");
}

std::string CLogFolder::Section(const char *name, uint32_t level, const char *file, uint32_t enable,
                                const std::string &logFolder) const
{
    std::ostringstream section;
    section << "[" << name << "]\r\n"
            << "Enable=" << enable << "\r\n"
            << "Level=" << level << "\r\n"
            << "LogFolder=" << (logFolder.empty() ? WithSeparator(m_folder / "log") : logFolder)
            << "\r\n"
            << "LogPrefix=QEL_\r\n"
            << "LogFile=" << file << "\r\n"
            << "LogExtension=log\r\n";
    return section.str();
}

std::string CLogFolder::BothSections(uint32_t level, const char *file, uint32_t enable) const
{
    return Section("ServiceSession", level, file, enable) +
           Section("InteractiveSession", level, file, enable);
}

void CLogFolder::WriteIni(const std::string &content) const
{
    // Binary mode keeps the CR LF from Section unchanged on Windows. The temporary stream closes
    // at the end of the statement, so the content is in the file on return.
    std::ofstream(m_folder / "ZyProxy.ini", std::ios::binary | std::ios::trunc) << content;
}

fs::path CLogFolder::LogFile(const char *file) const
{
    // Must agree with LogFolder, LogPrefix and LogExtension in Section; a log folder passed in by
    // the caller is not considered.
    return m_folder / "log" / (std::string("QEL_") + file + ".log");
}

std::string CLogFolder::ReadLog(const char *file) const
{
    // A missing file is no error and reads as empty text.
    std::ifstream in(LogFile(file), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> CLogFolder::ReadLines(const char *file) const
{
    const std::string text = ReadLog(file);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // A last line without CR LF still counts: "a\r\nb" gives "a" and "b", while "a\r\n" gives
        // only "a".
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
