// File copies with ReadFile and WriteFile, installed by MoveFileEx without
// replacing.
#include "ZyPort/FileCopy.h"

#include <windows.h>

#include <vector>

#include "ZyPort/Types.h"

#include "Handle.h"

namespace ZyPort {

namespace {

using Win32::Handle;

// Opens a disk file for reading; others may go on writing, renaming or
// removing it.
HANDLE OpenShared(const std::string &path, DWORD access, DWORD flags)
{
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

// The caller owns the returned handle. On INVALID_HANDLE_VALUE the error is set; on success it is
// left as it was.
HANDLE OpenRegular(const std::string &path, uint32_t &error)
{
    HANDLE file = OpenShared(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return file;
    }
    // Names such as NUL or a pipe can open without error, so the type is checked on the open
    // handle rather than guessed from the path.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        error = kErrInvalidParameter;
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

bool IdentifyFile(const std::string &path, FileIdentity &out)
{
    // Asking only for attributes needs no right to read the contents, and backup semantics is what
    // lets CreateFile open a directory, so folders can be identified too.
    Handle file{OpenShared(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS)};
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.handle, &info))
        return false;
    // Each 64-bit value arrives as two 32-bit halves: high 1 and low 5 give 4294967301. The cast
    // must come before the shift, or the high half would be lost.
    out.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    out.modified = static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                   info.ftLastWriteTime.dwLowDateTime;
    out.volume = info.dwVolumeSerialNumber;
    out.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

// A file shorter than size is no failure: out then holds what there was, down to nothing for an
// empty file. Use out only when the result is true.
bool ReadFileStart(const std::string &path, size_t size, std::string &out)
{
    out.clear();
    uint32_t error = 0;
    Handle file{OpenRegular(path, error)};
    if (file.handle == INVALID_HANDLE_VALUE)
        return false;
    out.resize(size);
    size_t got = 0;
    // One ReadFile may deliver less than asked, so reading goes on until size is reached or a read
    // of 0 bytes marks the end. With size 16 and a 10-byte file, got stops at 10 and out is cut to
    // that.
    while (got < size) {
        DWORD n = 0;
        if (!ReadFile(file.handle, out.data() + got, static_cast<DWORD>(size - got), &n, nullptr))
            return false;
        if (n == 0)
            break;
        got += n;
    }
    out.resize(got);
    return true;
}

bool CopyToNewFile(const std::string &source, const std::string &target, uint64_t limit,
                   uint32_t *error)
{
    uint32_t code = kErrSuccess;
    // The lambda captures code by reference, so the caller receives the value held at the moment
    // of return.
    const auto done = [&](bool ok) {
        if (error != nullptr)
            *error = code;
        return ok;
    };
    Handle in{OpenRegular(source, code)};
    if (in.handle == INVALID_HANDLE_VALUE)
        return done(false);
    // CREATE_NEW fails when the target exists, and this early return leaves that file alone; the
    // deletion at the end is reached only for a file created here.
    Handle out{CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (out.handle == INVALID_HANDLE_VALUE) {
        code = GetLastError();
        return done(false);
    }
    std::vector<unsigned char> buffer(1 << 20);
    uint64_t total = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(in.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            code = GetLastError();
            break;
        }
        if (n == 0) {
            // The close is done by hand so that its failure can still turn into an error. The
            // handle is then reset, or the destructor would close it a second time.
            if (CloseHandle(out.handle)) {
                out.handle = INVALID_HANDLE_VALUE;
                return done(true);
            }
            code = GetLastError();
            out.handle = INVALID_HANDLE_VALUE;
            break;
        }
        // The limit is inclusive and checked before the chunk is written: with a limit of 10, a
        // 10-byte source passes and an 11-byte one fails.
        if ((total += n) > limit) {
            code = kErrNotEnoughMemory;
            break;
        }
        DWORD written = 0;
        if (!WriteFile(out.handle, buffer.data(), n, &written, nullptr) || written != n) {
            code = GetLastError();
            break;
        }
    }
    // The target was opened without sharing, so it has to be closed before DeleteFileA can remove
    // the partial copy.
    if (out.handle != INVALID_HANDLE_VALUE) {
        CloseHandle(out.handle);
        out.handle = INVALID_HANDLE_VALUE;
    }
    DeleteFileA(target.c_str());
    return done(false);
}

// With no flags the move neither replaces a file nor falls back to copying across volumes, so both
// names should be on one volume. Exists is kept apart from Failed so that a caller can tell a
// taken name from a real error.
PublishResult PublishFile(const std::string &from, const std::string &to)
{
    if (MoveFileExA(from.c_str(), to.c_str(), 0))
        return PublishResult::Published;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PublishResult::Exists
                                                                       : PublishResult::Failed;
}

bool RemoveFile(const std::string &path) { return DeleteFileA(path.c_str()) != 0; }

std::string TemporaryFolderPath()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    // On success the count leaves out the terminator; a larger value is the size needed, with
    // nothing usable in the buffer. The fallback is the current folder, and either way the result
    // ends in a separator, ready for a file name.
    if (n == 0 || n > MAX_PATH)
        return ".\\";
    std::string folder(buffer, n);
    if (folder.back() != '\\' && folder.back() != '/')
        folder.push_back('\\');
    return folder;
}

} // namespace ZyPort
