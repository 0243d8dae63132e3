// One open log: its settings and the file its lines are appended to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "ZyQelDbg.h"

namespace ZyQelDbg {

class CLogSession {
public:
    // Creates the folders and opens (creates) the file for appending. Null with
    // the system error when either fails.
    static std::unique_ptr<CLogSession> Open(const DebugConfigW &config, uint32_t &error);
    ~CLogSession();
    CLogSession(const CLogSession &) = delete;
    CLogSession &operator=(const CLogSession &) = delete;

    // Appends the line, converted to UTF-8.
    bool Write(const char16_t *line, uint32_t &error);
    // The settings given at the start, with "Enable" and "Level" as the INI file
    // beside this library says now (read again at most once a second).
    void GetConfig(DebugConfig &out);
    void SetConfig(const DebugConfig &in);

    const std::string &GetFilePath() const { return m_strFilePath; }

private:
    CLogSession(const DebugConfigW &config, std::string filePath, std::FILE *file);
    void Refresh();

    DebugConfigW m_config;
    std::string m_strFilePath;
    std::FILE *m_pFile;
    std::string m_strIniPath;
    uint32_t m_dwLastReadMs;
};

} // namespace ZyQelDbg
