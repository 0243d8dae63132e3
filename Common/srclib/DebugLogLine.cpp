// Layout of the debug log's lines.
#include "ZyCommon/DebugLogLine.h"

#include <cstdio>

#include "ZyCommon/WideFormat.h"
#include "ZyCommon/ZyComn_String.h"
#include "ZyPort/Module.h"
#include "ZyPort/Text.h"

namespace ZyCommon::LogLine {

namespace {
constexpr char kNullFormatMessage[] = "(debug log error) NULL _lpctszFormat";
constexpr char kFormatErrorMessage[] = "(debug log error)";
// Taken from the last entry, so kMessageBufferSizes must keep its largest size last. Message and
// MessageW both use it as their upper limit.
constexpr size_t kLargestMessage = kMessageBufferSizes[std::size(kMessageBufferSizes) - 1];
} // namespace

const char *LevelTag(uint32_t level)
{
    switch (level) {
    case 1:
        return ".w.";
    case 16:
        return "@@@";
    case 256:
        return "!!!";
    default:
        return "???";
    }
}

// The date is written day first, then month and year. The ids are in hex, zero-padded to at least
// four digits, so process 0x1A and thread 0x2B appear as "001a:002b"; longer ids widen the column
// instead of being cut.
std::string Head(const ZyPort::SystemTime &time, uint32_t processId, uint32_t threadId,
                 uint32_t level, const std::string &loggerName)
{
    std::string stamp;
    String::Format(stamp, "%02d/%02d/%04d %02d:%02d:%02d.%03d", time.wDay, time.wMonth, time.wYear,
                   time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    std::string who;
    String::Format(who, " %04x:%04x %3s <%s> ", processId, threadId, LevelTag(level),
                   loggerName.c_str());
    return stamp + who;
}

std::string Tail(const char *sourcePath, uint32_t line)
{
    // A null path and a null result of the search both end up as an empty name, so %s never gets a
    // null pointer and the line still ends in " - (12)" and a line break.
    const char *name = sourcePath != nullptr ? ZyPort::FindFileName(sourcePath) : "";
    std::string tail;
    String::Format(tail, " - %s(%lu)\r\n", name != nullptr ? name : "",
                   static_cast<unsigned long>(line));
    return tail;
}

std::u16string TailW(const char16_t *sourcePath, uint32_t line)
{
    const char16_t *name = sourcePath != nullptr ? ZyPort::FindFileNameW(sourcePath) : u"";
    std::u16string tail = u" - ";
    tail += name != nullptr ? name : u"";
    tail += u"(";
    tail += ZyPort::MultiByteToUtf16(std::to_string(line));
    tail += u")\r\n";
    return tail;
}

// Tries the buffer sizes in turn until the text fits. A message too long for the largest one is
// dropped whole: the result is then empty, not a truncated text.
std::string Message(const char *format, va_list args)
{
    if (format == nullptr) {
        return kNullFormatMessage;
    }
    std::string buffer;
    for (const size_t size : kMessageBufferSizes) {
        buffer.assign(size, '\0');
        va_list attempt;
        // vsnprintf uses up the list it is given, so each attempt needs a fresh copy; a second
        // pass over args itself would read the wrong arguments.
        va_copy(attempt, args);
        const int length = std::vsnprintf(buffer.data(), size, format, attempt);
        va_end(attempt);
        if (length < 0) {
            return kFormatErrorMessage;
        }
        // The returned length leaves out the terminating NUL, so a text of exactly size characters
        // does not fit and needs the next buffer.
        if (static_cast<size_t>(length) < size) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        // vsnprintf reports the full length needed even when it cuts the text, so one attempt is
        // enough to know that no remaining size can hold it.
        if (static_cast<size_t>(length) >= kLargestMessage) {
            break;
        }
    }
    return std::string();
}

std::u16string MessageW(const char16_t *format, va_list args)
{
    if (format == nullptr) {
        return ZyPort::MultiByteToUtf16(kNullFormatMessage);
    }
    std::u16string text;
    if (!String::FormatWideV(text, format, args)) {
        return ZyPort::MultiByteToUtf16(kFormatErrorMessage);
    }
    // The same limit as in Message, but counted in UTF-16 units instead of bytes. An overlong text
    // is again dropped whole.
    if (text.size() >= kLargestMessage) {
        text.clear();
    }
    return text;
}

// Only announces the limit. DumpRows applies none of its own, so the caller has to pass it a size
// already cut to kDumpLimit.
std::string DumpTitle(size_t size)
{
    std::string title = ">>> dump memory";
    if (size > kDumpLimit) {
        std::string notice;
        String::Format(notice, "??? size too big, dump %d bytes only!",
                       static_cast<int>(kDumpLimit));
        title += notice;
    }
    return title;
}

// Each row has a hex part, a gap and a text part. A size of 0 gives an empty string without
// touching data.
std::string DumpRows(const unsigned char *data, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    std::string rows;
    for (size_t start = 0; start < size; start += kDumpRowLength) {
        for (size_t i = start; i < start + kDumpRowLength; ++i) {
            if (i < size) {
                rows += ' ';
                // The high half comes first: byte 0x3A is written as " 3a".
                rows += kHex[data[i] >> 4];
                rows += kHex[data[i] & 0x0F];
            } else {
                // As wide as one hex cell, so the text part of a short last row starts in the same
                // column as in the full rows.
                rows += "   ";
            }
        }
        rows += "   ";
        for (size_t i = start; i < start + kDumpRowLength; ++i) {
            if (i >= size) {
                rows += ' ';
            } else {
                rows += ZyPort::IsPrintableByte(data[i]) ? static_cast<char>(data[i]) : '.';
            }
        }
        rows += "\r\n";
    }
    return rows;
}

} // namespace ZyCommon::LogLine
