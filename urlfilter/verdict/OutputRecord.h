// Output records handed to the host: allocated and freed by the library's own
// allocator, whatever their type, so that a holder's size cannot mismatch a free.
#pragma once

#include <cstring>
#include <new>

template <typename T>
T *AllocateOutputRecord()
{
    void *p = ::operator new(sizeof(T), std::nothrow);
    if (p != nullptr)
        std::memset(p, 0, sizeof(T));
    return static_cast<T *>(p);
}

inline void FreeOutputRecord(void *record) { ::operator delete(record); }
