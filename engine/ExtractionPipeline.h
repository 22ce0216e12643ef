/* ExtractionPipeline.h: the pipeline "bunzip2 | tar xf -" that unpacks the
 * payload: which files run as its programs, and how they start. Free of X. */
#ifndef VONTARO_EXTRACTION_PIPELINE_H
#define VONTARO_EXTRACTION_PIPELINE_H

#include "ChildPipeline.h"

/* Looks bunzip2 and tar up in the absolute entries of PATH and keeps their
 * paths for the next StartExtractionPipeline. Install calls it among its
 * checks, before anything changes into the destination. Returns null when
 * both were found, otherwise the name of the first one missing. */
const char *FindExtractionPrograms();

/* Starts the pipeline in the working directory, its input a pipe to the
 * caller, by exactly the paths the last FindExtractionPrograms kept (found
 * now when none are kept), and forgets them. The programs get the signal
 * dispositions and mask the installer was started with, except SIGPIPE:
 * at its default action and unblocked, so a program whose reader has gone
 * ends. A program that was not found fails to start with ENOENT. */
bool StartExtractionPipeline(ChildPipeline *pipeline);

#endif
