// One line per blocked request, in the format of squidGuard's redirector log,
// which sarg reads (its default redirector_log_format):
//
//   2026-12-25 08:10:00 [4242] Request(default/gambling/-) http://casino.example/ 10.0.0.7/- alice
//   GET REDIRECT
//
// time, process id, policy, category, URL, client address, user and method.
// Every line is written whole at once; after a rotation the helper reopens the
// file on SIGUSR2.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "RequestLine.h"
#include "VerdictWords.h"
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

class BlockedLog {
public:
    BlockedLog() = default;
    ~BlockedLog();
    BlockedLog(const BlockedLog &) = delete;
    BlockedLog &operator=(const BlockedLog &) = delete;

    // Opens the file for appending; false with the reason.
    bool Open(const std::string &path, std::string &error);
    // Closes and opens the file of that name again (after a rotation); the
    // old file keeps every line written before.
    void Reopen();
    void Write(const std::string &line);

private:
    std::mutex m_mutex;
    std::string m_path;
    std::FILE *m_file = nullptr;
};
