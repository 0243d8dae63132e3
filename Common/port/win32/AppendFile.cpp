#include "ZyPort/AppendFile.h"

#include <windows.h>

#include "ZyPort/Module.h"

#include "Handle.h"

namespace ZyPort {

namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

bool SameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Open(const std::string &path, std::string &reason)
{
    Close();
    // Shared for deletion too, so that a rotation may rename the open file.
    const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = SystemErrorText(GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    return true;
}

void AppendFile::Close()
{
    if (m_handle != -1)
        CloseHandle(AsHandle(m_handle));
    m_handle = -1;
}

bool AppendFile::IsOpen() const { return m_handle != -1; }

bool AppendFile::Append(const char *data, size_t size, size_t &written, std::string &reason)
{
    written = 0;
    while (written < size) {
        const size_t left = size - written;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(AsHandle(m_handle), data + written, chunk, &n, nullptr) || n == 0) {
            reason =
                SystemErrorText(n == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError());
            return false;
        }
        written += n;
    }
    return true;
}

bool AppendFile::UndoAppend(size_t) { return false; }

bool AppendFile::NamedBy(const std::string &path) const
{
    if (m_handle == -1)
        return false;
    Win32::Handle named{CreateFileA(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    BY_HANDLE_FILE_INFORMATION open{}, other{};
    return named.handle != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandle(AsHandle(m_handle), &open) &&
           GetFileInformationByHandle(named.handle, &other) && SameFile(open, other);
}

} // namespace ZyPort
