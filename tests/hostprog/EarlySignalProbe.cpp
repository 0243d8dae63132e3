// Loaded into zype-host with LD_PRELOAD by check-early-signals.py: while the
// shared libraries start (before main), it tells the test that the program
// runs (a byte on the descriptor named by ZYPE_PROBE_FD), then waits, up to
// 10 s, until the signal the test sends is pending. A program that holds
// the signal from its first moment keeps it pending; one that does not is
// ended by it here.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool AnyPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGHUP) == 1 || sigismember(&pending, SIGUSR1) == 1 ||
           sigismember(&pending, SIGUSR2) == 1;
}

__attribute__((constructor)) void WaitForTheSignal()
{
    const char *fd = std::getenv("ZYPE_PROBE_FD");
    if (fd == nullptr)
        return;
    const int out = std::atoi(fd);
    if (write(out, "x", 1) != 1)
        return;
    close(out);
    const timespec tick{0, 1000000};
    for (int i = 0; i < 10000 && !AnyPending(); ++i)
        nanosleep(&tick, nullptr);
}

} // namespace
