/* ChildPrograms.cpp: keeps the error output of the programs mkpackage runs,
 * and ends them when mkpackage is asked to stop. */
#include "ChildPrograms.h"

#include "Descriptor.h"
#include "StopSignal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

ChildMessages::~ChildMessages()
{
    if (file_)
        std::fclose(file_);
}

bool ChildMessages::Capture(const std::function<bool()> &start)
{
    Descriptor saved(file_ ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1);
    if (saved.Get() >= 0)
        dup2(fileno(file_), STDERR_FILENO);
    bool started = start();
    if (saved.Get() >= 0)
        dup2(saved.Get(), STDERR_FILENO);
    return started;
}

std::string ChildMessages::FirstLine() const
{
    char line[512];
    if (!file_ || fseeko(file_, 0, SEEK_SET) != 0)
        return "";
    while (std::fgets(line, sizeof line, file_)) {
        line[std::strcspn(line, "\n")] = '\0';
        if (line[std::strspn(line, " \t\r")] != '\0')
            return std::string(": ") + line;
    }
    return "";
}

/* The programs are awaited here without being reaped (FinishPipeline reaps
 * them), in a wait that the stop signal interrupts. */
bool EndPipeline(ChildPipeline *pipeline)
{
    /* The input closed, the first program sees the end of its input. */
    for (int *end : {&pipeline->input, &pipeline->output}) {
        if (*end >= 0)
            close(*end);
        *end = -1;
    }
    for (int i = 0; i < pipeline->count; i++) {
        if (stopSignal)
            EndChildren();
        siginfo_t info;
        if (waitid(P_PID, id_t(pipeline->pids[i]), &info, WEXITED | WNOWAIT) != 0 &&
            errno == EINTR)
            i--;
    }
    /* The programs have ended and are not reaped yet: their IDs are still theirs. */
    StopEndingChildren();
    return FinishPipeline(pipeline);
}

std::string StartError(const ChildPipeline &pipeline)
{
    return std::string("cannot start ") + pipeline.failedProgram + ": " +
           std::strerror(pipeline.startError);
}
