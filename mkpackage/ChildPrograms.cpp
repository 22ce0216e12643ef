/* ChildPrograms.cpp: starts the programs mkpackage runs with their error
 * output kept aside, and ends them when mkpackage is asked to stop. */
#include "ChildPrograms.h"

#include "Descriptor.h"
#include "PathParts.h"
#include "StopSignal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

const char *const bunzip2Command[] = {"bunzip2", nullptr};
const char *const tarExtractCommand[] = {"tar", "xf", "-", nullptr};

ChildMessages::~ChildMessages()
{
    if (file_)
        std::fclose(file_);
}

bool ChildMessages::Start(ChildPipeline *pipeline, const char *const *const programs[],
                          int count, int inputFd, int outputFd)
{
    std::vector<std::string> paths;
    std::vector<std::vector<const char *>> arguments;
    for (int i = 0; i < count; ++i) {
        paths.push_back(FindOnSearchPath(programs[i][0], std::getenv("PATH")));
        if (paths.back().empty()) {
            pipeline->failedProgram = programs[i][0];
            pipeline->startError = ENOENT;
            return false;
        }
        arguments.emplace_back();
        for (const char *const *word = programs[i]; *word; ++word)
            arguments.back().push_back(*word);
        arguments.back().push_back(nullptr);
    }
    std::vector<const char *const *> byPath;
    for (int i = 0; i < count; ++i) {
        arguments[size_t(i)][0] = paths[size_t(i)].c_str();
        byPath.push_back(arguments[size_t(i)].data());
    }
    Descriptor saved(file_ ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1);
    if (saved.Get() >= 0)
        dup2(fileno(file_), STDERR_FILENO);
    bool started = StartPipeline(pipeline, byPath.data(), count, inputFd, outputFd);
    if (saved.Get() >= 0)
        dup2(saved.Get(), STDERR_FILENO);
    return started;
}

std::string ChildMessages::FirstLine() const
{
    char line[512] = {};
    if (!file_ || fseeko(file_, 0, SEEK_SET) != 0 || !std::fgets(line, sizeof line, file_))
        return "";
    line[std::strcspn(line, "\n")] = '\0';
    return std::string(": ") + line;
}

void CloseEnd(int *fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

/* The programs are awaited here without being reaped (FinishPipeline reaps
 * them), in a wait that the stop signal interrupts. */
bool EndPipeline(ChildPipeline *pipeline)
{
    CloseEnd(&pipeline->input);
    CloseEnd(&pipeline->output);
    bool ended = false;
    for (int i = 0; i < pipeline->count; i++) {
        if (stopSignal && !ended) {
            for (int j = 0; j < pipeline->count; j++)
                kill(pipeline->pids[j], SIGTERM);
            ended = true;
        }
        siginfo_t info;
        if (waitid(P_PID, id_t(pipeline->pids[i]), &info, WEXITED | WNOWAIT) != 0 &&
            errno == EINTR)
            i--;
    }
    return FinishPipeline(pipeline);
}

std::string StartError(const ChildPipeline &pipeline)
{
    return std::string("cannot start ") + pipeline.failedProgram + ": " +
           std::strerror(pipeline.startError);
}
