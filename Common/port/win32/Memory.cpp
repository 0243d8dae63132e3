#include "ZyPort/Memory.h"

#include <windows.h>

namespace ZyPort {

bool IsReadableText(const void *text, size_t maxBytes)
{
    // The system calls a null pointer bad whatever the count; nothing is read
    // when there are no bytes to check.
    if (text == nullptr)
        return maxBytes == 0;
    return IsBadStringPtrA(static_cast<LPCSTR>(text), maxBytes) == FALSE;
}

} // namespace ZyPort
