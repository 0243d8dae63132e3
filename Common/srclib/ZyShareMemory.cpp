#include "ZyCommon/ZyShareMemory.h"

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/Utility.h"
#include "ZyPort/SharedMemory.h"

namespace ZyCommon {

namespace {
constexpr char kLogSource[] = "ZyShareMemory";
constexpr int kOsWindowsNT4 = 2;
} // namespace

std::string MakeGlobalObjectName(const std::string &name)
{
    if (IsOSVersion(kOsWindowsNT4))
        return name;
    return "Global\\" + name;
}

CZyShareMemory::~CZyShareMemory() { Close(); }

bool CZyShareMemory::Open(const char *name)
{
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
    m_pView = nullptr;
}

void CZyShareMemory::Close()
{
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
