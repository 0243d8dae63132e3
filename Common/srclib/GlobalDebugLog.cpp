// The process-wide debug log object (one per module image).
#include "ZyCommon/DebugLog.h"

ZyCommon::DebugLog ZyCommon::g_debugLog;
