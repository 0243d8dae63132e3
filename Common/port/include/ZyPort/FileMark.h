// Marks by which processes show that they use a file that any of them may
// remove once nobody uses it: each user holds a shared mark for as long as it
// uses the file; a process that would remove it first takes the only mark,
// without waiting, which it gets only when nobody holds one. The system drops
// the marks of a process that ended, however it ended, so a file whose owner
// was killed is found free and a process id given again changes nothing.
#pragma once

#include <cstdint>
#include <string>

namespace ZyPort {

class FileMark {
public:
    FileMark() = default;
    ~FileMark() { Release(); }
    FileMark(const FileMark &) = delete;
    FileMark &operator=(const FileMark &) = delete;
    FileMark(FileMark &&other) noexcept : m_handle(other.m_handle) { other.m_handle = kNone; }
    FileMark &operator=(FileMark &&other) noexcept
    {
        if (this != &other) {
            Release();
            m_handle = other.m_handle;
            other.m_handle = kNone;
        }
        return *this;
    }

    // A shared mark on the regular file at `path` (a link is not followed);
    // waits while another process holds the only mark. False when the file
    // cannot be opened.
    bool Share(const std::string &path);
    // The only mark, without waiting: false when any other holder (another
    // process, or another mark of this one) has a mark on the file.
    bool TakeOnly(const std::string &path);
    // Whether `path` still names the marked file (it was not removed, or
    // replaced, since the mark was taken).
    bool StillAt(const std::string &path) const;
    bool Held() const { return m_handle != kNone; }
    void Release();

private:
    static constexpr intptr_t kNone = -1;
    intptr_t m_handle = kNone; // POSIX a descriptor, Windows a HANDLE
};

// Whether a process with that id may still run: false only when none has it
// (an id the system gave again counts as running).
bool IsProcessRunning(uint32_t processId);

} // namespace ZyPort
