/* PendingOutput.h: the package file being written. It is made beside OUTPUT
 * under a temporary name and becomes OUTPUT only when it is complete;
 * otherwise it is removed, so a refused, failed or stopped run leaves nothing
 * behind. */
#ifndef VONTARO_PENDING_OUTPUT_H
#define VONTARO_PENDING_OUTPUT_H

#include <string>

class PendingOutput {
public:
    PendingOutput() = default;
    ~PendingOutput();
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    /* Creates the temporary file in output's directory. */
    bool Create(const std::string &output);
    int Fd() const { return fd_; }
    /* Gives the file mode 0755 and its final name. */
    bool Commit(const std::string &output);

private:
    int fd_ = -1;
    std::string path_;
};

#endif
