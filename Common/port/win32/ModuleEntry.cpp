// Entry point of a DLL: records the DLL's own module handle when it is loaded.
#include <windows.h>

#include "ZyPort/Module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ZyPort::SetOwnModule(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
