// Text from outside (URLs, user agents, names the host or a peer hands over)
// as it may go into a log line: bytes below 0x20 and 0x7F are written as
// "\xNN" (two lower-case hexadecimal digits), so that such a text can neither
// end a line nor forge one. A text without such bytes is used as it is,
// without a copy.
#pragma once

#include <string>
#include <string_view>

namespace ZyCommon {

class LogSafeText {
public:
    // text may be null (it then stays null); it must outlive the object.
    explicit LogSafeText(const char *text);
    explicit LogSafeText(const std::string &text) : LogSafeText(text.c_str()) {}
    LogSafeText(const LogSafeText &) = delete;
    LogSafeText &operator=(const LogSafeText &) = delete;

    // For "%s": valid while the object lives.
    const char *c_str() const { return m_pszText; }

private:
    const char *m_pszText;
    std::string m_strEscaped;
};

// The escaped form of a text (for tests and for texts built anyway).
std::string EscapeForLog(std::string_view text);

} // namespace ZyCommon
