// One open log: its settings and the file its lines are appended to.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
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

    // Appends the line, converted to UTF-8; one line at a time. Fails with
    // the invalid-handle error once the log is closed.
    bool Write(const char16_t *line, uint32_t &error);
    // The settings given at the start, with "Enable" and "Level" as the INI file
    // beside this library says now (read again at most once a second). Takes
    // no lock: the converted record is kept ready, and what a reread changes
    // (switch, mask, time of reading) is replaced whole; a thread that finds
    // another one rereading goes on with the values in force.
    // whole: the entire record; otherwise only the switch, mask and time (the
    // rest of out holds what an earlier whole fill wrote).
    void GetConfig(DebugConfig &out, bool whole);
    // Whether out starts as this log's record does (owner, session flag,
    // logger name): a record filled whole for it before.
    bool HoldsBase(const DebugConfig &out) const;
    void SetConfig(const DebugConfig &in);
    // Closes the file; later calls fail (a call that already runs ends first).
    void Close();
    bool IsClosed() const { return m_bClosed.load(); }

    const std::string &GetFilePath() const { return m_strFilePath; }

private:
    CLogSession(const DebugConfigW &config, std::string filePath, std::FILE *file);
    void Refresh();
    // Under m_refreshLock: the new switch and mask, stamped with the time.
    void Replace(uint8_t enable, uint32_t level);

    // What GetConfig hands out; the three words below override its switch,
    // mask and time. They change together: a writer makes m_qwVersion odd,
    // stores them and makes it even again; a reader retries until it read
    // them under one even version.
    DebugConfig m_base;
    std::atomic<uint64_t> m_qwVersion{0};
    std::atomic<uint64_t> m_qwSwitch{0}; // enable << 32 | level
    std::atomic<uint64_t> m_aqwTime[2];  // the SYSTEMTIME's 16 bytes
    std::atomic<uint32_t> m_dwLastReadMs;
    std::atomic<bool> m_bClosed{false};
    std::mutex m_refreshLock; // one reread or replacement at a time
    std::mutex m_writeLock;   // guards m_pFile
    std::string m_strFilePath;
    std::FILE *m_pFile;
    std::string m_strIniPath;
};

} // namespace ZyQelDbg
