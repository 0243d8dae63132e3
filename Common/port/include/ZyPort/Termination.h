// The end request by which a proxy stops its helpers (SIGTERM, SIGINT): taken
// as the end of standard input, so that the helper answers what it has read,
// ends as at the end of its input and leaves nothing behind (its library
// copies, its database snapshots).
#pragma once

namespace ZyPort {

// From now on SIGTERM and SIGINT end standard input instead of the process:
// a read under way returns at once and every later read finds the end.
// Systems without these signals: nothing.
void WatchTermination();

} // namespace ZyPort
