/* ChildPipeline.cpp: starts a pipeline of programs with fork and execve and
 * collects every program's status, so a failure early in the pipeline is not
 * hidden by a later program that ends well. fork rather than posix_spawn:
 * only a child of our own can be given an ignored disposition. */
#include "ChildPipeline.h"

#include "Descriptor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

static pid_t StartProgram(const char *const program[], int input, int output,
                          const ChildSignals *signals, const ChildSetup *setup, int *error);
[[noreturn]] static void RunInChild(const char *const program[], int input, int output,
                                    const ChildSignals *signals, const ChildSetup *setup,
                                    int report) noexcept;
static bool OpenPipe(ChildPipeline *pipeline, const char *program, int *readEnd, int *writeEnd);
static void NoteStartFailure(ChildPipeline *pipeline, const char *program, int error);
static void WaitFor(pid_t pid, int *status);
static void CloseEnd(int *fd);

bool StartPipeline(ChildPipeline *pipeline, const char *const *const programs[], int count,
                   int inputFd, int outputFd, const ChildSignals *signals,
                   const ChildSetup *setup)
{
    if (count < 1 || count > pipelineMaxPrograms)
        return false;

    /* Every pipe end is close-on-exec, so each child keeps only the two it
     * gets as standard input and output, and the reader sees end of file. The
     * pipe ends made here are held until the program that takes them has
     * started; the caller's own descriptors are only lent. */
    Descriptor pipeRead;
    int previousRead = -1;
    if (inputFd == pipeToCaller) {
        if (!OpenPipe(pipeline, programs[0][0], &previousRead, &pipeline->input))
            return false;
        pipeRead.Reset(previousRead);
    } else if (inputFd >= 0) {
        previousRead = inputFd;
    }

    bool started = true;
    for (int i = 0; i < count && started; i++) {
        int nextRead = -1, write = -1;
        Descriptor pipeWrite;
        bool last = i == count - 1;
        if (!last || outputFd == pipeToCaller) {
            if (!OpenPipe(pipeline, programs[i][0], &nextRead, &write)) {
                started = false;
                break;
            }
            pipeWrite.Reset(write);
        } else if (outputFd >= 0) {
            write = outputFd;
        }

        int error = 0;
        pid_t pid = StartProgram(programs[i], previousRead, write, signals, setup, &error);
        if (pid < 0) {
            NoteStartFailure(pipeline, programs[i][0], error);
            started = false;
        } else {
            pipeline->pids[pipeline->count++] = pid;
        }
        pipeRead.Reset(nextRead);
        previousRead = nextRead;
    }

    if (started && outputFd == pipeToCaller)
        pipeline->output = pipeRead.Release();
    /* Closed before any program is waited for, which could be writing to it. */
    pipeRead.Close();
    if (!started)
        FinishPipeline(pipeline);
    return started;
}

bool FinishPipeline(ChildPipeline *pipeline)
{
    CloseEnd(&pipeline->input);
    CloseEnd(&pipeline->output);
    bool allWell = pipeline->count > 0;
    for (int i = 0; i < pipeline->count; i++) {
        int status = -1;
        WaitFor(pipeline->pids[i], &status);
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            allWell = false;
        pipeline->pids[i] = -1;
    }
    pipeline->count = 0;
    return allWell;
}

/* Forks one program with its standard input and output. A close-on-exec pipe
 * carries the errno of a failed execve back, so a program that cannot start
 * is told apart from one that fails. Returns the child's process ID, or -1
 * with *error set (the child, if any, already reaped). */
static pid_t StartProgram(const char *const program[], int input, int output,
                          const ChildSignals *signals, const ChildSetup *setup, int *error)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    Descriptor reportRead(ends[0]), reportWrite(ends[1]);
    /* No handler of ours may run in the child before it has set up its
     * signals: everything stays blocked across fork until then. */
    sigset_t all, callerMask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &callerMask);
    pid_t pid = fork();
    if (pid == 0)
        RunInChild(program, input, output, signals, setup, reportWrite.Get());
    int forkError = errno;
    sigprocmask(SIG_SETMASK, &callerMask, nullptr);
    /* Only the child writes: the read below ends when it has exec'd or exited. */
    reportWrite.Close();
    if (pid < 0) {
        *error = forkError;
        return -1;
    }

    int childError = 0;
    ssize_t got;
    do
        got = read(reportRead.Get(), &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    reportRead.Close();
    if (got <= 0)
        return pid;
    int status = 0;
    WaitFor(pid, &status);
    *error = childError;
    return -1;
}

/* In the forked child: only calls that are safe after fork. */
static void RunInChild(const char *const program[], int input, int output,
                       const ChildSignals *signals, const ChildSetup *setup, int report) noexcept
{
    if (input >= 0 && input != STDIN_FILENO)
        dup2(input, STDIN_FILENO);
    if (output >= 0 && output != STDOUT_FILENO)
        dup2(output, STDOUT_FILENO);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; signalNumber++) {
        if (signalNumber == SIGKILL || signalNumber == SIGSTOP)
            continue;
        bool ignored = signals && sigismember(&signals->ignored, signalNumber) == 1;
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(signalNumber, &action, nullptr);
    }
    sigset_t mask;
    sigemptyset(&mask);
    sigprocmask(SIG_SETMASK, signals ? &signals->blocked : &mask, nullptr);

    if (setup && setup->umask >= 0)
        umask(mode_t(setup->umask));
    char *const *environment = setup && setup->environment ? setup->environment : environ;
    execve(program[0], const_cast<char *const *>(program), environment);
    int error = errno;
    ssize_t ignoredResult = write(report, &error, sizeof error);
    (void)ignoredResult;
    _exit(127);
}

/* A close-on-exec pipe between two ends of the pipeline; when the system
 * refuses one, the program it was meant for is named as the failed one. */
static bool OpenPipe(ChildPipeline *pipeline, const char *program, int *readEnd, int *writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        NoteStartFailure(pipeline, program, errno);
        return false;
    }
    *readEnd = ends[0];
    *writeEnd = ends[1];
    return true;
}

static void NoteStartFailure(ChildPipeline *pipeline, const char *program, int error)
{
    pipeline->failedProgram = program;
    pipeline->startError = error;
}

static void WaitFor(pid_t pid, int *status)
{
    pid_t done;
    do
        done = waitpid(pid, status, 0);
    while (done < 0 && errno == EINTR);
    if (done < 0)
        *status = -1;
}

static void CloseEnd(int *fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}
