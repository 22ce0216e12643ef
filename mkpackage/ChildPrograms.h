/* ChildPrograms.h: the programs --extract runs (the installer's bunzip2 and
 * tar), with their error output kept aside for its message, and ended early
 * when a stop signal comes. */
#ifndef VONTARO_CHILD_PROGRAMS_H
#define VONTARO_CHILD_PROGRAMS_H

#include "ChildPipeline.h"

#include <cstdio>
#include <functional>
#include <string>

/* The error output of the programs mkpackage runs, kept in a file of its own
 * so that a fault still reads as one line: the first thing they said is
 * added to mkpackage's own message. */
class ChildMessages {
public:
    ChildMessages() : file_(std::tmpfile()) {}
    ~ChildMessages();
    ChildMessages(const ChildMessages &) = delete;
    ChildMessages &operator=(const ChildMessages &) = delete;

    /* Runs start, which starts programs, with the error output going to the
     * file, so that the programs keep it; mkpackage's own is back after. */
    bool Capture(const std::function<bool()> &start);
    /* ": <first non-empty line>", or "" when they said nothing. */
    std::string FirstLine() const;

private:
    FILE *file_;
};

/* FinishPipeline, but a stop signal that arrives while the programs run
 * ends them. */
bool EndPipeline(ChildPipeline *pipeline);

/* "cannot start <program>: <reason>" for a pipeline that did not start. */
std::string StartError(const ChildPipeline &pipeline);

#endif
