/* ExtractionPipeline.h: the pipeline "bunzip2 | tar xf -" that unpacks the
 * payload: which files run as its programs, and how they start. Free of X. */
#ifndef VONTARO_EXTRACTION_PIPELINE_H
#define VONTARO_EXTRACTION_PIPELINE_H

#include "ChildPipeline.h"

#include <string>

/* The files that run as the pipeline's programs, as the search path gave
 * them; an empty path for a program that was not found. */
struct ExtractionPrograms {
    std::string bunzip2;
    std::string tar;
};

/* Looks bunzip2 and tar up in the absolute entries of PATH. Returns null when
 * both were found, otherwise the name of the first one missing. Install calls
 * it among its checks, to name a missing program while page 2 still shows;
 * Extract and mkpackage --extract call it before they change into the
 * directory they unpack in, and start what it found. */
const char *FindExtractionPrograms(ExtractionPrograms *programs);

/* Starts the pipeline in the working directory, its input a pipe to the
 * caller, by exactly these files. The programs get the signal dispositions
 * and mask the installer was started with, except SIGPIPE: at its default
 * action and unblocked, so a program whose reader has gone ends. A program
 * that was not found fails to start with ENOENT. */
bool StartExtractionPipeline(const ExtractionPrograms &programs, ChildPipeline *pipeline);

#endif
