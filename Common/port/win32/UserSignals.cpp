// Windows has no user signals: no request ever arrives.
#include "ZyPort/UserSignals.h"

namespace ZyPort {

void WatchUserSignals() {}

bool TakeShowRequest() { return false; }

bool TakeReopenRequest() { return false; }

} // namespace ZyPort
