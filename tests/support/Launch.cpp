/* Launch.cpp: starts test programs as child processes and collects what they
 * leave: exit status, output, sanitizer reports. */
#include <gtest/gtest.h>

#include "Files.h"
#include "Launch.h"
#include "NobodyAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char **environ;

namespace fixtures {

namespace {

/* What the sanitizer runtimes print when they find something. */
const char *const sanitizerMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                      "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer"};

/* A waitable descriptor for the child's end, where the kernel has pidfd. */
int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

/* The variables that choose a program's character type, strongest first. */
const char *const localeVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

/* Programs run in the C locale, whatever the developer's own is, unless the
 * test chooses a locale: then the stronger variables that it leaves unset are
 * removed, so that the test's value is the one the program takes up. */
std::vector<std::pair<std::string, std::string>> LocaleSettings(const ProcessOptions &options,
                                                                std::vector<std::string> *unset)
{
    std::string chosen;
    for (const char *variable : localeVariables)
        for (const auto &set : options.setEnv)
            if (chosen.empty() && set.first == variable)
                chosen = variable;
    if (chosen.empty())
        return {{"LC_ALL", "C"}};
    for (const char *variable : localeVariables) {
        if (chosen == variable)
            break;
        unset->push_back(variable);
    }
    return {};
}

/* The test's environment with the options' changes. */
std::vector<std::string> ChildEnvironment(const ProcessOptions &options)
{
    std::vector<std::string> unsetEnv = options.unsetEnv;
    std::vector<std::pair<std::string, std::string>> setEnv = options.setEnv;
    for (const auto &locale : LocaleSettings(options, &unsetEnv))
        setEnv.push_back(locale);
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        std::string line = *entry;
        std::string name = line.substr(0, line.find('='));
        bool dropped = false;
        for (const std::string &unset : unsetEnv)
            dropped = dropped || unset == name;
        for (const auto &set : setEnv)
            dropped = dropped || set.first == name;
        if (!dropped)
            environment.push_back(line);
    }
    for (const auto &set : setEnv)
        environment.push_back(set.first + "=" + set.second);
    return environment;
}

/* A bare name is searched in the test's PATH, as a shell would. */
std::string FindProgram(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char *path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return program;
}

/* In the child, before exec: only async-signal-safe calls. */
[[noreturn]] void FailInChild(const char *what)
{
    const char *reason = std::strerror(errno);
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, ": ", 2);
    (void)!write(2, reason, std::strlen(reason));
    (void)!write(2, "\n", 1);
    _exit(127);
}

/* Every signal at its default, then the options' ignored and blocked ones. */
void SetChildSignals(const std::vector<int> &ignored, const sigset_t &blocked)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        action.sa_handler = SIG_DFL;
        for (int wanted : ignored)
            if (wanted == signalNumber)
                action.sa_handler = SIG_IGN;
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
            sigaction(signalNumber, &action, nullptr);
    }
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

} // namespace

Process::Process(const ProcessOptions &options)
{
    if (!Prepare(options))
        return;
    std::vector<std::string> args = options.argv;
    /* The build tree may be out of nobody's reach; the program then runs from
     * a private copy, under the copy's name. */
    if (options.asNobody)
        args[0] = ReachableByNobody(args[0]);
    std::string program = FindProgram(args[0]);
    std::vector<std::string> environment = ChildEnvironment(options);
    std::vector<char *> argv, envp;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string &line : environment)
        envp.push_back(line.data());
    envp.push_back(nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber : options.blockedSignals)
        sigaddset(&blocked, signalNumber);
    uid_t uid = NobodyUid();
    gid_t gid = NogroupGid();

    std::string inputPath = options.input.empty() ? "/dev/null" : captureDirectory_ + "/in";
    int in = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open((captureDirectory_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open((captureDirectory_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) {
        error_ = "cannot open the capture files";
        for (int fd : {in, out, err})
            if (fd >= 0)
                close(fd);
        return;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setpgid(0, 0);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            FailInChild("launch: chdir");
        if (options.umask >= 0)
            ::umask(mode_t(options.umask));
        SetChildSignals(options.ignoredSignals, blocked);
        if (options.asNobody && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                                 setresuid(uid, uid, uid) != 0))
            FailInChild("launch: dropping privileges");
        execve(program.c_str(), argv.data(), envp.data());
        FailInChild("launch: exec");
    }
    for (int fd : {in, out, err})
        close(fd);
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    pid_ = pid;
}

/* Checks the options and makes the capture directory with the input file. */
bool Process::Prepare(const ProcessOptions &options)
{
    if (options.argv.empty()) {
        error_ = "no program given";
        return false;
    }
    if (options.asNobody && geteuid() != 0) {
        error_ = "running a program as nobody needs root";
        return false;
    }
    char pattern[] = "/tmp/vontaro-launch.XXXXXX";
    if (!mkdtemp(pattern)) {
        error_ = std::string("cannot create the capture directory: ") + std::strerror(errno);
        return false;
    }
    captureDirectory_ = pattern;
    if (!options.input.empty())
        WriteFile(captureDirectory_ + "/in", options.input, 0600);
    return true;
}

Process::~Process()
{
    if (pid_ > 0 && !ended_) {
        /* Whatever the child started (an extraction pipeline, a launcher)
         * goes with it. */
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        Reap(true);
    }
    std::string err = Stderr();
    for (const char *mark : sanitizerMarks)
        if (err.find(mark) != std::string::npos) {
            ADD_FAILURE() << "the program reported a sanitizer finding:\n" << err;
            break;
        }
    RemoveTree(captureDirectory_);
}

void Process::Reap(bool block)
{
    if (pid_ <= 0 || ended_)
        return;
    int status = 0;
    pid_t reaped;
    do
        reaped = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (reaped < 0 && errno == EINTR);
    if (reaped == pid_) {
        ended_ = true;
        status_ = status;
    }
}

bool Process::Running()
{
    Reap(false);
    return pid_ > 0 && !ended_;
}

bool Process::WaitExit(int timeoutMs)
{
    if (pid_ <= 0)
        return false;
    Reap(false);
    int fd = ended_ ? -1 : OpenPidFd(pid_);
    long long deadline = NowMs() + timeoutMs;
    while (!ended_) {
        long long left = deadline - NowMs();
        if (left <= 0)
            break;
        if (fd >= 0) {
            struct pollfd ready = {fd, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(left));
        } else {
            SleepMs(left < 10 ? static_cast<int>(left) : 10);
        }
        Reap(false);
    }
    if (fd >= 0)
        close(fd);
    return ended_;
}

void Process::Signal(int signalNumber)
{
    if (Running())
        kill(pid_, signalNumber);
}

std::string Process::Stdout() const
{
    return captureDirectory_.empty() ? "" : ReadFile(captureDirectory_ + "/out");
}

std::string Process::Stderr() const
{
    return captureDirectory_.empty() ? "" : ReadFile(captureDirectory_ + "/err");
}

RunResult Run(const std::vector<std::string> &argv, RunOptions options)
{
    options.argv = argv;
    RunResult result;
    Process process(options);
    if (!process.Started()) {
        result.err = process.Error();
        return result;
    }
    /* Programs the tests run to their end finish on their own; ctest's
     * timeout bounds a hang. */
    while (!process.WaitExit(60000)) {
    }
    result.status = process.Exited() ? process.ExitStatus() : 128 + process.TermSignal();
    result.out = process.Stdout();
    result.err = process.Stderr();
    return result;
}

} // namespace fixtures
