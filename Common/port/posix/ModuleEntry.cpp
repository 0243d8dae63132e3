// Entry point of a shared library on POSIX: records the library's own module
// (any address inside it identifies it) when the library is loaded.
#include "ZyPort/Module.h"

namespace {

__attribute__((constructor)) void RecordOwnModule()
{
    ZyPort::SetOwnModule(reinterpret_cast<ZyPort::ModuleHandle>(&RecordOwnModule));
}

} // namespace
