/* StopSignal.cpp: notes the signal that asks mkpackage to stop, and ends
 * mkpackage by it once the clean-up is done. */
#include "StopSignal.h"

#include <cstring>
#include <initializer_list>

volatile sig_atomic_t stopSignal = 0;

static void NoteStopSignal(int number)
{
    stopSignal = number;
}

/* Without SA_RESTART, so that a waiting poll, read or write returns. */
void CatchStopSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction before;
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
}

void EndByStopSignal()
{
    if (stopSignal) {
        signal(stopSignal, SIG_DFL);
        raise(stopSignal);
    }
}
