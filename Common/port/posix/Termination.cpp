// The end request as the end of standard input: the handler puts /dev/null in
// place of descriptor 0 (dup2 is safe in a signal handler), so that a request
// that comes just before a read is not lost; the signal itself interrupts a
// read under way.
#include "ZyPort/Termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace ZyPort {

namespace {

int g_nothing = -1;

extern "C" void OnTermination(int) { dup2(g_nothing, STDIN_FILENO); }

} // namespace

void WatchTermination()
{
    if (g_nothing < 0)
        g_nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (g_nothing < 0)
        return; // the signals keep ending the process
    struct sigaction action {};
    action.sa_handler = &OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a waiting read returns at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace ZyPort
