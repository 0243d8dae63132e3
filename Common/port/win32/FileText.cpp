#include "ZyPort/FileText.h"

#include <windows.h>

#include <cstdio>
#include <random>

#include "ZyPort/Module.h"

#include "Handle.h"

namespace ZyPort {

using Win32::Handle;

bool ReadTextFile(const std::string &path, size_t limit, std::string &text, std::string &reason)
{
    text.clear();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = "is a directory";
        return false;
    }
    Handle file{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        reason = SystemErrorText(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION before{};
    if (!GetFileInformationByHandle(file.handle, &before)) {
        reason = SystemErrorText(GetLastError());
        return false;
    }
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.handle, buffer, sizeof buffer, &n, nullptr)) {
            reason = SystemErrorText(GetLastError());
            return false;
        }
        if (n == 0)
            break;
        if (text.size() + n > limit) {
            reason = "larger than " + std::to_string(limit) + " bytes";
            text.clear();
            return false;
        }
        text.append(buffer, n);
    }
    // A file rewritten in place while it was read is no whole text.
    BY_HANDLE_FILE_INFORMATION after{};
    const uint64_t size = static_cast<uint64_t>(before.nFileSizeHigh) << 32 | before.nFileSizeLow;
    if (!GetFileInformationByHandle(file.handle, &after) ||
        after.nFileSizeHigh != before.nFileSizeHigh || after.nFileSizeLow != before.nFileSizeLow ||
        CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime) != 0 ||
        text.size() != size) {
        reason = "changed while it was read";
        text.clear();
        return false;
    }
    return true;
}

bool ReadStateTextFile(const std::string &path, size_t limit, std::string &text,
                       std::string &reason)
{
    text.clear();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = "is a symbolic link";
        return false;
    }
    return ReadTextFile(path, limit, text, reason);
}

bool ReadSecretTextFile(const std::string &path, size_t limit, std::string &text,
                        std::string &reason)
{
    // Who may read a file is its access list here, which is not looked at:
    // refused rather than trusted.
    (void)path;
    (void)limit;
    text.clear();
    reason = "secret files are not supported on Windows builds";
    return false;
}

bool EnsureStateFolder(const std::string &path, std::string &reason)
{
    std::string folder = path;
    while (folder.size() > 3 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    for (size_t i = 3; i < folder.size(); ++i) {
        if (folder[i] == '/' || folder[i] == '\\')
            CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryA(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = SystemErrorText(GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = "is a symbolic link";
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        reason = "is not a directory";
        return false;
    }
    return true;
}

bool CheckOwnFolder(const std::string &path, std::string &reason)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = SystemErrorText(GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = "is a symbolic link";
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        reason = "is not a directory";
        return false;
    }
    return true;
}

bool WriteSharedTextFile(const std::string &path, const std::string &text, std::string &reason)
{
    // A new file (CREATE_NEW never opens one that exists, nor a link there)
    // under a name no one can guess.
    std::random_device source;
    const unsigned int random[2] = {source(), source()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp.%08x%08x", random[0], random[1]);
    const std::string temporary = path + suffix;
    {
        Handle file{CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
        DWORD n = 0;
        if (file.handle == INVALID_HANDLE_VALUE ||
            !WriteFile(file.handle, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) ||
            n != text.size()) {
            reason = SystemErrorText(GetLastError());
            if (file.handle != INVALID_HANDLE_VALUE) {
                CloseHandle(file.handle);
                file.handle = INVALID_HANDLE_VALUE;
                DeleteFileA(temporary.c_str());
            }
            return false;
        }
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        reason = SystemErrorText(GetLastError());
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

bool WritePrivateTextFile(const std::string &path, const std::string &text, std::string &reason)
{
    // Several helpers of one proxy may replace the same file at once.
    const std::string temporary = path + ".new." + std::to_string(GetCurrentProcessId());
    {
        Handle file{CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
        DWORD n = 0;
        if (file.handle == INVALID_HANDLE_VALUE ||
            !WriteFile(file.handle, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) ||
            n != text.size()) {
            reason = SystemErrorText(GetLastError());
            return false;
        }
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        reason = SystemErrorText(GetLastError());
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

bool FileStamp(const std::string &path, uint64_t &stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    stamp = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
             data.ftLastWriteTime.dwLowDateTime) ^
            (static_cast<uint64_t>(data.nFileSizeLow) << 40);
    return true;
}

bool PathExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace ZyPort
