// A log file that lines are appended to while an outside rotation may rename
// or remove it: appends in one call each, a cut append undone, and whether
// its name still names the open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZyPort {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Opens the file for appending, made when missing (as fopen "a" makes it:
    // readable by all that the umask allows); an open file is closed first.
    // False with the system's text of the error.
    bool Open(const std::string &path, std::string &reason);
    void Close();
    bool IsOpen() const;
    // Exchanges the open files of the two.
    void Swap(AppendFile &other) noexcept
    {
        const intptr_t mine = m_handle;
        m_handle = other.m_handle;
        other.m_handle = mine;
    }

    // Appends the bytes in one call (several writers of one file never mix
    // their appends). False with the system's text when not all of them went
    // in; `written` says how many did.
    bool Append(const char *data, size_t size, size_t &written, std::string &reason);

    // Takes back the last `written` bytes of a cut append when the file still
    // ends with them (no other writer appended since); false otherwise (and
    // on Windows, whose append handle cannot shorten its file).
    bool UndoAppend(size_t written);

    // Whether `path` still names the open file (a rotation renamed or removed
    // it otherwise).
    bool NamedBy(const std::string &path) const;

private:
    // The descriptor (POSIX) or handle (Windows); -1 when none is open.
    intptr_t m_handle = -1;
};

} // namespace ZyPort
