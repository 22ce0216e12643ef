/* InheritedSignals.cpp: records the signal state the installer inherited and
 * puts it back for the programs it starts, SIGPIPE excepted. */
#include "InheritedSignals.h"

#include <cstring>

static bool recorded = false;
static sigset_t ignoredAtStart;
static sigset_t blockedAtStart;

/* SIGKILL and SIGSTOP cannot be changed, and the C library keeps a few
 * real-time signals for itself: sigaction refuses those, which is harmless. */
static bool Changeable(int signalNumber)
{
    return signalNumber != SIGKILL && signalNumber != SIGSTOP;
}

void RecordInheritedSignals()
{
    if (recorded)
        return;
    recorded = true;
    sigemptyset(&ignoredAtStart);
    for (int signalNumber = 1; signalNumber < NSIG; signalNumber++) {
        struct sigaction action;
        if (sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            sigaddset(&ignoredAtStart, signalNumber);
    }
    sigprocmask(SIG_BLOCK, nullptr, &blockedAtStart);
    bool childSignalIgnored = sigismember(&ignoredAtStart, SIGCHLD) == 1;
    /* The one exception for every program the installer starts: SIGPIPE at
     * its default action and unblocked, so a program whose reader has gone
     * ends. */
    sigdelset(&ignoredAtStart, SIGPIPE);
    sigdelset(&blockedAtStart, SIGPIPE);

    if (childSignalIgnored) {
        struct sigaction standard;
        std::memset(&standard, 0, sizeof standard);
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(SIGCHLD, &standard, nullptr);
    }
}

const sigset_t *InheritedIgnoredSignals()
{
    RecordInheritedSignals();
    return &ignoredAtStart;
}

const sigset_t *InheritedBlockedSignals()
{
    RecordInheritedSignals();
    return &blockedAtStart;
}

InheritedSignalsRestored::InheritedSignalsRestored()
{
    RecordInheritedSignals();
    /* Nothing may arrive half-way, while a handler of ours is already gone. */
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &savedMask_);
    for (int signalNumber = 1; signalNumber < NSIG; signalNumber++) {
        std::memset(&saved_[signalNumber], 0, sizeof saved_[signalNumber]);
        if (!Changeable(signalNumber) || sigaction(signalNumber, nullptr, &saved_[signalNumber]) != 0)
            continue;
        struct sigaction inherited;
        std::memset(&inherited, 0, sizeof inherited);
        inherited.sa_handler =
            sigismember(&ignoredAtStart, signalNumber) == 1 ? SIG_IGN : SIG_DFL;
        sigemptyset(&inherited.sa_mask);
        sigaction(signalNumber, &inherited, nullptr);
    }
    sigprocmask(SIG_SETMASK, &blockedAtStart, nullptr);
}

InheritedSignalsRestored::~InheritedSignalsRestored()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int signalNumber = 1; signalNumber < NSIG; signalNumber++)
        if (Changeable(signalNumber))
            sigaction(signalNumber, &saved_[signalNumber], nullptr);
    sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
}
