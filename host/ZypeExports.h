// The seven exports of the filter library, bound by name from a loaded module.
#pragma once

#include <string>

#include "ZyPort/Types.h"
#include "ZypeUrlF.h"

struct ZypeExports {
    ZypeInitFn Init = nullptr;
    ZypeExitFn Exit = nullptr;
    ZypeCreateContextFn CreateContext = nullptr;
    ZypeFreeContextFn FreeContext = nullptr;
    ZypeScanFn Scan = nullptr;
    ZypeFreeOutputFn FreeOutput = nullptr;
    ZypeActionFn Action = nullptr;

    // Binds all seven; false with "missing export NAME" in *error (and every
    // pointer null) when one is missing.
    bool BindExports(ZyPort::ModuleHandle module, std::string *error = nullptr);
    void ClearExports();
};
