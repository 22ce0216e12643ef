/* ChildPipeline.h: runs programs as a pipeline of child processes started
 * from argument vectors, with no shell string in between. Free of X: the
 * extraction and the package producer both use it. */
#ifndef VONTARO_CHILD_PIPELINE_H
#define VONTARO_CHILD_PIPELINE_H

#include <sys/types.h>

enum { pipelineMaxPrograms = 3 };

/* Standard input of the first program / standard output of the last one. */
enum {
    PIPE_INHERIT = -1,    /* the caller's own descriptor */
    PIPE_TO_CALLER = -2   /* a new pipe whose other end the caller gets */
};

struct ChildPipeline {
    pid_t pids[pipelineMaxPrograms] = {-1, -1, -1};
    int count = 0;
    int input = -1;       /* write end to the first program, when asked for */
    int output = -1;      /* read end from the last program, when asked for */
    const char *failedProgram = nullptr;  /* the program that could not be started */
    int startError = 0;   /* its errno */
};

/* Starts the programs, each found on the search path, each program's output
 * feeding the next one's input. inputFd and outputFd are descriptors, or the
 * values above. The children start with every signal at its default action
 * and none blocked, whatever the caller has ignored. On failure the programs
 * already started are waited for and false is returned. */
bool StartPipeline(ChildPipeline *pipeline, const char *const *const programs[], int count,
                   int inputFd, int outputFd);

/* Closes the caller's ends and waits for every program; true when each one
 * exited with status 0. */
bool FinishPipeline(ChildPipeline *pipeline);

#endif
