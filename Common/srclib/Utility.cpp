// The folder of a module, where its settings and companion libraries are found.
#include "ZyCommon/Utility.h"

#include "ZyCommon/DebugLog.h"
#include "ZyPort/Module.h"

namespace {
constexpr char kLogSource[] = "Utility";
}

namespace ZyCommon {

// Returns the drive and folder of the module's short path, without the file name. An empty string
// means that one of the two path calls failed, which has then been logged.
std::string GetApplicationPath(ZyPort::ModuleHandle module)
{
    uint32_t error = ZyPort::kErrSuccess;
    const std::string longPath = ZyPort::GetModuleFilePath(module, &error);
    if (longPath.empty()) {
        ZY_LOG(kLogLevelError, "GetApplicationPath // GetModuleFileName error (%u)", error);
        return std::string();
    }
    // Reset so that a code left by the first call cannot appear in the log message of the second.
    error = ZyPort::kErrSuccess;
    const std::string shortPath = ZyPort::GetShortPath(longPath, &error);
    if (shortPath.empty()) {
        ZY_LOG(kLogLevelError, "GetApplicationPath // GetShortPathName error (%u)", error);
        return std::string();
    }
    return ZyPort::SplitDriveAndFolder(shortPath);
}

} // namespace ZyCommon
