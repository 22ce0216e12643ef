/* ExtractionTarget.h: the directory --extract unpacks into. It is created when
 * missing and must otherwise be an empty directory; unless the unpacking
 * succeeds it is removed again when mkpackage made it, emptied again when it
 * was there. Its own mode and owner stay as they were found, whatever the
 * payload says of ".". */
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

    /* Makes sure of the directory, creating it when missing (its parent must
     * exist), and learns its absolute path. */
    bool Prepare(const std::string &directory, std::string *fault);
    /* The unpacking succeeded: what it wrote stays. */
    void Keep();
    const std::string &Path() const { return path_; }

private:
    void Undo();
    void RestoreDirectory() const;

    bool created_ = false;
    std::string path_;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

#endif
