/* Launch.h: the one way tests start programs: as a child process with its
 * output captured, optionally as the unprivileged user nobody, with a chosen
 * environment, working directory, file-creation mask and inherited signal
 * state. Process keeps the child running for the test to watch; Run starts
 * one and waits for its end.
 *
 *     fixtures::ProcessOptions options;
 *     options.argv = {package.path};
 *     options.setEnv = {{"HOME", home}};
 *     options.asNobody = true;
 *     fixtures::Process installer(options);   // killed when it goes out of scope
 *     ASSERT_TRUE(installer.Started()) << installer.Error();
 *     ...
 *     ASSERT_TRUE(installer.WaitExit(5000));
 *     EXPECT_EQ(0, installer.ExitStatus()) << installer.Stderr();
 */
#ifndef VONTARO_TEST_LAUNCH_H
#define VONTARO_TEST_LAUNCH_H

#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

namespace fixtures {

struct ProcessOptions {
    /* argv[0] is the program: a path, or a bare name searched in the test's PATH. */
    std::vector<std::string> argv;
    /* Directory the child starts in; empty: the test's own. */
    std::string workingDirectory;
    /* Variables set (or replaced) on top of the test's own environment, which
     * carries DISPLAY, and variables removed from it. The program runs with
     * LC_ALL=C unless these set LANG, LC_CTYPE or LC_ALL: then the stronger
     * of those that they leave unset are removed, so the test's value counts. */
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    /* Standard input: these bytes (from a file), or /dev/null when empty. */
    std::string input;
    /* Run as user nobody, group nogroup, no supplementary groups (the test
     * must run as root). A program in a tree nobody cannot reach runs from a
     * private copy (NobodyAccess.h). */
    bool asNobody = false;
    /* The child's file-creation mask; negative: the test's own. */
    int umask = -1;
    /* Signals the child starts with ignored, and with blocked, as a parent
     * shell or nohup would leave them; all others at their default, unblocked. */
    std::vector<int> ignoredSignals;
    std::vector<int> blockedSignals;
};

/* A running child. Its output goes to files in a private directory. The child
 * leads a process group of its own; the destructor kills that group if the
 * child still runs, reaps it and removes the files. A child that printed a
 * sanitizer report (a program of the sanitizer build) fails the test. */
class Process {
public:
    explicit Process(const ProcessOptions &options);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    /* False when the child could not be started; Error() says why. A failed
     * exec shows as exit status 127 with the reason in Stderr(). */
    bool Started() const { return pid_ > 0; }
    const std::string &Error() const { return error_; }
    pid_t Pid() const { return pid_; }

    /* True while the child has not ended (reaps it when it has). */
    bool Running();
    /* Waits at most timeoutMs for the child to end; true when it has ended. */
    bool WaitExit(int timeoutMs = 5000);
    /* After the end: whether it exited normally and its status, or the signal
     * that ended it (0 when none). */
    bool Exited() const { return ended_ && WIFEXITED(status_); }
    int ExitStatus() const { return Exited() ? WEXITSTATUS(status_) : -1; }
    int TermSignal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
    /* Sends a signal to the child (nothing once it has ended). */
    void Signal(int signalNumber);

    /* Everything the child has written so far. */
    std::string Stdout() const;
    std::string Stderr() const;

private:
    bool Prepare(const ProcessOptions &options);
    void Reap(bool block);

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string error_, captureDirectory_;
};

/* A program run to its end with its output captured. */
struct RunResult {
    int status = -1;        /* exit status, or 128 + signal */
    std::string out, err;
};
using RunOptions = ProcessOptions;
/* Runs argv (options.argv is replaced by it) and waits for its end. */
RunResult Run(const std::vector<std::string> &argv, RunOptions options = RunOptions());

} // namespace fixtures

#endif
