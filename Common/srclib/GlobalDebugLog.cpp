// The process-wide debug log object (one per module image). It is never
// destroyed: when a process ends without closing the log, other threads may
// still log while the static objects go, and they then find it as it was. A
// closed log holds nothing that needs freeing (its settings call slots and
// texts live inside the object). Before its construction the object's memory
// is zero, which drops a stray call from another static object.
#include <new>

#include "ZyCommon/DebugLog.h"

namespace {

alignas(ZyCommon::DebugLog) unsigned char g_aLogStorage[sizeof(ZyCommon::DebugLog)];

struct LogConstruction {
    LogConstruction() { new (g_aLogStorage) ZyCommon::DebugLog; }
} g_logConstruction;

} // namespace

ZyCommon::DebugLog &ZyCommon::g_debugLog = *reinterpret_cast<ZyCommon::DebugLog *>(g_aLogStorage);
