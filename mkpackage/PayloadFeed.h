/* PayloadFeed.h: writes a package's payload into a pipeline of programs while
 * reading what the pipeline gives back, neither side blocking the other. */
#ifndef VONTARO_PAYLOAD_FEED_H
#define VONTARO_PAYLOAD_FEED_H

#include "ChildPipeline.h"
#include "PackageReader.h"

#include <sys/types.h>

#include <cstdio>
#include <functional>

/* Feeds the payload at location in package into the pipeline's input and
 * hands what comes back from its output, when it has one for mkpackage, to
 * sink; sent, when given, hears how many payload bytes went in so far. False
 * when the package cannot be read, the wait on the pipeline fails or a stop
 * signal came; the pipeline's own faults show in its status. Called by
 * --check, --list and --extract, wherever the package stands. */
bool FeedPayload(FILE *package, const PayloadLocation &location, ChildPipeline *pipeline,
                 const std::function<void(const char *, size_t)> &sink,
                 const std::function<void(off_t)> &sent = nullptr);

#endif
