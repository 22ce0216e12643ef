/* PayloadCopy.cpp: the copy loop of the extraction: the payload goes from the
 * package into the pipe, spliced where the file system allows, and the copy
 * waits for bunzip2 in bursts rather than page by page; after it, the wait for
 * the pipeline to finish, with the caller serviced as during the copy. */
#include "PayloadCopy.h"

#include "Descriptor.h"
#include "PackageReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

/* The pipe into bunzip2 is asked to hold this much, so that the copy can run
 * well ahead of bunzip2 and refill the pipe in bursts while bunzip2 works. */
static constexpr int pipeCapacityWanted = 1 << 20;
/* Longest wait for bunzip2 to take from a pipe that is full enough; the
 * caller is called back after each wait. */
static constexpr double longestWait = 0.020;
/* bunzip2's appetite before it has been measured, bytes per second: high,
 * so that the first waits are short. */
static constexpr double firstDrainRate = 32.0 * 1048576;

namespace {

/* The copy's state: where the payload comes from and where it goes. The
 * package is read through its descriptor at explicit positions, so what
 * stdio has buffered does not matter. */
struct PayloadFeed {
    int package = -1;          /* the package file */
    off_t position = 0;        /* the next byte of the package to read */
    int pipe = -1;             /* the write end into bunzip2 */
    bool pipeOpen = true;      /* false once bunzip2 has gone */
    bool spliceWorks = true;   /* false where the package's file system cannot splice */
    long highMark = 0;         /* above this many bytes in the pipe the copy waits... */
    long lowMark = 0;          /* ...until bunzip2 has taken it down to this */
    long queuedAtMost = 0;     /* bytes in the pipe, counted high: sent since last asked */
    double drainRate = firstDrainRate;  /* bytes per second bunzip2 was last seen to take */
    const CopyHooks *hooks = nullptr;  /* the caller's: after each chunk, after each wait */
    char chunk[trailerWindowSize];
};

/* A pipeline that ends early must not kill the copying process with SIGPIPE:
 * while this lives, writes into it fail with EPIPE instead, and the caller's
 * disposition is put back afterwards. The programs of the pipeline start with
 * their own (InheritedSignals). */
class PipeSignalIgnored {
public:
    PipeSignalIgnored()
    {
        struct sigaction ignore;
        std::memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &saved_);
    }
    ~PipeSignalIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored &) = delete;
    PipeSignalIgnored &operator=(const PipeSignalIgnored &) = delete;

private:
    struct sigaction saved_;
};

} // namespace

static void WidenPipe(int fd);
static size_t SendPayload(PayloadFeed *feed, size_t count);
static size_t ReadPackage(PayloadFeed *feed, size_t count);
static void WriteChunk(PayloadFeed *feed, const char *bytes, size_t count);
static void SetPipeMarks(PayloadFeed *feed);
static void PaceFeed(PayloadFeed *feed);
static bool WaitForRoom(PayloadFeed *feed);
static long QueuedBytes(const PayloadFeed *feed);
static double Now();
static void WaitServicing(const ChildPipeline *pipeline, const CopyHooks &hooks);
static int OpenProcessDescriptor(pid_t pid);

off_t CopyPayload(int package, off_t start, off_t payloadSize, int pipe, const CopyHooks &hooks)
{
    PipeSignalIgnored pipeSignal;
    PayloadFeed feed;
    feed.package = package;
    feed.position = start;
    feed.pipe = pipe;
    feed.hooks = &hooks;
    WidenPipe(pipe);
    SetPipeMarks(&feed);
    off_t sent = 0;
    for (;;) {
        /* A chunk is the next 8192 bytes of the package: its payload part
         * goes into the pipe, what follows the payload is only read. */
        size_t payloadPart = size_t(std::min<off_t>(sizeof feed.chunk, payloadSize - sent));
        size_t count = SendPayload(&feed, payloadPart);
        if (count == payloadPart && payloadPart < sizeof feed.chunk)
            count += ReadPackage(&feed, sizeof feed.chunk - payloadPart);
        if (count == 0)
            break;
        sent += off_t(std::min(count, payloadPart));

        if (hooks.chunkDone)
            hooks.chunkDone(hooks.closure, sent, payloadSize);
        if (sent < payloadSize)
            PaceFeed(&feed);
    }
    return sent;
}

