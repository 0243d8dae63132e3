// Copies of files that others may change at any moment: what a file is (its
// identity), a copy read with plain reads (a file cut short under the reader
// gives a short copy, never a fault), and installing a finished copy under its
// final name.
#pragma once

#include <cstdint>
#include <string>

namespace ZyPort {

// What tells one version of a file from another: size, modification time,
// and the file itself (POSIX device and inode; Windows volume serial and file
// index). A rename over the path, a rewrite in place and a truncation all
// change it.
struct FileIdentity {
    uint64_t size = 0;
    uint64_t modified = 0; // POSIX nanoseconds; Windows 100 ns units
    uint64_t volume = 0;
    uint64_t index = 0;

    bool operator==(const FileIdentity &) const = default;
};

// False when the path cannot be examined.
bool IdentifyFile(const std::string &path, FileIdentity &out);

// Reads up to `size` bytes from the start of a regular file into `out` (fewer
// when the file is shorter). False when it cannot be opened or read.
bool ReadFileStart(const std::string &path, size_t size, std::string &out);

// Copies the regular file `source` into a new file `target`, which must not
// exist (a link is never followed), readable and writable by its owner only.
// At most `limit` bytes: a longer source fails. False with the system's code in
// *error (2 missing source, 87 no regular file, 8 longer than the limit); the
// target is then removed.
bool CopyToNewFile(const std::string &source, const std::string &target, uint64_t limit,
                   uint32_t *error);

enum class PublishResult {
    Published, // `from` now has the name `to`
    Exists,    // `to` existed and was left alone; `from` is unchanged
    Failed,
};

// Gives the file `from` the name `to` unless `to` exists: an existing file is
// never replaced, so a process that maps it keeps reading it whole.
PublishResult PublishFile(const std::string &from, const std::string &to);

// Removes a file; false when it was not removed.
bool RemoveFile(const std::string &path);

// The user's folder for temporary files, with a trailing separator (POSIX
// $TMPDIR or /tmp; Windows the user's temporary folder).
std::string TemporaryFolderPath();

} // namespace ZyPort
