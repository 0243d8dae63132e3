#include "ZyPort/Signal.h"

namespace ZyPort {

// Windows has no signals to hold.
void HoldRequestSignals() {}

// Windows has no hang-up signal: a changed file is noticed by its stamp.
void WatchHangup() {}

bool TakeHangup() { return false; }

} // namespace ZyPort
