/* PendingOutput.h: the package file being written. It is made in OUTPUT's
 * directory as an unnamed file where the file system allows (O_TMPFILE), so
 * that even a killed mkpackage leaves nothing; it gets a temporary name only
 * when it is complete, and is then renamed over OUTPUT. Elsewhere it has the
 * temporary name from the start and is removed unless it is completed, so a
 * refused, failed or stopped run leaves nothing behind. */
#ifndef VONTARO_PENDING_OUTPUT_H
#define VONTARO_PENDING_OUTPUT_H

#include <string>

class PendingOutput {
public:
    PendingOutput() = default;
    ~PendingOutput();
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    /* Creates the file in output's directory. */
    bool Create(const std::string &output);
    int Fd() const { return fd_; }
    /* Gives the file mode 0755 and its final name. */
    bool Commit(const std::string &output);

private:
    bool NameUnnamedFile();

    int fd_ = -1;
    bool unnamed_ = false;   /* made with O_TMPFILE, not linked yet */
    std::string directory_;
    std::string path_;       /* the temporary name, once it has one */
};

#endif
