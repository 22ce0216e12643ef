/* PayloadCopy.h: moves the payload out of the package file into the pipe to
 * the extraction pipeline, chunk by chunk, paced so that bunzip2 always finds
 * bytes waiting, then waits for the pipeline to finish. Free of X: what a
 * window needs between chunks and while the pipeline finishes reaches it
 * through the hooks. */
#ifndef VONTARO_PAYLOAD_COPY_H
#define VONTARO_PAYLOAD_COPY_H

#include "ChildPipeline.h"

#include <sys/types.h>

/* What the copy calls back, each with the closure. */
struct CopyHooks {
    /* After every chunk read from the package, those holding only trailer
     * bytes too: sent is the payload bytes counted as sent so far, of size. */
    void (*chunkDone)(void *closure, off_t sent, off_t size) = nullptr;
    /* After every wait for bunzip2 to take from a full pipe, and whenever
     * the watched descriptor has input while the pipeline finishes. */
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

/* After the copy: closes the caller's ends of the pipeline and waits for each
 * of its programs, as FinishPipeline does, while bunzip2 and tar work through
 * what the copy sent. The wait watches the programs' ends and the watched
 * descriptor together, and calls hooks.waited whenever that descriptor has
 * input, so the window is serviced as during the copy; nothing runs while
 * nothing arrives. Without a watched descriptor and waited hook, or where the
 * system gives no process descriptors, it is FinishPipeline. True when each
 * program exited with status 0. Called by Extract. */
bool FinishPipelineServiced(ChildPipeline *pipeline, const CopyHooks &hooks);

#endif
