/* StopSignal.h: SIGINT, SIGTERM and SIGHUP ask mkpackage to stop. The signal
 * is noted and the programs mkpackage runs are ended at once; the loops that
 * read, write or wait give up, and what was half-written is removed before
 * mkpackage ends by that same signal. */
#ifndef VONTARO_STOP_SIGNAL_H
#define VONTARO_STOP_SIGNAL_H

#include "ChildPipeline.h"

#include <signal.h>

/* The signal that asked mkpackage to stop, 0 while none has; set by the
 * handler, read by every loop that waits and by Fail. */
extern volatile sig_atomic_t stopSignal;

/* Installs the handler; main calls it first. A signal the caller ignores
 * (nohup) stays ignored. */
void CatchStopSignals();

/* The pipeline's programs are ended by the stop signal's handler from now
 * on, and at once when the signal has come already; --extract calls it
 * right after starting them and StopEndingChildren once it has reaped them. */
void EndChildrenOnStop(const ChildPipeline &pipeline);
void StopEndingChildren();
/* Sends SIGTERM to the programs noted, as the handler does. */
void EndChildren();

/* Ends mkpackage by the stop signal, when one came; main calls it last, once
 * everything half-written is removed. */
void EndByStopSignal();

#endif
