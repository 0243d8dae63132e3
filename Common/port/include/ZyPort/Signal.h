// The hang-up request by which daemons are told to reread their configuration.
#pragma once

namespace ZyPort {

// From now on a hang-up (SIGHUP) is recorded instead of ending the process, and
// interrupts a waiting ReadStdin. Systems without hang-up signals never record one.
void WatchHangup();

// Whether a hang-up arrived since the last call.
bool TakeHangup();

} // namespace ZyPort
