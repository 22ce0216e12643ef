/* PayloadWriter.cpp: the tar archive of the product made by libarchive and
 * compressed into a series of bzip2 streams on its way into the package
 * file. */
#include "PayloadWriter.h"

#include "HeaderScan.h"
#include "Holder.h"
#include "StopSignal.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Each read in CopyData asks for at most this many bytes, or fewer when less of the file is left.
static constexpr size_t bufferSize = 65536;

/* Holds a libarchive entry for the length of one Add. */
static void FreeEntry(struct archive_entry *entry)
{
    archive_entry_free(entry);
}

// archive_ is only set once Open has run, so a writer that was never opened frees nothing here;
// series_ goes with its unique_ptr.
PayloadWriter::~PayloadWriter()
{
    if (archive_)
        archive_write_free(archive_);
}

bool PayloadWriter::Open(int outputFd, unsigned threads, std::string *fault)
{
    // series_ must exist before archive_write_open, because libarchive may already call
    // WriteArchive, which passes bytes into series_.
    series_ = std::make_unique<SeriesWriter>(outputFd, threads);
    archive_ = archive_write_new();
    // Setting both the block size and the last block's size to tarRecord makes libarchive pad the
    // archive to whole records.
    if (!archive_ || archive_write_set_format_gnutar(archive_) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(archive_, tarRecord) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(archive_, tarRecord) != ARCHIVE_OK ||
        archive_write_open(archive_, this, nullptr, WriteArchive, nullptr) != ARCHIVE_OK) {
        *fault = ArchiveFault("cannot start the payload's archive");
        return false;
    }
    return true;
}

bool PayloadWriter::Add(const std::string &name, const struct stat &info, long long clamp,
                        const std::string &linkTarget, int dataFd, std::string *fault)
{
    // The Holder frees the entry on every return from Add, the early fault returns included.
    Holder<struct archive_entry *, FreeEntry> entry(archive_entry_new());
    archive_entry_set_pathname(entry.Get(), name.c_str());
    archive_entry_set_filetype(entry.Get(), info.st_mode & S_IFMT);
    archive_entry_set_perm(entry.Get(), info.st_mode & 07777);
    archive_entry_set_uid(entry.Get(), 0);
    archive_entry_set_gid(entry.Get(), 0);
    long long mtime = info.st_mtime;
    // With mtime 1700 and clamp 1500 the member gets 1500; a clamp of -1 leaves the file's own
    // time.
    if (clamp >= 0)
        mtime = std::min(mtime, clamp);
    archive_entry_set_mtime(entry.Get(), time_t(mtime), 0);
    bool file = S_ISREG(info.st_mode);
    // Only regular files announce a size; directories, links and the rest get 0, so no data
    // follows their header.
    archive_entry_set_size(entry.Get(), file ? info.st_size : 0);
    if (S_ISLNK(info.st_mode))
        archive_entry_set_symlink(entry.Get(), linkTarget.c_str());
    if (archive_write_header(archive_, entry.Get()) != ARCHIVE_OK) {
        *fault = ArchiveFault("cannot archive " + name);
        return false;
    }
    // The data has to be written between the header and archive_write_finish_entry, and must match
    // the size the header gave.
    if (file && !CopyData(name, info, dataFd, fault))
        return false;
    if (archive_write_finish_entry(archive_) != ARCHIVE_OK) {
        *fault = ArchiveFault("cannot archive " + name);
        return false;
    }
    return true;
}

/* Exactly the size the header announced; a file that changes meanwhile is
 * refused rather than archived in a state nobody saw. */
bool PayloadWriter::CopyData(const std::string &name, const struct stat &info, int dataFd,
                             std::string *fault)
{
    std::vector<char> data(bufferSize);
    off_t left = info.st_size;
    while (left > 0) {
        // A file of 100000 bytes is read as 65536 bytes, then 34464.
        ssize_t got = read(dataFd, data.data(), size_t(std::min<off_t>(left, off_t(data.size()))));
        if (got < 0 && errno == EINTR && !stopSignal)
            continue;
        if (got < 0) {
            *fault = "cannot read " + name + ": " + std::strerror(errno);
            return false;
        }
        // A read of 0 means the file shrank; leaving the loop with left above 0 is then reported
        // as a change below.
        if (got == 0 || stopSignal)
            break;
        if (archive_write_data(archive_, data.data(), size_t(got)) != got) {
            *fault = ArchiveFault("cannot archive " + name);
            return false;
        }
        left -= got;
    }
    struct stat after;
    char extra;
    // One more read must give end of file, so a file that grew is caught; size and the nanosecond
    // mtime are compared with the stat the header was built from.
    if (left > 0 || read(dataFd, &extra, 1) != 0 || fstat(dataFd, &after) != 0 ||
        after.st_size != info.st_size || after.st_mtim.tv_sec != info.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != info.st_mtim.tv_nsec) {
        *fault = "the file changed while it was packaged: " + name;
        return false;
    }
    return true;
}

bool PayloadWriter::Finish(std::string *fault)
{
    if (archive_write_close(archive_) != ARCHIVE_OK) {
        *fault = ArchiveFault("cannot end the payload's archive");
        return false;
    }
    // The archive is closed first so that its last padded record reaches series_ through
    // WriteArchive before the streams are ended.
    if (!series_->Finish()) {
        *fault = ArchiveFault("cannot write the payload");
        return false;
    }
    return true;
}

/* libarchive's write callback: the archive's records into the compressor. */
ssize_t PayloadWriter::WriteArchive(struct archive *, void *client, const void *bytes,
                                    size_t count)
{
    PayloadWriter *writer = static_cast<PayloadWriter *>(client);
    // Returning -1 makes libarchive fail the call it was in; ArchiveFault then names the package's
    // write error.
    if (!writer->series_->Take(static_cast<const char *>(bytes), count))
        return -1;
    // These are uncompressed archive bytes, which progress_ hears; Written() counts the compressed
    // ones.
    writer->archiveBytes_ += count;
    if (writer->progress_)
        writer->progress_(writer->archiveBytes_);
    return ssize_t(count);
}

std::string PayloadWriter::ArchiveFault(const std::string &what) const
{
    // A write error on the package is named before libarchive's message, which would only say that
    // the callback failed.
    if (series_ && series_->WriteError())
        return std::string("cannot write the package: ") + std::strerror(series_->WriteError());
    const char *why = archive_ ? archive_error_string(archive_) : nullptr;
    return what + ": " + (why ? why : "libarchive gave no reason");
}
