/* ErrorOutput.cpp: the fault messages and the progress line on mkpackage's
 * error output. */
#include "ErrorOutput.h"

#include "StopSignal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

ProgressLine progressLine;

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
    int percent = int(std::min<long double>(100.0L * done / total, 100.0L));
    if (percent == shown_)
        return;
    shown_ = percent;
    width_ = std::fprintf(stderr, "\rmkpackage: %s %3d%%", activity_, percent) - 1;
    std::fflush(stderr);
}

void ProgressLine::Clear()
{
    if (on_ && shown_ >= 0 && width_ > 0)
        std::fprintf(stderr, "\r%*s\r", width_, "");
    shown_ = -1;
}

int Fail(std::string message)
{
    progressLine.Clear();
    if (stopSignal)
        message = std::string("stopped: ") + strsignal(stopSignal);
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::fprintf(stderr, "mkpackage: %s\n", message.c_str());
    return 1;
}

int FailUsage(const std::string &message)
{
    std::fprintf(stderr, "mkpackage: %s (see mkpackage --help)\n", message.c_str());
    return usageStatus;
}

std::string SystemError(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}
