// The two requests an administrator sends a running helper by signal: show
// its counters (SIGUSR1) and reopen its log files after a rotation (SIGUSR2).
// Systems without these signals never record one.
#pragma once

namespace ZyPort {

// From now on SIGUSR1 and SIGUSR2 are recorded instead of ending the process;
// a read under way goes on.
void WatchUserSignals();

// Whether SIGUSR1 arrived since the last call.
bool TakeShowRequest();

// Whether SIGUSR2 arrived since the last call.
bool TakeReopenRequest();

} // namespace ZyPort
