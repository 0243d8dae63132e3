// File marks as LockFileEx locks on one byte far beyond any file's end (no
// read or mapping of the file meets it): shared by users, exclusive to take
// the only one. Locks belong to the handle; the system drops those of a
// process that ended.
#include "ZyPort/FileMark.h"

#include <windows.h>

namespace ZyPort {

namespace {

constexpr DWORD kMarkOffsetHigh = 0x7FFFFFFF;

HANDLE OpenMarked(const std::string &path, DWORD flags)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    OVERLAPPED at{};
    at.OffsetHigh = kMarkOffsetHigh;
    if (GetFileType(file) != FILE_TYPE_DISK || !LockFileEx(file, flags, 0, 1, 0, &at)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool SameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION two{};
    // Wine reports volume 0 for a handle whose file was renamed since it was
    // opened; the index alone tells the files of one volume apart.
    return GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &two) &&
           (one.dwVolumeSerialNumber == two.dwVolumeSerialNumber || one.dwVolumeSerialNumber == 0 ||
            two.dwVolumeSerialNumber == 0) &&
           one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
}

} // namespace

bool FileMark::Share(const std::string &path)
{
    Release();
    const HANDLE file = OpenMarked(path, 0);
    m_handle = file == INVALID_HANDLE_VALUE ? kNone : reinterpret_cast<intptr_t>(file);
    return Held();
}

bool FileMark::TakeOnly(const std::string &path)
{
    Release();
    const HANDLE file = OpenMarked(path, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
    m_handle = file == INVALID_HANDLE_VALUE ? kNone : reinterpret_cast<intptr_t>(file);
    return Held();
}

bool FileMark::StillAt(const std::string &path) const
{
    if (!Held())
        return false;
    const HANDLE named = CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool same = SameFile(reinterpret_cast<HANDLE>(m_handle), named);
    CloseHandle(named);
    return same;
}

void FileMark::Release()
{
    if (m_handle == kNone)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kNone;
}

bool IsProcessRunning(uint32_t processId)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

} // namespace ZyPort
