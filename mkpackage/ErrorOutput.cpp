/* ErrorOutput.cpp: the fault messages and the progress line on mkpackage's
 * error output. */
#include "ErrorOutput.h"

#include "NameText.h"
#include "StopSignal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Writes mkpackage's messages and a self-erasing percentage line to stderr, and remembers any
// failed write so that FinishOutput can turn the exit status into 1. Fail wipes the progress line
// before writing, so its message starts at the line's beginning.
ProgressLine progressLine;

/* Set when a write to the error output failed. */
static bool errorOutputFailed = false;

void ProgressLine::Start(const char *activity)
{
    activity_ = activity;
    shown_ = -1;
    on_ = isatty(STDERR_FILENO) == 1;
}

void ProgressLine::Show(unsigned long long done, unsigned long long total)
{
    if (!on_ || total == 0)
        return;
    // Computed in long double and capped at 100: done 3 of total 7 gives 42, and done past total
    // gives 100.
    int percent = int(std::min<long double>(100.0L * done / total, 100.0L));
    if (percent == shown_)
        return;
    shown_ = percent;
    // The width excludes the leading carriage return, so Clear blanks exactly the columns printed.
    width_ = std::fprintf(stderr, "\rmkpackage: %s %3d%%", activity_, percent) - 1;
    if (width_ < 0 || std::fflush(stderr) != 0)
        errorOutputFailed = true;
}

void ProgressLine::Clear()
{
    if (on_ && shown_ >= 0 && width_ > 0)
        std::fprintf(stderr, "\r%*s\r", width_, "");
    shown_ = -1;
}

static void WriteMessage(const std::string &text)
{
    if (std::fprintf(stderr, "mkpackage: %s\n", Printable(text).c_str()) < 0)
        errorOutputFailed = true;
}

int Fail(std::string message)
{
    progressLine.Clear();
    // A caught stop signal replaces whatever message was given.
    if (stopSignal)
        message = std::string("stopped: ") + strsignal(stopSignal);
    WriteMessage(message);
    return 1;
}

int FailUsage(const std::string &message)
{
    WriteMessage(message + " (see mkpackage --help)");
    return usageStatus;
}

int FinishOutput(int status)
{
    // ferror also reports earlier failed writes that this flush alone would not.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        status = Fail(SystemError("cannot write", "the standard output"));
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr) || errorOutputFailed)
        status = 1;
    return status;
}

std::string SystemError(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}
