// SIGUSR1 and SIGUSR2 recorded in flags.
#include "ZyPort/UserSignals.h"

#include <signal.h>

#include <atomic>

namespace ZyPort {

namespace {

std::atomic<bool> g_show{false};
std::atomic<bool> g_reopen{false};

void OnUserSignal(int number) { (number == SIGUSR1 ? g_show : g_reopen).store(true); }

} // namespace

void WatchUserSignals()
{
    struct sigaction action {};
    action.sa_handler = &OnUserSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    // Held since the start (HoldRequestSignals): one that came meanwhile is
    // taken now.
    sigset_t users;
    sigemptyset(&users);
    sigaddset(&users, SIGUSR1);
    sigaddset(&users, SIGUSR2);
    pthread_sigmask(SIG_UNBLOCK, &users, nullptr);
}

bool TakeShowRequest() { return g_show.exchange(false); }

bool TakeReopenRequest() { return g_reopen.exchange(false); }

} // namespace ZyPort