bool FinishPipelineServiced(ChildPipeline *pipeline, const CopyHooks &hooks)
{
    /* bunzip2 sees the end of its input now, and the pipeline runs down. */
    if (pipeline->input >= 0)
        close(pipeline->input);
    pipeline->input = -1;
    if (hooks.watched >= 0 && hooks.waited)
        WaitServicing(pipeline, hooks);
    /* Every program has ended by now: this only collects the statuses. */
    return FinishPipeline(pipeline);
}

/* Called by CopyPayload before the first chunk. A larger pipe lets the copy
 * wait for many chunks' worth of room instead of being woken for every page
 * bunzip2 takes; when the system refuses, the pipe keeps its size. Writes
 * never block: the copy waits for room itself (PaceFeed). */
static void WidenPipe(int fd)
{
    fcntl(fd, F_SETPIPE_SZ, pipeCapacityWanted);
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

/* Moves count bytes of the payload into the pipe, from the page cache
 * straight into the pipe where the file system allows (splice), else through
 * the chunk buffer. Once bunzip2 has gone, the bytes are only read. Returns
 * the bytes taken from the package, fewer than count only at its end. */
static size_t SendPayload(PayloadFeed *feed, size_t count)
{
    size_t taken = 0;
    while (taken < count) {
        if (!feed->pipeOpen || !feed->spliceWorks) {
            size_t got = ReadPackage(feed, count - taken);
            if (got == 0)
                break;
            if (feed->pipeOpen)
                WriteChunk(feed, feed->chunk, got);
            taken += got;
            continue;
        }
        ssize_t moved = splice(feed->package, &feed->position, feed->pipe, nullptr,
                               count - taken, SPLICE_F_MOVE);
        if (moved > 0) {
            taken += size_t(moved);
            feed->queuedAtMost += long(moved);
        } else if (moved == 0) {
            break;
        } else if (errno == EAGAIN) {
            feed->pipeOpen = WaitForRoom(feed);
        } else if (errno == EPIPE) {
            feed->pipeOpen = false;
        } else if (errno != EINTR) {
            feed->spliceWorks = false;
        }
    }
    return taken;
}

/* Reads up to count bytes (at most a chunk) of the package into the chunk
 * buffer; returns how many, 0 at its end or on a read error. */
static size_t ReadPackage(PayloadFeed *feed, size_t count)
{
    size_t got = 0;
    while (got < count) {
        ssize_t n = pread(feed->package, feed->chunk + got, count - got, feed->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
        feed->position += n;
    }
    return got;
}

static void WriteChunk(PayloadFeed *feed, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(feed->pipe, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN && WaitForRoom(feed))
                continue;
            feed->pipeOpen = false;
            return;
        }
        bytes += written;
        count -= size_t(written);
        feed->queuedAtMost += long(written);
    }
}

/* A chunk spliced from an unaligned position of the package takes three of
 * the pipe's pages for two pages' worth of bytes, so the pipe surely holds
 * two thirds of its size: waiting starts above half of that, and ends when
 * bunzip2 has taken the pipe down to a quarter of it. */
static void SetPipeMarks(PayloadFeed *feed)
{
    long capacity = fcntl(feed->pipe, F_GETPIPE_SZ);
    if (capacity <= 0)
        capacity = 65536;
    feed->highMark = capacity / 3;
    feed->lowMark = capacity / 6;
}

/* Called between chunks while payload remains. When the pipe is full enough,
 * waits until bunzip2 has taken it down to the low mark: each wait lasts as
 * long as bunzip2 was last seen to need for that, within longestWait, and
 * ends early when the watched descriptor (the X connection) has input or
 * bunzip2 has gone. The caller's hook runs after each wait, so the window is
 * serviced. So the copy runs in bursts of many chunks, woken a few dozen
 * times a second instead of for every page bunzip2 takes, and bunzip2 always
 * finds bytes waiting. */
