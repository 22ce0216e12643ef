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
    /* Whether the line shows at all: the error output is a terminal. */
    bool Shown() const { return on_; }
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

/* Tells of a fault in one line, or that mkpackage was stopped when a stop
 * signal came; returns the exit status 1. Names in the message are shown as
 * Printable shows them. */
int Fail(std::string message);

/* Tells of wrong usage and returns usageStatus. */
int FailUsage(const std::string &message);

/* Flushes the standard output and error output at the end: a write that
 * failed on either turns status into 1, told on the error output when it
 * still works. main calls it last. */
int FinishOutput(int status);

/* "what path: " and the text of errno. */
std::string SystemError(const std::string &what, const std::string &path);

#endif
