#include "ZyPort/Signal.h"

#include <signal.h>

#include <atomic>

namespace ZyPort {

namespace {

std::atomic<bool> g_hangup{false};

extern "C" void OnHangup(int) { g_hangup.store(true); }

} // namespace

void HoldRequestSignals()
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGUSR1);
    sigaddset(&held, SIGUSR2);
    sigprocmask(SIG_BLOCK, &held, nullptr);
}

void WatchHangup()
{
    struct sigaction action {};
    action.sa_handler = &OnHangup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a waiting read returns at once
    sigaction(SIGHUP, &action, nullptr);
    // A hang-up blocked by the parent would never be taken.
    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &hangup, nullptr);
    // A proxy that goes away must not kill the helper in the middle of a write.
    signal(SIGPIPE, SIG_IGN);
    // Nor a file size limit: a write beyond it fails, and the writer says so.
    signal(SIGXFSZ, SIG_IGN);
}

bool TakeHangup() { return g_hangup.exchange(false); }

} // namespace ZyPort
