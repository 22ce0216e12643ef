/* StopSignal.h: SIGINT, SIGTERM and SIGHUP ask mkpackage to stop. The signal
 * is noted: the loops that wait on the programs mkpackage runs give up, those
 * programs are ended, and what was half-written is removed before mkpackage
 * ends by that same signal. */
#ifndef VONTARO_STOP_SIGNAL_H
#define VONTARO_STOP_SIGNAL_H

#include <signal.h>

/* The signal that asked mkpackage to stop, 0 while none has; set by the
 * handler, read by every loop that waits and by Fail. */
extern volatile sig_atomic_t stopSignal;

/* Installs the handler; main calls it first. A signal the caller ignores
 * (nohup) stays ignored. */
void CatchStopSignals();

/* Ends mkpackage by the stop signal, when one came; main calls it last, once
 * everything half-written is removed. */
void EndByStopSignal();

#endif
