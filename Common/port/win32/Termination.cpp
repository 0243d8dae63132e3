#include "ZyPort/Termination.h"

namespace ZyPort {

// Windows ends a helper without a signal it could take; a start sweeps what
// such an end leaves.
void WatchTermination() {}

} // namespace ZyPort
