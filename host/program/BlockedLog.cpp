#include "BlockedLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "StderrLine.h"
#include "ZyPort/AsciiCase.h"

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

BlockedLog::~BlockedLog()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool BlockedLog::Open(const std::string &path, std::string &error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    m_file = std::fopen(path.c_str(), "a");
    if (m_file == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void BlockedLog::Reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_path.empty())
        return;
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = std::fopen(m_path.c_str(), "a");
    if (m_file == nullptr)
        SayToStderr("zype-host: cannot reopen " + m_path + ": " + std::strerror(errno));
}

void BlockedLog::Write(const std::string &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file == nullptr)
        return;
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
}
