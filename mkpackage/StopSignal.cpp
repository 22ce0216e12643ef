/* StopSignal.cpp: notes the signal that asks mkpackage to stop, ends the
 * programs it runs, and ends mkpackage by it once the clean-up is done. */
#include "StopSignal.h"

#include <cstring>
#include <initializer_list>

volatile sig_atomic_t stopSignal = 0;

/* The programs to end, read by the handler. */
static volatile pid_t children[pipelineMaxPrograms] = {-1, -1, -1};

void EndChildren()
{
    for (int i = 0; i < pipelineMaxPrograms; i++) {
        if (children[i] > 0)
            kill(children[i], SIGTERM);
    }
}

static void NoteStopSignal(int number)
{
    stopSignal = number;
    EndChildren();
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

void EndChildrenOnStop(const ChildPipeline &pipeline)
{
    for (int i = 0; i < pipelineMaxPrograms; i++)
        children[i] = i < pipeline.count ? pipeline.pids[i] : -1;
    if (stopSignal)
        EndChildren();
}

void StopEndingChildren()
{
    for (int i = 0; i < pipelineMaxPrograms; i++)
        children[i] = -1;
}

void EndByStopSignal()
{
    if (stopSignal) {
        signal(stopSignal, SIG_DFL);
        raise(stopSignal);
    }
}
