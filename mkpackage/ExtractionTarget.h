/* ExtractionTarget.h: the directory --extract unpacks into. It is created when
 * missing and must otherwise be an empty directory; unless the unpacking
 * succeeds it is removed again when mkpackage made it, emptied again when it
 * was there. */
#ifndef VONTARO_EXTRACTION_TARGET_H
#define VONTARO_EXTRACTION_TARGET_H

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

    bool created_ = false;
    std::string path_;
};

#endif
