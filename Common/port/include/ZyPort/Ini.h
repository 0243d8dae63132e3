// Private-profile (INI file) access.
//
// Semantics on both platforms: section and key names compare case-insensitively,
// blanks around names and values are trimmed, a value in matching quotes loses
// them, lines starting with ';' are comments, the first of repeated sections or
// keys counts, a missing file, section or key gives the default. A null or empty
// path and a null section or key read as missing (the layer never reads WIN.INI
// nor lists names). POSIX writes replace the file atomically (temporary file and
// rename) and keep every line they do not change. POSIX reads only a regular
// file and at most its first megabyte, and never waits to open it: a FIFO or a
// device in the file's place reads as unreadable (the default; writes fail).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZyPort {

// Integer reading of the key: leading digits (with an optional sign); a key that
// exists with no digits gives 0; a missing key gives the default.
uint32_t IniGetInt(const char *section, const char *key, int32_t defaultValue, const char *path);

// Copies the value (or the default, null meaning "", trailing spaces dropped) into
// buffer, cut to size - 1 bytes and always NUL-terminated; returns the number of
// bytes copied without the NUL (size - 1 when the value may have been cut).
// A null buffer or size 0 copies nothing and returns 0.
uint32_t IniGetString(const char *section, const char *key, const char *defaultValue, char *buffer,
                      uint32_t size, const char *path);

// Writes key=value into the section (creating file (mode 0600 on POSIX), section
// or key as needed). Value null: removes the key; key null: removes the section.
// All of section, key and value null: flush cached data for the file (success).
// Null or empty path, or a null section with a key or value: error 160.
bool IniWriteString(const char *section, const char *key, const char *value, const char *path,
                    uint32_t *error);

} // namespace ZyPort
