/*
 * Opens a named shared-memory mapping and gives access to it in two ways: through a mapped view,
 * or by copying bytes at an offset. Open has to succeed first, since MapView, Read and Write all
 * work on the handle it stores; without one they log an error and return false. Close removes the
 * view and then the handle, and the destructor runs it too, so a view pointer handed out earlier
 * must not be used after that.
 */
#include "ZyCommon/ZyShareMemory.h"

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/Utility.h"
#include "ZyPort/SharedMemory.h"

namespace ZyCommon {

namespace {
constexpr char kLogSource[] = "ZyShareMemory";
constexpr int kOsWindowsNT4 = 2;
} // namespace

// The prefix puts the object in the namespace that Windows sessions share: "Foo" becomes
// "Global\Foo". In the kOsWindowsNT4 case the name stays bare.
std::string MakeGlobalObjectName(const std::string &name)
{
    if (IsOSVersion(kOsWindowsNT4))
        return name;
    return "Global\\" + name;
}

CZyShareMemory::~CZyShareMemory() { Close(); }

bool CZyShareMemory::Open(const char *name)
{
    // One mapping per object: a second Open is refused and leaves the current mapping and name as
    // they were.
    if (m_hMapping != nullptr) {
        ZY_LOG(kLogLevelError, "Map file is already opened.");
        return false;
    }
    m_strName = MakeGlobalObjectName(name != nullptr ? name : "");
    uint32_t error = 0;
    m_hMapping = ZyPort::OpenMapping(m_strName.c_str(), &error);
    if (m_hMapping == nullptr) {
        ZY_LOG(kLogLevelInfo, "OpenFileMapping fails (%08x) : name = %s",
               static_cast<unsigned>(error), m_strName.c_str());
        return false;
    }
    return true;
}

bool CZyShareMemory::MapView(void **view, bool readOnly)
{
    // Preset for the log line, as no call fills it in when there is no mapping.
    uint32_t error = ZyPort::kErrInvalidHandle;
    void *p =
        m_hMapping != nullptr ? ZyPort::MapMappingView(m_hMapping, readOnly, &error) : nullptr;
    if (p == nullptr) {
        ZY_LOG(kLogLevelError, " MapViewOfFile fails (%08x)", static_cast<unsigned>(error));
        if (view != nullptr)
            *view = nullptr;
        return false;
    }
    m_pView = p;
    if (view != nullptr)
        *view = p;
    return true;
}

bool CZyShareMemory::Read(size_t offset, void *buffer, size_t size)
{
    return Copy(false, offset, buffer, size);
}

bool CZyShareMemory::Write(size_t offset, const void *buffer, size_t size)
{
    // Copy has one buffer parameter for both directions; with write set, the buffer goes to
    // WriteMapping and not to ReadMapping.
    return Copy(true, offset, const_cast<void *>(buffer), size);
}

bool CZyShareMemory::Copy(bool write, size_t offset, void *buffer, size_t size)
{
    uint32_t error = ZyPort::kErrInvalidHandle;
    if (m_hMapping != nullptr &&
        (write ? ZyPort::WriteMapping(m_hMapping, offset, buffer, size, &error)
               : ZyPort::ReadMapping(m_hMapping, offset, buffer, size, &error)))
        return true;
    ZY_LOG(kLogLevelError, "%s the section fails (%08x): %s", write ? "Writing" : "Reading",
           static_cast<unsigned>(error), m_strName.c_str());
    return false;
}

size_t CZyShareMemory::ViewSize() const
{
    return m_pView != nullptr ? ZyPort::MappingViewSize(m_pView) : 0;
}

void CZyShareMemory::UnmapView()
{
    if (m_pView == nullptr)
        return;
    uint32_t error = 0;
    if (!ZyPort::UnmapMappingView(m_hMapping, m_pView, &error))
        ZY_LOG(kLogLevelError, "UnmapViewOfFile fails (%08x): %s", static_cast<unsigned>(error),
               m_strName.c_str());
    // Forgotten even if unmapping failed, so a later Close does not try again.
    m_pView = nullptr;
}

void CZyShareMemory::Close()
{
    // The view goes first because unmapping it still needs the mapping handle.
    UnmapView();
    if (m_hMapping == nullptr)
        return;
    uint32_t error = 0;
    if (!ZyPort::CloseMapping(m_hMapping, &error))
        ZY_LOG(kLogLevelError, "CloseHandle fails (%08x): %s", static_cast<unsigned>(error),
               m_strName.c_str());
    m_hMapping = nullptr;
}

} // namespace ZyCommon
