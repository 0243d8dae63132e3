// The text of one debug log line:
//   "07/03/2011 14:05:09.042 01a4:09c0 @@@ <ZypeURLf> message - Source.cpp(373)\r\n"
// and of a hex dump following it. Building throws std::bad_alloc or
// `String::Exception *` when memory runs out.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZyPort/Types.h"

namespace ZyCommon::LogLine {

// Messages that do not fit this many bytes (or characters) with their
// terminator are written empty; formatting tries the smaller sizes first.
inline constexpr size_t kMessageBufferSizes[] = {256, 1024, 4096};
inline constexpr size_t kDumpLimit = 1800;
inline constexpr size_t kDumpRowLength = 16;

// ".w." (1), "@@@" (16), "!!!" (256), "???" (any other value).
const char *LevelTag(uint32_t level);

// Time, process and thread, level tag and logger name, up to the message.
std::string Head(const ZyPort::SystemTime &time, uint32_t processId, uint32_t threadId,
                 uint32_t level, const std::string &loggerName);
// " - " + last component of the source path + "(line)" + CR LF.
std::string Tail(const char *sourcePath, uint32_t line);
std::u16string TailW(const char16_t *sourcePath, uint32_t line);

// The message: formatted, or empty when too long, or an error text.
std::string Message(const char *format, va_list args);
std::u16string MessageW(const char16_t *format, va_list args);

// ">>> dump memory", with the notice of the cut when size exceeds the limit.
std::string DumpTitle(size_t size);
// Rows of 16 bytes: hex cells, three spaces, the printable characters, CR LF.
std::string DumpRows(const unsigned char *data, size_t size);

} // namespace ZyCommon::LogLine
