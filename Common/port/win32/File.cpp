#include "ZyPort/File.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <vector>

#include "ZyPort/Types.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

// The SID of the user the process runs as; empty when the token cannot tell.
std::vector<BYTE> CurrentUserSid()
{
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0)
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool read =
        size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
    CloseHandle(token);
    if (!read)
        return {};
    PSID user = reinterpret_cast<const TOKEN_USER *>(buffer.data())->User.Sid;
    const DWORD length = GetLengthSid(user);
    std::vector<BYTE> sid(length);
    if (CopySid(length, sid.data(), user) == 0)
        return {};
    return sid;
}

// An access list of one entry: everything for the owner's SID.
std::vector<BYTE> OwnerOnlyAcl(PSID owner)
{
    const DWORD size =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(owner);
    std::vector<BYTE> acl(size);
    auto *list = reinterpret_cast<PACL>(acl.data());
    if (InitializeAcl(list, size, ACL_REVISION) == 0 ||
        AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, owner) == 0)
        return {};
    return acl;
}

} // namespace

std::FILE *OpenPrivateAppend(const char *path, uint32_t *error)
{
    auto fail = [error](HANDLE handle) -> std::FILE * {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        Internal::SetError(error, kErrAccessDenied);
        return nullptr;
    };
    const DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (path == nullptr || *path == '\0' ||
        (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0))
        return fail(INVALID_HANDLE_VALUE);
    std::vector<BYTE> sid = CurrentUserSid();
    std::vector<BYTE> acl = sid.empty() ? std::vector<BYTE>() : OwnerOnlyAcl(sid.data());
    if (acl.empty())
        return fail(INVALID_HANDLE_VALUE);
    auto *list = reinterpret_cast<PACL>(acl.data());

    // A new file has the owner-only list from the first moment; the folder's
    // inherited entries are shut out (protected list).
    SECURITY_DESCRIPTOR descriptor;
    if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) == 0 ||
        SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) == 0 ||
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) == 0)
        return fail(INVALID_HANDLE_VALUE);
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    HANDLE handle = CreateFileA(path, FILE_APPEND_DATA | WRITE_DAC | READ_CONTROL | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(handle);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return fail(handle);
    // An existing file is narrowed to its owner as well (or refused).
    if (existed && SetSecurityInfo(handle, SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, list, nullptr) != ERROR_SUCCESS)
        return fail(handle);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (fd < 0)
        return fail(handle);
    std::FILE *file = _fdopen(fd, "ab");
    if (file == nullptr) {
        _close(fd); // closes the handle too
        Internal::SetError(error, kErrAccessDenied);
        return nullptr;
    }
    Internal::SetError(error, kErrSuccess);
    return file;
}

bool EnsurePrivateFolder(const char *path, uint32_t *error)
{
    bool ok = path != nullptr && *path != '\0' &&
              (CreateDirectoryA(path, nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS);
    if (ok) {
        const DWORD attributes = GetFileAttributesA(path);
        ok = attributes != INVALID_FILE_ATTRIBUTES &&
             (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
             (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }
    if (error != nullptr)
        *error = ok ? kErrSuccess : kErrAccessDenied;
    return ok;
}

uint32_t CurrentUserId() { return 0; }

} // namespace ZyPort
