// One open log: its settings and the file its lines are appended to.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ZyPort/Compiler.h"
#include "ZyPort/Sync.h"
#include "ZyPort/System.h"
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
    ZY_ALWAYS_INLINE bool GetConfigKnown(DebugConfig &out);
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
    // The places after the record's start.
    bool IsKnownFurther(const DebugConfig *record, size_t start) const;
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

// The settings call's common way, inlined into the export.

namespace Detail {

inline uint64_t Word(const char *bytes)
{
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace Detail

ZY_ALWAYS_INLINE size_t CLogSession::KnownStart(const DebugConfig *record)
{
    static_assert(kKnownRecords == 128, "seven bits of the address's hash");
    const uint64_t address = reinterpret_cast<uintptr_t>(record);
    return static_cast<size_t>(((address >> 4) * 0x9E3779B97F4A7C15ull) >> 57);
}

// Open addressing: a record sits at the first free place from its start on, so
// records whose addresses meet at one place do not push each other out.
ZY_ALWAYS_INLINE bool CLogSession::IsKnown(const DebugConfig *record) const
{
    // Most records sit at their start.
    const size_t start = KnownStart(record);
    const DebugConfig *const first = m_aKnown[start].load(std::memory_order_relaxed);
    if (first == record) [[likely]] {
        return true;
    }
    return first != nullptr && IsKnownFurther(record, start);
}

ZY_ALWAYS_INLINE bool CLogSession::HoldsBase(const DebugConfig &out) const
{
    static_assert(sizeof out.szLoggerName == 4 * sizeof(uint64_t));
    const char *name = out.szLoggerName;
    const char *own = m_base.szLoggerName;
    return out.dwLogOwner == m_base.dwLogOwner && out.bServiceSession == m_base.bServiceSession &&
           ((Detail::Word(name) ^ Detail::Word(own)) |
            (Detail::Word(name + 8) ^ Detail::Word(own + 8)) |
            (Detail::Word(name + 16) ^ Detail::Word(own + 16)) |
            (Detail::Word(name + 24) ^ Detail::Word(own + 24))) == 0;
}

ZY_ALWAYS_INLINE void CLogSession::Refresh()
{
    // Once in each second of the clock: most calls cost one read of it.
    const uint64_t second = ZyPort::CoarseSecond();
    if (second != m_qwReadSecond.load(std::memory_order_relaxed) && !m_strIniPath.empty()) {
        Reread(second);
    }
}

ZY_ALWAYS_INLINE void CLogSession::WriteChanging(DebugConfig &out)
{
    Refresh();
    uint64_t switchWord = 0;
    uint64_t time[2];
    for (;;) {
        const uint64_t before = m_qwVersion.load();
        if ((before & 1) != 0) {
            // A writer is half-way: let it run (on a busy machine it may wait
            // for a processor that the readers would keep).
            std::this_thread::yield();
            continue;
        }
        switchWord = m_qwSwitch.load();
        time[0] = m_aqwTime[0].load();
        time[1] = m_aqwTime[1].load();
        if (m_qwVersion.load() == before) {
            break;
        }
    }
    out.bEnable = static_cast<uint8_t>(switchWord >> 32);
    out.dwLevel = static_cast<uint32_t>(switchWord);
    std::memcpy(&out.stTime, time, sizeof time);
}

ZY_ALWAYS_INLINE bool CLogSession::GetConfigKnown(DebugConfig &out)
{
    if (!IsKnown(&out) || !HoldsBase(out)) {
        return false;
    }
    WriteChanging(out);
    return true;
}

} // namespace ZyQelDbg
