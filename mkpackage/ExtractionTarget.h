/* ExtractionTarget.h: the directory --extract unpacks into. The payload is
 * unpacked into a fresh private directory made beside DIR, in DIR's parent,
 * which takes DIR's name only when the unpacking succeeded; a failed or
 * stopped run removes it again and leaves DIR as it was. An existing DIR
 * must be an empty directory of the user who runs mkpackage, and for root
 * the way to it and DIR itself must be such that only root can change them,
 * so that no other user can redirect what root writes. */
#ifndef VONTARO_EXTRACTION_TARGET_H
#define VONTARO_EXTRACTION_TARGET_H

#include <sys/types.h>

#include <string>

class ExtractionTarget {
public:
    ExtractionTarget() = default;
    ~ExtractionTarget() { Undo(); }
    ExtractionTarget(const ExtractionTarget &) = delete;
    ExtractionTarget &operator=(const ExtractionTarget &) = delete;

    /* Judges DIR and makes the private directory beside it (DIR's parent
     * must exist). */
    bool Prepare(const std::string &directory, std::string *fault);
    /* The private directory, open, for the unpacking to change into. */
    int Fd() const { return fd_; }
    /* The unpacking succeeded: the private directory gets DIR's mode (and
     * an existing DIR's owner) and takes DIR's name. */
    bool Keep(std::string *fault);

private:
    void Undo();

    int parentFd_ = -1;
    int fd_ = -1;
    std::string directory_;   /* as given, for messages */
    std::string name_;        /* DIR's last component */
    std::string privateName_; /* the private directory's name in the parent */
    bool existed_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

#endif
