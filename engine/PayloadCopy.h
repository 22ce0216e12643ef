/* PayloadCopy.h: moves the payload out of the package file into the pipe to
 * the extraction pipeline, chunk by chunk, paced so that bunzip2 always finds
 * bytes waiting. Free of X: what a window needs between chunks reaches it
 * through the hooks. */
#ifndef VONTARO_PAYLOAD_COPY_H
#define VONTARO_PAYLOAD_COPY_H

#include <sys/types.h>

/* What the copy calls back, each with the closure. */
struct CopyHooks {
    /* After every chunk read from the package, those holding only trailer
     * bytes too: sent is the payload bytes counted as sent so far, of size. */
    void (*chunkDone)(void *closure, off_t sent, off_t size) = nullptr;
    /* After every wait for bunzip2 to take from a full pipe. */
    void (*waited)(void *closure) = nullptr;
    /* A descriptor whose input ends a wait early (the X connection), or -1. */
    int watched = -1;
    void *closure = nullptr;
};

/* Reads the package from position start to the end of the file in chunks of
 * trailerWindowSize bytes and writes the first payloadSize of those bytes,
 * and no more, into pipe, the write end into the pipeline; the pipe is
 * widened and made non-blocking first. A pipeline that has ended early gets
 * no more writes, and its status reports the failure: SIGPIPE is ignored
 * while this runs, and the caller's disposition put back. Returns the payload
 * bytes counted as sent, fewer than payloadSize only when the package ends
 * early. Called by Extract. */
off_t CopyPayload(int package, off_t start, off_t payloadSize, int pipe, const CopyHooks &hooks);

#endif
