// Log capture for tests: a temporary folder with a copy of the debug library
// (ZyQelDbg.dll from $ZYPE_BIN_DIR) and a ZyProxy.ini that switches logging on;
// initialises the process's debug log (ZyCommon::g_debugLog) from it and reads
// the written lines back.
//
// The debug log is one object per process: keep one CLogCapture at a time. A
// test program that uses it must have the debug library built beside it
// (depend on the ZyQelDbg target).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class CLogCapture {
public:
    // One written line, split into its parts; a line that does not have the
    // layout of a log line (a row of a memory dump) has only strText.
    struct Line {
        std::string strText;    // the whole line without CR LF
        std::string strTag;     // ".w.", "@@@", "!!!" or "???"
        std::string strLogger;  // between < and >
        std::string strMessage; // the formatted message
        std::string strSource;  // source name before "(line)"
        uint32_t dwLine = 0;
    };

    // level: the INI's Level mask (273: entry, information and errors).
    explicit CLogCapture(const std::string &loggerName = "ZypeURLf", uint32_t level = 273);
    ~CLogCapture(); // closes the debug log and removes the folder
    CLogCapture(const CLogCapture &) = delete;
    CLogCapture &operator=(const CLogCapture &) = delete;

    // Whether the debug log was initialised; else Error() says why.
    bool IsReady() const { return m_bReady; }
    const std::string &Error() const { return m_strError; }
    const std::filesystem::path &Folder() const { return m_folder; }

    // Lines written since construction or the last Clear(), in order.
    std::vector<Line> Lines() const;
    // Their messages only (optionally only those of one source name).
    std::vector<std::string> Messages() const;
    std::vector<std::string> MessagesFrom(std::string_view source) const;
    // Number of lines whose message equals the text exactly.
    size_t Count(std::string_view message) const;
    bool Contains(std::string_view message) const { return Count(message) != 0; }
    // Number of lines whose message contains the text.
    size_t CountContaining(std::string_view text) const;
    // Forgets the lines written so far.
    void Clear();

private:
    std::vector<Line> ReadAllLines() const;

    std::filesystem::path m_folder;
    std::filesystem::path m_logFolder;
    std::string m_strFolderText; // kept alive for the storage key
    std::string m_strError;
    size_t m_nSkip = 0;
    bool m_bReady = false;
};
