// A file handle closed with its holder.
#pragma once

#include <windows.h>

namespace ZyPort::Win32 {

struct Handle {
    HANDLE handle;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

} // namespace ZyPort::Win32
