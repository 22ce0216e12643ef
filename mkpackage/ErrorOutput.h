/* ErrorOutput.h: what mkpackage writes on its error output: a fault as one
 * line beginning "mkpackage: ", and, while it makes or unpacks a package on a
 * terminal, a progress line that is wiped again. */
#ifndef VONTARO_ERROR_OUTPUT_H
#define VONTARO_ERROR_OUTPUT_H

#include <string>

/* mkpackage's exit status for wrong usage; a fault gives 1. */
enum { usageStatus = 2 };

/* The one-line progress display: on stderr, and only when stderr is a
 * terminal, so that logs and pipes get nothing but the messages. */
class ProgressLine {
public:
    void Start(const char *activity);
    void Show(unsigned long long done, unsigned long long total);
    /* Wipes the line, so that a message or the shell prompt starts clean. */
    void Clear();

private:
    const char *activity_ = "";
    int shown_ = -1;
    int width_ = 0;
    bool on_ = false;
};

/* The one progress line, started by packaging and unpacking and wiped by Fail. */
extern ProgressLine progressLine;

/* Tells of a fault in one line, also a message laid out on several lines for
 * the installer's dialog, or that mkpackage was stopped when a stop signal
 * came; returns the exit status 1. */
int Fail(std::string message);

/* Tells of wrong usage and returns usageStatus. */
int FailUsage(const std::string &message);

/* "what path: " and the text of errno. */
std::string SystemError(const std::string &what, const std::string &path);

#endif
