// One open log: its settings and the file its lines are appended to.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "ZyPort/Sync.h"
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
    // beside this library says now (read again once in each second of the clock). Takes
    // no lock: the converted record is kept ready, and what a reread changes
    // (switch, mask, time of reading) is replaced whole; a thread that finds
    // another one rereading goes on with the values in force.
    //
    // GetConfigKnown writes only the switch, mask and time, into a record that
    // this log filled whole before and that still starts as its own (owner,
    // session flag, logger name); it returns false, writing nothing, for any
    // other record. GetConfigWhole fills the entire record and remembers it.
    bool GetConfigKnown(DebugConfig &out);
    void GetConfigWhole(DebugConfig &out);
    // Another log filled the record whole: it is not this log's any more.
    void Forget(const DebugConfig &record);
    void SetConfig(const DebugConfig &in);
    // Closes the file; later calls fail (a call that already runs ends first).
    void Close();
    bool IsClosed() const { return m_bClosed.load(std::memory_order_acquire); }
    // Given once, before the session is published.
    void SetHandle(uint64_t handle) { m_qwHandle = handle; }
    uint64_t Handle() const { return m_qwHandle; }
    // In a child process after fork, on the one thread there: what a thread
    // of the parent held at the fork holds nobody here. A line half-way
    // through its writing leaves the file to the parent (its lines fail here
    // from then on); a change of the settings half-way through no longer
    // holds the readers, and the settings are read again at the next call.
    void RenewInChild();

    const std::string &GetFilePath() const { return m_strFilePath; }

private:
    CLogSession(const DebugConfigW &config, std::string filePath, std::FILE *file);
    void Refresh();
    // Reads the INI file again unless another thread does, or did in this second.
    void Reread(uint64_t second);
    // Under m_refreshLock: the new switch and mask, stamped with the time.
    void Replace(uint8_t enable, uint32_t level);
    // The switch, mask and time under one version, after a reread when due.
    void WriteChanging(DebugConfig &out);
    static size_t KnownStart(const DebugConfig *record);
    bool IsKnown(const DebugConfig *record) const;
    void Remember(const DebugConfig *record);
    bool HoldsBase(const DebugConfig &out) const;

    // What the settings calls hand out; the three words below override its switch,
    // mask and time. They change together: a writer makes m_qwVersion odd,
    // stores them and makes it even again; a reader retries until it read
    // them under one even version.
    DebugConfig m_base;
    std::atomic<uint64_t> m_qwVersion{0};
    std::atomic<uint64_t> m_qwSwitch{0};  // enable << 32 | level
    std::atomic<uint64_t> m_aqwTime[2];   // the SYSTEMTIME's 16 bytes
    std::atomic<uint64_t> m_qwReadSecond; // of the clock, when the INI file was last read
    // Records this log filled whole, by their address: a caller keeps its
    // record from call to call, and each of its threads may have one.
    static constexpr size_t kKnownRecords = 128;
    std::atomic<const DebugConfig *> m_aKnown[kKnownRecords]{};
    uint64_t m_qwHandle = 0;
    std::atomic<bool> m_bClosed{false};
    ZyPort::RecursiveLock m_refreshLock; // one reread or replacement at a time
    ZyPort::RecursiveLock m_writeLock;   // guards m_pFile
    std::string m_strFilePath;
    std::FILE *m_pFile;
    std::string m_strIniPath;
};

} // namespace ZyQelDbg
