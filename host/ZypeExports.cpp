/*
 * Looks up the exports of a loaded module by name and stores them as typed pointers, which are
 * valid only while that module stays loaded.
 */
#include "ZypeExports.h"

#include "ZyPort/Module.h"

namespace {

template <typename Fn>
bool Bind(ZyPort::ModuleHandle module, const char *name, Fn &target, std::string *error)
{
    uint32_t err = 0;
    target = reinterpret_cast<Fn>(ZyPort::GetProcAddr(module, name, &err));
    if (target == nullptr && error != nullptr)
        *error = std::string("missing export ") + name;
    return target != nullptr;
}

} // namespace

bool ZypeExports::BindExports(ZyPort::ModuleHandle module, std::string *error)
{
    // The chain stops at the first missing name, which is the one left in *error.
    const bool ok = Bind(module, "ZypeInit", Init, error) &&
                    Bind(module, "ZypeExit", Exit, error) &&
                    Bind(module, "ZypeCreateContext", CreateContext, error) &&
                    Bind(module, "ZypeFreeContext", FreeContext, error) &&
                    Bind(module, "ZypeScan", Scan, error) &&
                    Bind(module, "ZypeFreeOutput", FreeOutput, error) &&
                    Bind(module, "ZypeAction", Action, error);
    // Drops the pointers already bound, so a failed call leaves no half-filled struct.
    if (!ok)
        ClearExports();
    return ok;
}

void ZypeExports::ClearExports() { *this = ZypeExports(); }
