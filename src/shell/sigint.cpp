// Ctrl-C in an interactive session on a terminal: SIGINT raises the number
// library's interrupt request instead of ending the process. A computation
// then stops at its next check (the statement loop reports it); at the
// prompt the line reader may look at the request and clear it. Everywhere
// else SIGINT keeps its default action.
#include <signal.h>

#include "shell/shell.h"

namespace {

// Only the async-signal-safe atomic store: everything else happens where
// the request is looked at.
extern "C" void onInterrupt(int) {
    mpInterruptRequest();
}

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads restart: plain line reading must not see EINTR as an input error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}