static void PaceFeed(PayloadFeed *feed)
{
    if (!feed->pipeOpen || feed->queuedAtMost <= feed->highMark)
        return;
    long queued = QueuedBytes(feed);
    if (queued <= feed->highMark) {
        feed->queuedAtMost = queued;
        return;
    }
    while (queued > feed->lowMark) {
        double seconds = std::clamp(double(queued - feed->lowMark) / feed->drainRate, 0.001,
                                    longestWait);
        int watchedInput = feed->hooks->watched;
        struct pollfd watched[2] = {{feed->pipe, 0, 0}, {watchedInput, POLLIN, 0}};
        struct timespec timeout;
        timeout.tv_sec = 0;
        timeout.tv_nsec = long(seconds * 1e9);
        double started = Now();
        int ready = ppoll(watched, watchedInput >= 0 ? 2 : 1, &timeout, nullptr);
        double waited = Now() - started;
        if (ready > 0 && (watched[0].revents & (POLLERR | POLLHUP)))
            break;  /* bunzip2 has gone; the next write finds out */
        long left = QueuedBytes(feed);
        if (left < queued && waited >= 0.0005)
            feed->drainRate = double(queued - left) / waited;
        else if (left >= queued)
            feed->drainRate /= 2;
        queued = left;
        if (feed->hooks->waited)
            feed->hooks->waited(feed->hooks->closure);
    }
    feed->queuedAtMost = queued;
}

/* Inside a chunk the pipe is full: waits, without servicing the window, until
 * bunzip2 takes from it. Returns false when bunzip2 has gone. */
static bool WaitForRoom(PayloadFeed *feed)
{
    struct pollfd watched = {feed->pipe, POLLOUT, 0};
    if (poll(&watched, 1, -1) < 0)
        return errno == EINTR;
    return !(watched.revents & (POLLERR | POLLHUP));
}

/* Bytes waiting in the pipe for bunzip2. */
static long QueuedBytes(const PayloadFeed *feed)
{
    int queued = 0;
    if (ioctl(feed->pipe, FIONREAD, &queued) != 0)
        return 0;
    return queued;
}

static double Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/* Sleeps until every program of the pipeline has ended, and calls the
 * caller's hook each time the watched descriptor has input meanwhile. The
 * programs are watched through process descriptors, which become readable
 * when the process ends; the statuses are left for FinishPipeline. Where the
 * system gives no process descriptors it returns at once, and FinishPipeline
 * waits without servicing. */
static void WaitServicing(const ChildPipeline *pipeline, const CopyHooks &hooks)
{
    Descriptor processes[pipelineMaxPrograms];
    struct pollfd watched[pipelineMaxPrograms + 1];
    int count = 0;
    for (int i = 0; i < pipeline->count; i++) {
        processes[i].Reset(OpenProcessDescriptor(pipeline->pids[i]));
        if (processes[i].Get() < 0)
            break;
        watched[count++] = {processes[i].Get(), POLLIN, 0};
    }
    int running = count == pipeline->count ? count : 0;
    watched[count] = {hooks.watched, POLLIN, 0};
    while (running > 0) {
        if (poll(watched, nfds_t(count + 1), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < count; i++) {
            if (watched[i].fd >= 0 && watched[i].revents != 0) {
                processes[i].Close();
                watched[i].fd = -1;  /* poll passes over negative descriptors */
                running--;
            }
        }
        short input = watched[count].revents;
        if (input & POLLIN)
            hooks.waited(hooks.closure);
        /* A connection that has gone would wake every poll: stop watching it. */
        if (input & (POLLERR | POLLHUP | POLLNVAL))
            watched[count].fd = -1;
    }
}

/* A descriptor that becomes readable when the process ends, or -1. */
static int OpenProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}
