/* PayloadThreads.h: how many threads compress a payload when mkpackage makes
 * a package, and decompress it when mkpackage checks, lists or unpacks one. */
#ifndef VONTARO_PAYLOAD_THREADS_H
#define VONTARO_PAYLOAD_THREADS_H

/* The number --threads gave; 0 when none was given. Set by mkpackage.cpp
 * from the command line, read through PayloadThreads(). */
extern unsigned threadsOption;

/* The largest number --threads takes. */
constexpr unsigned maximumThreads = 256;

/* The threads to use: --threads, else the cores mkpackage may run on. Read
 * by the payload's writer and reader. */
unsigned PayloadThreads();

#endif
