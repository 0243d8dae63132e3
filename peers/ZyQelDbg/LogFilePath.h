// Where a log's file lies: LogFolder + LogPrefix + LogFile + "." + LogExtension.
#pragma once

#include <string>

namespace ZyQelDbg {

// The folder as this system can use it. On POSIX a Windows-style folder (drive
// letter and colon) lies under the temporary folder (TMPDIR, else /tmp), and a
// first component "temp" or "tmp" is that folder itself: "d:\logs\a\" ->
// "/tmp/logs/a/", "c:\temp\b\" -> "/tmp/b/". A folder that would be the shared
// temporary folder itself ("c:\temp\", "c:\") is the user's private folder in
// it instead: "c:\temp\" -> "/tmp/zype-<uid>/". Ends with a separator; empty
// for an empty folder.
std::string MapLogFolder(const std::string &folder);

// "<temporary folder>/zype-<uid>/": created owner-only when a log goes there,
// refused when it is anything else.
std::string PrivateTemporaryFolder();

// Empty when the folder is empty.
std::string LogFilePath(const std::string &folder, const std::string &prefix,
                        const std::string &file, const std::string &extension);

} // namespace ZyQelDbg
