// The debug log for fuzz targets, switched on and off as each input asks. On
// the first use it sets up a folder of its own with the debug library (from
// $ZYPE_BIN_DIR, which the fuzz runner sets; without it the log stays off) and
// an INI file that switches every level on; the folder goes when the process
// exits. The file the lines go to is emptied when it grows past 4 MB.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LogCapture.h"
#include "ZyCommon/DebugLog.h"
#include "ZyCommon/ZyComn_Storage.h"
#include "ZyPort/Module.h"

namespace FuzzLog {

inline CLogCapture *&Capture()
{
    static CLogCapture *capture = nullptr;
    return capture;
}

inline bool &On()
{
    static bool on = false;
    return on;
}

inline void Switch(bool on)
{
    if (on == On())
        return;
    if (Capture() == nullptr) {
        Capture() = new CLogCapture("ZypeURLf", 273);
        std::atexit([] {
            delete Capture();
            Capture() = nullptr;
        });
        On() = Capture()->IsReady();
        // libFuzzer keeps the coverage counters of every module it saw: the
        // debug library stays loaded while the log is switched off.
        uint32_t error = 0;
        const std::string library = (Capture()->Folder() / "ZyQelDbg.dll").string();
        if (On())
            ZyPort::LoadLibraryFile(library.c_str(), &error);
        if (!On() || on)
            return;
    }
    if (!Capture()->IsReady())
        return;
    if (on) {
        const std::string folder = Capture()->Folder().string() + "/";
        const ZyCommon::Storage::Key key(ZyCommon::Storage::kKindIniFile, folder.c_str(),
                                         "ZyProxy.ini");
        On() = ZyCommon::g_debugLog.Initialize("ZypeURLf", key, 0);
    } else {
        ZyCommon::g_debugLog.Uninitialize();
        On() = false;
    }
}

// Keeps the log file small: every few thousand inputs it is emptied.
inline void Trim()
{
    static unsigned calls = 0;
    if (Capture() == nullptr || ++calls % 4096 != 0)
        return;
    std::error_code error;
    for (const auto &entry :
         std::filesystem::directory_iterator(Capture()->Folder() / "log", error))
        if (entry.is_regular_file(error) && entry.file_size(error) > (4u << 20))
            std::filesystem::resize_file(entry.path(), 0, error);
}

} // namespace FuzzLog
