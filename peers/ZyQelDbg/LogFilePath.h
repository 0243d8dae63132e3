// Where a log's file lies: LogFolder + LogPrefix + LogFile + "." + LogExtension.
#pragma once

#include <string>

namespace ZyQelDbg {

// The folder as this system can use it. On POSIX a Windows-style folder (drive
// letter and colon) lies under the temporary folder (TMPDIR, else /tmp), and a
// first component "temp" or "tmp" is that folder itself:
// "c:\temp\" -> "/tmp/", "d:\logs\a\" -> "/tmp/logs/a/". Ends with a separator;
// empty for an empty folder.
std::string MapLogFolder(const std::string &folder);

// Empty when the folder is empty.
std::string LogFilePath(const std::string &folder, const std::string &prefix,
                        const std::string &file, const std::string &extension);

} // namespace ZyQelDbg
