// Dynamic loading and the library's own module.
#pragma once

#include <cstdint>
#include <string>

#include "ZyPort/Types.h"

namespace ZyPort {

// Every *error below may be null; on success it is set to 0.

// Loads a library by full path; null on failure with the system error in *error
// (null or empty path: 160; POSIX: 126 for any failed load).
ModuleHandle LoadLibraryFile(const char *path, uint32_t *error);
// The system's words for an error code of this layer; for a failed
// LoadLibraryFile on this thread (126 on POSIX) the loader's own message.
std::string SystemErrorText(uint32_t error);
// Address of an export by name; null on failure with the system error in *error
// (null module: 6; null name: 160; POSIX: 127 for a missing name).
void *GetProcAddr(ModuleHandle module, const char *name, uint32_t *error);
// Null module: 6.
bool FreeLibraryHandle(ModuleHandle module, uint32_t *error);

// The module this code is linked into (recorded by the library entry point;
// in a program, the program itself). On POSIX the handle is an address inside
// the module, not a dlopen handle.
ModuleHandle GetOwnModule();
void SetOwnModule(ModuleHandle module);

// True once the system told this module that the process ends (Windows: the
// entry point's process detach with a non-null reserved argument, after the
// system stopped every other thread wherever it was). Code that runs then must
// not wait for another thread nor free what one may hold. POSIX cannot tell an
// exit from an unload at that point: false there.
bool IsProcessEnding();
void SetProcessEnding(); // by the module's entry point

// Full path of the module's file, in the system code page (null module: the
// program). Empty with *error set on failure. Windows: a long name that the code
// page cannot hold comes in its short form. POSIX: absolute and free of symbolic
// links; takes what GetOwnModule returns (an address inside the module).
std::string GetModuleFilePath(ModuleHandle module, uint32_t *error);
// Short (8.3) form of an existing path; on POSIX the path itself. Empty path: 160.
std::string GetShortPath(const std::string &path, uint32_t *error);
// Drive and folder of a full file path, up to and including the last separator
// (Windows: a bare "C:name" gives "C:"); empty when the path has no folder part.
std::string SplitDriveAndFolder(const std::string &path);

// File name of a shared library called <base>: "<base>.dll" on Windows,
// "lib<base>.so" on POSIX.
std::string SharedLibraryFileName(const char *base);

// '\\' on Windows, '/' on POSIX.
char PathSeparator();
// Last component of a path, as the shell's path utilities find it: the text after
// the last separator that has text after it ("a\\b\\" gives "b\\"). POSIX accepts
// both '/' and '\\', so Windows-style source paths work. Null gives null.
const char *FindFileName(const char *path);
const char16_t *FindFileNameW(const char16_t *path);

} // namespace ZyPort
