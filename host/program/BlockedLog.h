// One line per blocked request, in the format of squidGuard's redirector log,
// which sarg reads (its default redirector_log_format):
//
//   2026-12-25 08:10:00 [4242] Request(default/gambling/-) http://casino.example/ 10.0.0.7/- alice
//   GET REDIRECT
//
// time, process id, policy, category, URL, client address, user and method.
//
// Lines are gathered and written in one call when the helper is about to wait
// for its next request (Flush), so a line is in the file before the helper
// waits, and a burst of blocks costs one write. Only whole lines reach the
// file: an append cut short (a full disk, a size limit) is taken back, and
// where it cannot be (another helper wrote after it, or Windows) the next
// write starts on a new line, so no line is ever glued to a cut one. Lines
// that cannot be written are counted as lost and said on standard error
// (Squid's cache.log) at most once a minute; the log comes back by itself
// once writes succeed again. A rotation needs no signal: at most once a
// second, before it writes, the log looks whether its path still names the
// open file, and opens the path again when it does not (SIGUSR2 still asks
// for that at once). A file that cannot be opened is tried again the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "RequestLine.h"
#include "VerdictWords.h"
#include "ZyPort/AppendFile.h"
#include "ZyPort/Types.h"

// Who asked for a request, as its request line names them (RequestLine.h);
// "-" where the line names nobody.
struct RequestParties {
    std::string client = "-";
    std::string user = "-";
    std::string method = "-";
};

// The parties of a parsed request line, each one word for the log.
RequestParties PartiesOf(const RequestLine &request);

// The category code that decided a block; empty for a list or default-block
// decision and a failed rating (their code is no category: "UD", "ER").
std::string BlockedCategoryCode(const HostVerdict &verdict);

// The words of a label value: lower case, blanks as '_' ("default block"
// reads "default_block").
std::string LabelWords(const std::string &text);

// The category word of a block: the category's name (blanks and '/' as '_'),
// else its code, else the reason ("blacklist", "default_block").
std::string BlockedCategoryWord(const std::string &name, const std::string &code,
                                const std::string &reason);

// The line for one block at a local time, with its newline.
std::string BlockedLogLine(const ZyPort::SystemTime &when, unsigned long pid,
                           const std::string &policy, const std::string &category,
                           std::string_view url, const RequestParties &parties);

// The process id for log lines, read once and again in a forked child: no
// system call per line.
unsigned long LogProcessId();

class BlockedLog {
public:
    using Say = std::function<void(const std::string &)>;
    // A second count for the checks due once a second or once a minute.
    using Clock = std::function<uint64_t()>;

    // say: where problems are said (standard error by default).
    explicit BlockedLog(Say say = Say(), Clock clock = Clock());
    ~BlockedLog();
    BlockedLog(const BlockedLog &) = delete;
    BlockedLog &operator=(const BlockedLog &) = delete;

    // Opens the file for appending; false with the reason when it cannot be
    // opened now. The log keeps its path all the same and opens it when it
    // can (at most once a second, when there are lines to write).
    bool Open(const std::string &path, std::string &error);
    // Opens the file of that name again at once (SIGUSR2); the old file
    // keeps every line written before.
    void Reopen();
    // Gathers one whole line (ended by its newline); written by Flush, or at
    // once when much is gathered.
    void Write(const std::string &line);
    // Writes what is gathered, in one call.
    void Flush();
    bool Pending() const { return m_nPendingLines != 0; }
    // Lines that could not be written since the start.
    uint64_t Lost() const { return m_nLost.load(std::memory_order_relaxed); }

    static constexpr size_t kFlushBytes = 64 * 1024;
    static constexpr uint64_t kSayEverySeconds = 60;

private:
    void OpenLocked(const char *what);
    void FlushLocked();
    void LoseLocked(size_t lines, const std::string &reason, uint64_t now);

    Say m_say;
    Clock m_clock;
    std::mutex m_mutex;
    std::string m_strPath;
    ZyPort::AppendFile m_file;
    std::string m_strOpenProblem; // why the file is not open, as last said
    std::string m_strPending;     // whole lines not yet written
    size_t m_nPendingLines = 0;
    std::string m_strBatch;     // what one append writes: a newline after a cut, then the lines
    bool m_bCut = false;        // the file ends with a cut append that could not be taken back
    uint64_t m_nLastLook = 0;   // the second of the last look at the path
    bool m_bFailing = false;    // the last write failed
    uint64_t m_nLastSaid = 0;   // when a failure was last said
    uint64_t m_nLostUnsaid = 0; // lines lost since then
    std::atomic<uint64_t> m_nLost{0};
};
