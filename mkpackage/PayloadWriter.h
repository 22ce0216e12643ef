/* PayloadWriter.h: writes the payload: libarchive makes the GNU tar archive,
 * padded to whole 10240-byte records as GNU tar pads it, and libbz2
 * compresses it into one bzip2 stream of 900 k blocks, appended to the
 * package file. */
#ifndef VONTARO_PAYLOAD_WRITER_H
#define VONTARO_PAYLOAD_WRITER_H

#include <sys/stat.h>

#include <bzlib.h>

#include <functional>
#include <string>
#include <vector>

struct archive;

class PayloadWriter {
public:
    PayloadWriter() = default;
    ~PayloadWriter();
    PayloadWriter(const PayloadWriter &) = delete;
    PayloadWriter &operator=(const PayloadWriter &) = delete;

    /* Starts the payload at the output's current position. */
    bool Open(int outputFd, std::string *fault);
    /* One member, owned by 0, with info's type, permission bits and time
     * (no later than clamp when clamp is not negative). A file's bytes come
     * from dataFd, exactly info.st_size of them; a link's target is given. */
    bool Add(const std::string &name, const struct stat &info, long long clamp,
             const std::string &linkTarget, int dataFd, std::string *fault);
    /* Ends the archive and the bzip2 stream. */
    bool Finish(std::string *fault);
    /* The compressed bytes written to the package so far. */
    unsigned long long Written() const { return written_; }
    /* Hears the archive bytes written so far, after each record. */
    void OnProgress(std::function<void(unsigned long long)> progress)
    {
        progress_ = std::move(progress);
    }

private:
    static ssize_t WriteArchive(struct archive *, void *writer, const void *bytes, size_t count);
    bool Compress(const char *bytes, size_t count, int action);
    bool CopyData(const std::string &name, const struct stat &info, int dataFd,
                  std::string *fault);
    std::string ArchiveFault(const std::string &what) const;

    struct archive *archive_ = nullptr;
    bz_stream bzip2_{};
    bool compressing_ = false;
    int output_ = -1;
    int writeError_ = 0;           /* errno of a failed write to the package */
    unsigned long long archiveBytes_ = 0;
    unsigned long long written_ = 0;
    std::function<void(unsigned long long)> progress_;
    std::vector<char> buffer_;     /* compressed bytes on their way out, file bytes in */
};

#endif
