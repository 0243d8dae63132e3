// The hang-up request by which daemons are told to reread their configuration.
#pragma once

namespace ZyPort {

// Holds the hang-up and the two user signals (SIGHUP, SIGUSR1, SIGUSR2) from
// the first moment of the process: one that arrives is kept pending instead
// of ending it, and taken once WatchHangup or WatchUserSignals installs its
// watcher. Called before main; systems without these signals hold nothing.
void HoldRequestSignals();

// From now on a hang-up (SIGHUP) is recorded instead of ending the process, and
// interrupts a waiting ReadStdin. Systems without hang-up signals never record one.
void WatchHangup();

// Whether a hang-up arrived since the last call.
bool TakeHangup();

} // namespace ZyPort
