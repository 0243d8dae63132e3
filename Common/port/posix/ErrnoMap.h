// Maps errno values to the Windows system error codes the layer reports.
#pragma once

#include <cerrno>
#include <cstdint>

#include "ZyPort/Types.h"

namespace ZyPort::Posix {

// The Windows codes of the errors that only this map reports.
inline constexpr uint32_t kErrPathNotFound = 3;      // ERROR_PATH_NOT_FOUND
inline constexpr uint32_t kErrTooManyOpenFiles = 4;  // ERROR_TOO_MANY_OPEN_FILES
inline constexpr uint32_t kErrGeneralFailure = 31;   // ERROR_GEN_FAILURE
inline constexpr uint32_t kErrDiskFull = 112;        // ERROR_DISK_FULL
inline constexpr uint32_t kErrBusy = 170;            // ERROR_BUSY
inline constexpr uint32_t kErrAlreadyExists = 183;   // ERROR_ALREADY_EXISTS
inline constexpr uint32_t kErrFileNameTooLong = 206; // ERROR_FILENAME_EXCED_RANGE
inline constexpr uint32_t kErrInvalidAddress = 487;  // ERROR_INVALID_ADDRESS

inline uint32_t ErrnoToError(int err)
{
    switch (err) {
    case 0:
        return kErrSuccess;
    case ENOENT:
        return kErrFileNotFound;
    case ENOTDIR:
        return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrTooManyOpenFiles;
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
        return kErrDiskFull;
    case ENAMETOOLONG:
        return kErrFileNameTooLong;
    case EEXIST:
        return kErrAlreadyExists;
    case EBUSY:
        return kErrBusy;
    default:
        return kErrGeneralFailure;
    }
}

// The errno value of a code that ErrnoToError gives; 0 for any other code.
inline int ErrorToErrno(uint32_t error)
{
    switch (error) {
    case kErrFileNotFound:
        return ENOENT;
    case kErrPathNotFound:
        return ENOTDIR;
    case kErrTooManyOpenFiles:
        return EMFILE;
    case kErrAccessDenied:
        return EACCES;
    case kErrInvalidHandle:
        return EBADF;
    case kErrNotEnoughMemory:
        return ENOMEM;
    case kErrInvalidParameter:
        return EINVAL;
    case kErrDiskFull:
        return ENOSPC;
    case kErrFileNameTooLong:
        return ENAMETOOLONG;
    case kErrAlreadyExists:
        return EEXIST;
    case kErrBusy:
        return EBUSY;
    default:
        return 0;
    }
}

// The error of the failed call that just returned, as a Windows code.
inline uint32_t LastErrnoError() { return ErrnoToError(errno); }

} // namespace ZyPort::Posix
