// Whole small files: configuration texts and the copies kept of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZyPort {

// Reads a regular file whole. False with a readable reason ("is a directory",
// the system's text for a missing or unreadable file, "larger than N bytes").
bool ReadTextFile(const std::string &path, size_t limit, std::string &text, std::string &reason);

// Replaces `path` by `text` in one step (a temporary file beside it, then a
// rename), readable and writable by its owner only.
bool WritePrivateTextFile(const std::string &path, const std::string &text, std::string &reason);

// A stamp that changes when the file is rewritten (modification time and size);
// false when the file cannot be examined.
bool FileStamp(const std::string &path, uint64_t &stamp);

// Whether the path names an existing file of any kind.
bool PathExists(const std::string &path);

} // namespace ZyPort
