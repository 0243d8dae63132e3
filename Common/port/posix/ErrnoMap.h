// Maps errno values to the Windows system error codes the layer reports.
#pragma once

#include <cerrno>
#include <cstdint>

#include "ZyPort/Types.h"

namespace ZyPort::Posix {

inline uint32_t ErrnoToError(int err)
{
    switch (err) {
    case 0:
        return kErrSuccess;
    case ENOENT:
        return kErrFileNotFound;
    case ENOTDIR:
        return 3; // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE:
        return 4; // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrAccessDenied;
    case EBADF:
        return kErrInvalidHandle;
    case ENOMEM:
        return kErrNotEnoughMemory;
    case EINVAL:
        return kErrInvalidParameter;
    case ENOSPC:
        return 112; // ERROR_DISK_FULL
    case ENAMETOOLONG:
        return 206; // ERROR_FILENAME_EXCED_RANGE
    case EEXIST:
        return 183; // ERROR_ALREADY_EXISTS
    case EBUSY:
        return 170; // ERROR_BUSY
    default:
        return 31; // ERROR_GEN_FAILURE
    }
}

// The error of the failed call that just returned, as a Windows code.
inline uint32_t LastErrnoError() { return ErrnoToError(errno); }

} // namespace ZyPort::Posix
