// A temporary folder with a copy of the debug library (from $ZYPE_BIN_DIR) and a
// ZyProxy.ini; its log files are written to the folder's "log" subfolder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ZyCommon/ZyComn_Storage.h"

class CLogFolder {
public:
    // withLibrary false: the folder has no debug library.
    explicit CLogFolder(bool withLibrary = true);
    ~CLogFolder();
    CLogFolder(const CLogFolder &) = delete;
    CLogFolder &operator=(const CLogFolder &) = delete;

    // Empty when the folder is ready, else what went wrong.
    const std::string &Error() const { return m_strError; }
    const std::filesystem::path &Path() const { return m_folder; }
    // The folder as text, ending with the separator.
    const std::string &Text() const { return m_strText; }
    // Key of kind 1 to Text() and "ZyProxy.ini".
    ZyCommon::Storage::Key MakeKey(uint32_t kind = 1) const;

    // One INI section: Enable, Level, LogFolder (default: the "log" subfolder),
    // LogPrefix "QEL_", the file name and LogExtension "log".
    std::string Section(const char *name, uint32_t level, const char *file = "Test",
                        uint32_t enable = 1, const std::string &logFolder = "") const;
    // Both sections alike.
    std::string BothSections(uint32_t level, const char *file = "Test", uint32_t enable = 1) const;
    void WriteIni(const std::string &content) const;

    std::filesystem::path LogFile(const char *file = "Test") const;
    // The file's content and its lines (split at CR LF, without them).
    std::string ReadLog(const char *file = "Test") const;
    std::vector<std::string> ReadLines(const char *file = "Test") const;

private:
    std::filesystem::path m_folder;
    std::string m_strText;
    std::string m_strError;
};
