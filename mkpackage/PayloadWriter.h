/* PayloadWriter.h: writes the payload: libarchive makes the GNU tar archive,
 * padded to whole 10240-byte records as GNU tar pads it, and SeriesWriter
 * compresses it into a series of bzip2 streams of one 900 k block each,
 * appended to the package file. */
#ifndef VONTARO_PAYLOAD_WRITER_H
#define VONTARO_PAYLOAD_WRITER_H

#include <sys/stat.h>

#include "SeriesWriter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct archive;

class PayloadWriter {
public:
    PayloadWriter() = default;
    ~PayloadWriter();
    PayloadWriter(const PayloadWriter &) = delete;
    PayloadWriter &operator=(const PayloadWriter &) = delete;

    /* Starts the payload at the output's current position, compressed by
     * threads threads. */
    bool Open(int outputFd, unsigned threads, std::string *fault);
    /* One member, owned by 0, with info's type, permission bits and time
     * (no later than clamp when clamp is not negative). A file's bytes come
     * from dataFd, exactly info.st_size of them; a link's target is given. */
    bool Add(const std::string &name, const struct stat &info, long long clamp,
             const std::string &linkTarget, int dataFd, std::string *fault);
    /* Ends the archive and the series of bzip2 streams. */
    bool Finish(std::string *fault);
    /* The compressed bytes written to the package so far. */
    unsigned long long Written() const { return series_ ? series_->Written() : 0; }
    /* Hears the archive bytes written so far, after each record. */
    void OnProgress(std::function<void(unsigned long long)> progress)
    {
        progress_ = std::move(progress);
    }

private:
    static ssize_t WriteArchive(struct archive *, void *writer, const void *bytes, size_t count);
    bool CopyData(const std::string &name, const struct stat &info, int dataFd,
                  std::string *fault);
    std::string ArchiveFault(const std::string &what) const;

    struct archive *archive_ = nullptr;
    std::unique_ptr<SeriesWriter> series_;
    unsigned long long archiveBytes_ = 0;
    std::function<void(unsigned long long)> progress_;
};

#endif
