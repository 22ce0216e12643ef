/* ChildPipeline.cpp: starts a pipeline of programs with posix_spawnp and
 * collects every program's status, so a failure early in the pipeline is not
 * hidden by a later program that ends well. */
#include "ChildPipeline.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

static void CloseDescriptor(int *fd);

bool StartPipeline(ChildPipeline *pipeline, const char *const *const programs[], int count,
                   int inputFd, int outputFd)
{
    // A count outside 1 to pipelineMaxPrograms is refused before anything is opened or started, so
    // pids, with room for three, is never overrun; failedProgram stays unset on this path.
    if (count < 1 || count > pipelineMaxPrograms)
        return false;

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // With both flags set, each child starts with every signal at its default action and none
    // blocked, so a signal the installer ignores, such as SIGPIPE, does not pass on to bunzip2 or
    // tar.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    /* Every pipe end is close-on-exec, so each child keeps only the two it
     * gets as standard input and output, and the reader sees end of file. */
    int previousRead = -1;
    if (inputFd == PIPE_TO_CALLER) {
        int ends[2];
        // Nothing has been started yet, so the attributes are destroyed here and there is no child
        // to wait for.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            posix_spawnattr_destroy(&attributes);
            pipeline->failedProgram = programs[0][0];
            pipeline->startError = errno;
            return false;
        }
        previousRead = ends[0];
        pipeline->input = ends[1];
    } else if (inputFd >= 0) {
        previousRead = inputFd;
    }

    bool started = true;
    for (int i = 0; i < count && started; i++) {
        int nextRead = -1, write = -1;
        bool last = i == count - 1;
        // A pipe joins each program to the next, and follows the last one only when the caller
        // asked for its output; with count 2 and PIPE_INHERIT, i = 0 makes a pipe and i = 1 writes
        // to the inherited standard output.
        if (!last || outputFd == PIPE_TO_CALLER) {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) {
                pipeline->failedProgram = programs[i][0];
                pipeline->startError = errno;
                started = false;
                break;
            }
            nextRead = ends[0];
            write = ends[1];
        } else if (outputFd >= 0) {
            write = outputFd;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 in the child clears close-on-exec on the copy, so the standard descriptors survive
        // the exec while the pipe ends themselves do not.
        if (previousRead >= 0)
            posix_spawn_file_actions_adddup2(&actions, previousRead, STDIN_FILENO);
        if (write >= 0)
            posix_spawn_file_actions_adddup2(&actions, write, STDOUT_FILENO);
        pid_t pid = -1;
        int error = posix_spawnp(&pid, programs[i][0], &actions, &attributes,
                                 const_cast<char *const *>(programs[i]), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pipeline->failedProgram = programs[i][0];
            pipeline->startError = error;
            started = false;
        } else {
            // count grows only for a started child, so FinishPipeline waits for exactly those.
            pipeline->pids[pipeline->count++] = pid;
        }

        // The parent drops its copies of the ends it made, so the next reader sees end of file
        // once its writer exits; the caller's own inputFd and outputFd are left open.
        if (previousRead >= 0 && previousRead != inputFd)
            close(previousRead);
        if (write >= 0 && write != outputFd)
            close(write);
        previousRead = nextRead;
    }

    if (started && outputFd == PIPE_TO_CALLER)
        pipeline->output = previousRead;
    else if (previousRead >= 0 && previousRead != inputFd)
        close(previousRead);
    posix_spawnattr_destroy(&attributes);
    // Closes the caller's pipe end and waits for the children already started.
    if (!started)
        FinishPipeline(pipeline);
    return started;
}

bool FinishPipeline(ChildPipeline *pipeline)
{
    CloseDescriptor(&pipeline->input);
    CloseDescriptor(&pipeline->output);
    // With no child started the result is false.
    bool allWell = pipeline->count > 0;
    for (int i = 0; i < pipeline->count; i++) {
        int status = 0;
        pid_t done;
        do
            done = waitpid(pipeline->pids[i], &status, 0);
        while (done < 0 && errno == EINTR);
        // A child killed by a signal, one that exited with nonzero status, or a failed wait all
        // make the result false.
        if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            allWell = false;
        pipeline->pids[i] = -1;
    }
    pipeline->count = 0;
    return allWell;
}

static void CloseDescriptor(int *fd)
{
    // Setting -1 makes a second close of the same field do nothing.
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}
