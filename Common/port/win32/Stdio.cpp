#include "ZyPort/Stdio.h"

#include <windows.h>

namespace ZyPort {

ReadStatus ReadStdin(char *buffer, size_t size, size_t *got, uint32_t *error)
{
    *got = 0;
    DWORD n = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, want, &n, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
            return ReadStatus::End;
        if (error != nullptr)
            *error = code;
        return ReadStatus::Failed;
    }
    if (n == 0)
        return ReadStatus::End;
    *got = n;
    return ReadStatus::Data;
}

bool StdinReady()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    switch (GetFileType(input)) {
    case FILE_TYPE_DISK:
        return true;
    case FILE_TYPE_PIPE: {
        DWORD available = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE;
        return available > 0;
    }
    default:
        return false;
    }
}

bool WriteStdout(const char *data, size_t size, uint32_t *error)
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    while (size > 0) {
        const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!WriteFile(output, data, want, &n, nullptr) || n == 0) {
            if (error != nullptr)
                *error = GetLastError();
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool StderrIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

} // namespace ZyPort
