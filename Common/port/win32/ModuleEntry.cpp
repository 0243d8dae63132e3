// Entry point of a DLL: records the DLL's own module handle when it is loaded,
// and that the process ends when it is told so (a detach with a non-null
// reserved argument comes from the process's end, not from FreeLibrary). The
// runtime destroys the DLL's static objects after this entry point returns.
#include <windows.h>

#include "ZyPort/Module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ZyPort::SetOwnModule(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        ZyPort::SetProcessEnding();
    }
    return TRUE;
}
