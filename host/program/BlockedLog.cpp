#include "BlockedLog.h"

#include <cstdio>
#include <utility>

#include "StderrLine.h"
#include "ZyPort/AsciiCase.h"
#include "ZyPort/System.h"

namespace {

// The words of a text that the log's readers split at blanks and '/'.
std::string OneWord(std::string_view text, bool slashes)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte <= ' ' || byte == 0x7F || (slashes && c == '/') ? '_' : c;
    }
    return out.empty() ? std::string("-") : out;
}

} // namespace

std::string BlockedCategoryCode(const HostVerdict &verdict)
{
    const std::string_view code = RecordField(verdict.record.szCategoryCode);
    if (verdict.kind != HostVerdict::Kind::Judged || verdict.record.dwReason == ZYPE_REASON_LIST ||
        code == "ER")
        return std::string();
    return std::string(code);
}

std::string LabelWords(const std::string &text)
{
    std::string out;
    for (const char c : text)
        out += c == ' ' ? '_' : ZyPort::AsciiLower(c);
    return out;
}

RequestParties PartiesOf(const RequestLine &request)
{
    RequestParties parties;
    // "%>a/%>A" may arrive as one word: the address is what comes before '/'.
    if (!request.client.empty())
        parties.client = OneWord(request.client.substr(0, request.client.find('/')), true);
    if (!request.user.empty())
        parties.user = OneWord(request.user, true);
    if (!request.method.empty())
        parties.method = OneWord(request.method, true);
    return parties;
}

std::string BlockedCategoryWord(const std::string &name, const std::string &code,
                                const std::string &reason)
{
    if (!name.empty())
        return OneWord(name, true);
    if (!code.empty())
        return OneWord(code, true);
    return OneWord(reason, true);
}

std::string BlockedLogLine(const ZyPort::SystemTime &when, unsigned long pid,
                           const std::string &policy, const std::string &category,
                           std::string_view url, const RequestParties &parties)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(when.wYear),
                  unsigned(when.wMonth), unsigned(when.wDay), unsigned(when.wHour),
                  unsigned(when.wMinute), unsigned(when.wSecond));
    return std::string(stamp) + " [" + std::to_string(pid) + "] Request(" + OneWord(policy, true) +
           "/" + category + "/-) " + OneWord(url, false) + " " + parties.client + "/- " +
           parties.user + " " + parties.method + " REDIRECT\n";
}

unsigned long LogProcessId()
{
    static std::atomic<uint32_t> pid{0};
    static const bool watched = [] {
        ZyPort::OnForkChild([] { pid.store(ZyPort::GetProcessId(), std::memory_order_relaxed); });
        return true;
    }();
    (void)watched;
    uint32_t known = pid.load(std::memory_order_relaxed);
    if (known == 0) {
        known = ZyPort::GetProcessId();
        pid.store(known, std::memory_order_relaxed);
    }
    return known;
}

BlockedLog::BlockedLog(Say say, Clock clock)
    : m_say(say ? std::move(say) : Say(&SayToStderr)),
      m_clock(clock ? std::move(clock) : Clock(&ZyPort::CoarseSecond))
{}

BlockedLog::~BlockedLog() { Flush(); }

bool BlockedLog::Open(const std::string &path, std::string &error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strPath = path;
    m_nLastLook = m_clock();
    if (m_file.Open(path, m_strOpenProblem)) {
        m_strOpenProblem.clear();
        return true;
    }
    error = "cannot open " + path + ": " + m_strOpenProblem;
    return false;
}

void BlockedLog::Reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_strPath.empty())
        OpenLocked("reopen");
}

void BlockedLog::OpenLocked(const char *what)
{
    // The file open until now stays in use until another one opens: a
    // rotated file still takes the lines rather than losing them.
    std::string problem;
    ZyPort::AppendFile fresh;
    if (fresh.Open(m_strPath, problem)) {
        m_file.Swap(fresh);
        if (!m_strOpenProblem.empty())
            m_say("zype-host: the blocked log " + m_strPath + " is open again");
        // A cut left at the end of the file before (m_bCut) is still ended
        // by the next write: the file may be the same one.
        m_strOpenProblem.clear();
        return;
    }
    // Said once per problem; the lines it costs are said by the writes.
    if (problem != m_strOpenProblem)
        m_say("zype-host: cannot " + std::string(what) + " " + m_strPath + ": " + problem);
    m_strOpenProblem = problem;
}

void BlockedLog::Write(const std::string &line)
{
    m_strPending += line;
    ++m_nPendingLines;
    if (m_strPending.size() >= kFlushBytes)
        Flush();
}

void BlockedLog::Flush()
{
    if (m_nPendingLines == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    FlushLocked();
}

void BlockedLog::FlushLocked()
{
    const uint64_t now = m_clock();
    // A rotation renamed or removed the file: its name now names another
    // one, or none. Looked at once a second at most.
    if (!m_strPath.empty() && now != m_nLastLook) {
        m_nLastLook = now;
        if (!m_file.IsOpen() || !m_file.NamedBy(m_strPath))
            OpenLocked(m_file.IsOpen() ? "reopen" : "open");
    }
    const size_t lines = m_nPendingLines;
    m_nPendingLines = 0;
    if (!m_file.IsOpen()) {
        m_strPending.clear();
        LoseLocked(lines, m_strOpenProblem.empty() ? "not open" : m_strOpenProblem, now);
        return;
    }
    // After a cut that stayed, the first line starts on a line of its own.
    const std::string *batch = &m_strPending;
    if (m_bCut) {
        m_strBatch.assign(1, '\n');
        m_strBatch += m_strPending;
        batch = &m_strBatch;
    }
    size_t written = 0;
    std::string reason;
    const bool ok = m_file.Append(batch->data(), batch->size(), written, reason);
    if (ok) {
        m_bCut = false;
        m_strPending.clear();
        if (m_bFailing) {
            m_bFailing = false;
            m_say("zype-host: the blocked log " + m_strPath + " is written again; " +
                  std::to_string(m_nLostUnsaid) + " more lines were lost");
            m_nLostUnsaid = 0;
        }
        return;
    }
    size_t lost = lines;
    if (written > 0 && !m_file.UndoAppend(written)) {
        // The lines that went in whole stay; a cut one is ended by the next write.
        const size_t skip = m_bCut ? 1 : 0;
        size_t whole = 0;
        for (size_t i = skip; i < written; ++i)
            whole += (*batch)[i] == '\n' ? 1 : 0;
        lost = lines - whole;
        m_bCut = (*batch)[written - 1] != '\n';
    }
    m_strPending.clear();
    LoseLocked(lost, reason, now);
}

void BlockedLog::LoseLocked(size_t lines, const std::string &reason, uint64_t now)
{
    if (lines == 0)
        return;
    m_nLost.fetch_add(lines, std::memory_order_relaxed);
    m_nLostUnsaid += lines;
    if (m_bFailing && now - m_nLastSaid < kSayEverySeconds)
        return;
    m_say("zype-host: cannot write the blocked log " + m_strPath + ": " + reason + "; " +
          std::to_string(m_nLostUnsaid) + " lines lost (said at most once a minute)");
    m_bFailing = true;
    m_nLastSaid = now;
    m_nLostUnsaid = 0;
}
