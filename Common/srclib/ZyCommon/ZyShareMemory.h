// A view of a named shared-memory section that another process creates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZyPort/Types.h"

namespace ZyCommon {

// "Global\" + name (the system-wide namespace), except on Windows NT 4.0.
std::string MakeGlobalObjectName(const std::string &name);

class CZyShareMemory {
public:
    CZyShareMemory() = default;
    virtual ~CZyShareMemory();
    CZyShareMemory(const CZyShareMemory &) = delete;
    CZyShareMemory &operator=(const CZyShareMemory &) = delete;

    bool Open(const char *name);
    bool MapView(void **view, bool readOnly);
    // Copies bytes of the opened section at offset, without a view: a section
    // shorter than offset + size fails (and is logged) instead of faulting,
    // whatever its creator does to it meanwhile.
    bool Read(size_t offset, void *buffer, size_t size);
    bool Write(size_t offset, const void *buffer, size_t size);
    void UnmapView();
    void Close();

    bool IsOpen() const { return m_hMapping != nullptr; }
    // Bytes readable through the mapped view; 0 when none is mapped.
    size_t ViewSize() const;
    const std::string &Name() const { return m_strName; }

private:
    bool Copy(bool write, size_t offset, void *buffer, size_t size);

    ZyPort::MappingHandle m_hMapping = nullptr;
    void *m_pView = nullptr;
    std::string m_strName;
};

} // namespace ZyCommon
