/*
 * Rewrites the control bytes of a text as visible codes, so that a value containing line breaks
 * stays on one line of the log; text without such bytes is used in place, without a copy.
 */
#include "ZyCommon/LogSafeText.h"

namespace ZyCommon {

namespace {

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F; }

} // namespace

std::string EscapeForLog(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            // A line feed, byte 0x0A, becomes the four characters \x0a. Backslashes already in the
            // text are not doubled.
            const char escaped[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0x0F]};
            out.append(escaped, sizeof escaped);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// While nothing needs escaping, this keeps the caller's pointer, so that text must outlive the
// object. Null stays null.
LogSafeText::LogSafeText(const char *text) : m_pszText(text)
{
    if (text == nullptr)
        return;
    for (const char *p = text; *p != '\0'; ++p) {
        if (NeedsEscape(static_cast<unsigned char>(*p))) {
            m_strEscaped = EscapeForLog(text);
            m_pszText = m_strEscaped.c_str();
            return;
        }
    }
}

} // namespace ZyCommon
