/* ChildPrograms.h: the programs mkpackage runs (tar, bzip2, bunzip2), started
 * from the search path with their error output kept aside for its message, and
 * ended early when a stop signal comes. */
#ifndef VONTARO_CHILD_PROGRAMS_H
#define VONTARO_CHILD_PROGRAMS_H

#include "ChildPipeline.h"

#include <cstdio>
#include <string>

/* The buffers through which mkpackage passes bytes to and from its programs. */
enum { copyBufferSize = 65536 };

/* The installer's own extraction pipeline, run in the destination. */
extern const char *const bunzip2Command[];
extern const char *const tarExtractCommand[];

/* The error output of the programs mkpackage runs, kept in a file of its own
 * so that a fault still reads as one line: the first thing they said is
 * added to mkpackage's own message. */
class ChildMessages {
public:
    ChildMessages() : file_(std::tmpfile()) {}
    ~ChildMessages();
    ChildMessages(const ChildMessages &) = delete;
    ChildMessages &operator=(const ChildMessages &) = delete;

    /* StartPipeline with the children's error output going to the file. The
     * programs run by path: each is looked up in the absolute entries of
     * PATH, as the installer looks up its own. */
    bool Start(ChildPipeline *pipeline, const char *const *const programs[], int count,
               int inputFd, int outputFd);
    /* ": <first line>", or "" when they said nothing. */
    std::string FirstLine() const;

private:
    FILE *file_;
};

/* Closes one of mkpackage's ends of a pipeline, when open, and marks it
 * closed. Used by EndPipeline and by the payload feed. */
void CloseEnd(int *fd);

/* FinishPipeline, but a stop signal that arrives while the programs run
 * ends them. */
bool EndPipeline(ChildPipeline *pipeline);

/* "cannot start <program>: <reason>" for a pipeline that did not start. */
std::string StartError(const ChildPipeline &pipeline);

#endif
