/* InheritedSignals.h: the signal dispositions and mask the installer was
 * started with. The programs it starts get them back, as a shell passes them
 * on to the commands it runs. */
#ifndef VONTARO_INHERITED_SIGNALS_H
#define VONTARO_INHERITED_SIGNALS_H

#include <signal.h>

/* Notes which signals the installer was started with ignored and which
 * blocked. main calls it first, before the toolkit can change anything; a
 * program that never calls it (a test driving Extract) gets the state at the
 * first question below. An inherited ignored SIGCHLD is then set to its
 * default action in the installer itself: otherwise the kernel reaps the
 * pipeline's programs and their statuses cannot be collected. */
void RecordInheritedSignals();

/* The signals that were ignored, and those blocked, when the installer
 * started, as every program it starts gets them: all but SIGPIPE, which is
 * at its default action and unblocked in them, so that a program whose
 * reader has gone ends. */
const sigset_t *InheritedIgnoredSignals();
const sigset_t *InheritedBlockedSignals();

/* While it lives, every signal has the disposition and the process the mask
 * given above: ignored ones ignored, all others at their default action. The
 * hand-off puts it up right before it executes the launcher;
 * should that fail, the installer's own dispositions and mask come back. */
class InheritedSignalsRestored {
public:
    InheritedSignalsRestored();
    ~InheritedSignalsRestored();
    InheritedSignalsRestored(const InheritedSignalsRestored &) = delete;
    InheritedSignalsRestored &operator=(const InheritedSignalsRestored &) = delete;

private:
    struct sigaction saved_[NSIG];
    sigset_t savedMask_;
};

#endif
