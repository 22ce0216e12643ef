/* PayloadFeed.cpp: moves a payload into a pipeline and the pipeline's output
 * back out, waiting on both ends at once, so that a program that writes
 * before it has read everything never stalls the other side. */
#include "PayloadFeed.h"

#include "ChildPrograms.h"
#include "StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

/* One feeding: the chunk read from the package and how much of it the
 * pipeline has taken so far. */
struct Feed {
    FILE *package;
    off_t size;
    off_t left;                  /* payload bytes not yet read from the package */
    ChildPipeline *pipeline;
    std::vector<char> in, out;   /* the chunk going in; what comes back */
    size_t pending = 0;          /* bytes of the chunk */
    size_t done = 0;             /* of them, taken by the pipeline */
    bool readFault = false;      /* the package ended before the payload did */
};

} // namespace

/* Reads the next chunk once the pipeline has taken the last one. At the end
 * of the payload, or when the package cannot be read, the pipeline's input is
 * closed instead and false returned. */
static bool ReadNextChunk(Feed *feed, const std::function<void(off_t)> &sent)
{
    if (sent)
        sent(feed->size - feed->left);
    if (feed->left == 0) {
        CloseEnd(&feed->pipeline->input);
        return false;
    }
    feed->pending = std::fread(feed->in.data(), 1,
                               size_t(std::min<off_t>(feed->left, off_t(feed->in.size()))),
                               feed->package);
    feed->done = 0;
    if (feed->pending == 0) {
        feed->readFault = true;
        CloseEnd(&feed->pipeline->input);
        return false;
    }
    feed->left -= off_t(feed->pending);
    return true;
}

static void WriteChunk(Feed *feed)
{
    ssize_t written = write(feed->pipeline->input, feed->in.data() + feed->done,
                            feed->pending - feed->done);
    if (written > 0) {
        feed->done += size_t(written);
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        /* The pipeline stopped reading; its status tells why. */
        CloseEnd(&feed->pipeline->input);
    }
}

static void ReadBack(Feed *feed, const std::function<void(const char *, size_t)> &sink)
{
    ssize_t got = read(feed->pipeline->output, feed->out.data(), feed->out.size());
    if (got > 0)
        sink(feed->out.data(), size_t(got));
    else if (got == 0 || (errno != EAGAIN && errno != EINTR))
        CloseEnd(&feed->pipeline->output);
}

/* Waits until the pipeline can take bytes or has some to give, and moves
 * them. False when the wait fails for another reason than a signal. */
static bool Exchange(Feed *feed, const std::function<void(const char *, size_t)> &sink)
{
    ChildPipeline *pipeline = feed->pipeline;
    struct pollfd fds[2];
    int count = 0;
    if (pipeline->input >= 0)
        fds[count++] = {pipeline->input, POLLOUT, 0};
    if (pipeline->output >= 0)
        fds[count++] = {pipeline->output, POLLIN, 0};
    if (poll(fds, nfds_t(count), -1) < 0)
        return errno == EINTR;
    for (int i = 0; i < count; i++) {
        if (!fds[i].revents)
            continue;
        if (fds[i].fd == pipeline->input)
            WriteChunk(feed);
        else
            ReadBack(feed, sink);
    }
    return true;
}

bool FeedPayload(FILE *package, const PayloadLocation &location, ChildPipeline *pipeline,
                 const std::function<void(const char *, size_t)> &sink,
                 const std::function<void(off_t)> &sent)
{
    fseeko(package, location.offset, SEEK_SET);
    fcntl(pipeline->input, F_SETFL, fcntl(pipeline->input, F_GETFL) | O_NONBLOCK);
    Feed feed{package, location.size, location.size, pipeline,
              std::vector<char>(copyBufferSize), std::vector<char>(copyBufferSize)};
    while (pipeline->input >= 0 || pipeline->output >= 0) {
        if (stopSignal)
            return false;
        if (pipeline->input >= 0 && feed.pending == feed.done && !ReadNextChunk(&feed, sent))
            continue;
        if (!Exchange(&feed, sink))
            return false;
    }
    return !feed.readFault;
}
