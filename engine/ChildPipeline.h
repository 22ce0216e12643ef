/* ChildPipeline.h: runs programs as a pipeline of child processes started
 * from argument vectors, with no shell string in between. Free of X: the
 * extraction and the package producer both use it. */
#ifndef VONTARO_CHILD_PIPELINE_H
#define VONTARO_CHILD_PIPELINE_H

#include <signal.h>
#include <sys/types.h>

constexpr int pipelineMaxPrograms = 3;

/* Standard input of the first program / standard output of the last one:
 * a descriptor, or one of these. */
constexpr int pipeInherit = -1;   /* the caller's own descriptor */
constexpr int pipeToCaller = -2;  /* a new pipe whose other end the caller gets */

struct ChildPipeline {
    pid_t pids[pipelineMaxPrograms] = {-1, -1, -1};
    int count = 0;
    int input = -1;       /* write end to the first program, when asked for */
    int output = -1;      /* read end from the last program, when asked for */
    const char *failedProgram = nullptr;  /* the program that could not be started */
    int startError = 0;   /* its errno */
};

/* How the children's signals are set up when they start. */
struct ChildSignals {
    sigset_t ignored;  /* ignored in the children; every other signal at its default action */
    sigset_t blocked;  /* the children's signal mask */
};

/* What else the children start with. */
struct ChildSetup {
    char *const *environment = nullptr;  /* null: the caller's own */
    int umask = -1;                      /* negative: the caller's own */
};

/* Starts the programs, each program's output feeding the next one's input.
 * Element 0 of each argument vector is the program's file, run by that path
 * without a search of PATH: the caller decides which file runs. inputFd and
 * outputFd are descriptors, or the values above. With signals null the
 * children start with every signal at its default action and none blocked,
 * whatever the caller has ignored or blocked. With setup null they get the
 * caller's environment and umask. On failure the programs already started
 * are waited for and false is returned. */
bool StartPipeline(ChildPipeline *pipeline, const char *const *const programs[], int count,
                   int inputFd, int outputFd, const ChildSignals *signals = nullptr,
                   const ChildSetup *setup = nullptr);

/* Closes the caller's ends and waits for every program; true when each one
 * exited with status 0. */
bool FinishPipeline(ChildPipeline *pipeline);

#endif
