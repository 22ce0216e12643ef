/* PayloadReader.cpp: the payload from the package file through libbz2 into
 * libarchive, with the header scan reading along. */
#include "PayloadReader.h"

#include "HeaderScan.h"
#include "StopSignal.h"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

enum { readBufferSize = 65536 };

/* The decompression and what it has found so far. */
struct PayloadStream {
    int package = -1;
    off_t position = 0;          /* next package byte to read */
    off_t left = 0;              /* payload bytes not yet read */
    bz_stream bzip2{};
    bool streamEnded = false;
    std::vector<char> in = std::vector<char>(readBufferSize);
    std::vector<char> out = std::vector<char>(readBufferSize);
    HeaderScan scan;
    std::string fault;           /* the stream's first fault, which the message names */
    std::string memberFault;     /* the archive's or a member's */
};

/* Tops up libbz2's input from the package. */
bool ReadCompressed(PayloadStream *stream)
{
    if (stream->bzip2.avail_in > 0 || stream->left == 0)
        return true;
    size_t want = size_t(std::min<off_t>(stream->left, off_t(stream->in.size())));
    ssize_t got;
    do
        got = pread(stream->package, stream->in.data(), want, stream->position);
    while (got < 0 && errno == EINTR && !stopSignal);
    if (got <= 0) {
        stream->fault = "the payload cannot be read";
        return false;
    }
    stream->position += got;
    stream->left -= got;
    stream->bzip2.next_in = stream->in.data();
    stream->bzip2.avail_in = unsigned(got);
    return true;
}

/* The next decompressed bytes into stream->out; 0 at the stream's end, -1
 * on a fault. The payload is one bzip2 stream with nothing after it. */
long Decompress(PayloadStream *stream)
{
    while (!stream->streamEnded) {
        if (stopSignal || !ReadCompressed(stream))
            return -1;
        stream->bzip2.next_out = stream->out.data();
        stream->bzip2.avail_out = unsigned(stream->out.size());
        int result = BZ2_bzDecompress(&stream->bzip2);
        long produced = long(stream->out.size() - stream->bzip2.avail_out);
        if (result == BZ_STREAM_END) {
            stream->streamEnded = true;
            if (stream->bzip2.avail_in > 0 || stream->left > 0) {
                stream->fault = "the payload holds bytes after its bzip2 stream";
                return -1;
            }
        } else if (result != BZ_OK || (produced == 0 && stream->left == 0 &&
                                       stream->bzip2.avail_in == 0)) {
            stream->fault = result == BZ_DATA_ERROR_MAGIC
                                ? "the payload is not a bzip2 stream"
                                : "the payload is not a sound bzip2 stream";
            return -1;
        }
        if (produced > 0)
            return produced;
    }
    return 0;
}

/* libarchive's read callback: every byte it gets, the scan gets first. */
la_ssize_t ReadArchive(struct archive *, void *client, const void **buffer)
{
    PayloadStream *stream = static_cast<PayloadStream *>(client);
    long count = Decompress(stream);
    if (count < 0)
        return ARCHIVE_FATAL;
    stream->scan.Take(stream->out.data(), size_t(count));
    if (!stream->scan.Fault().empty())
        return ARCHIVE_FATAL;
    *buffer = stream->out.data();
    return count;
}

char MemberType(struct archive_entry *entry)
{
    if (archive_entry_hardlink(entry))
        return '1';
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return '0';
    case AE_IFLNK: return '2';
    case AE_IFCHR: return '3';
    case AE_IFBLK: return '4';
    case AE_IFDIR: return '5';
    case AE_IFIFO: return '6';
    default: return '?';
    }
}

std::string Text(const char *text)
{
    return text ? text : "";
}

PayloadMember Member(struct archive_entry *entry)
{
    PayloadMember member;
    member.name = Text(archive_entry_pathname(entry));
    member.type = MemberType(entry);
    member.linkTarget = Text(member.type == '1' ? archive_entry_hardlink(entry)
                                                : archive_entry_symlink(entry));
    member.mode = archive_entry_perm(entry);
    member.size = static_cast<unsigned long long>(archive_entry_size(entry));
    member.uid = archive_entry_uid(entry);
    member.gid = archive_entry_gid(entry);
    member.owner = Text(archive_entry_uname(entry));
    member.group = Text(archive_entry_gname(entry));
    return member;
}

/* Every member to the visitor, then the rest of the stream to the scan. */
bool ReadMembers(struct archive *archive, PayloadStream *stream, const MemberVisitor &visit)
{
    for (;;) {
        struct archive_entry *entry = nullptr;
        int result = archive_read_next_header(archive, &entry);
        if (result == ARCHIVE_EOF)
            break;
        if (result != ARCHIVE_OK) {
            stream->memberFault = "the payload's archive cannot be read: " +
                                  Text(archive_error_string(archive));
            return false;
        }
        if (!visit(Member(entry), &stream->memberFault))
            return false;
    }
    const void *bytes;
    la_ssize_t count;
    while ((count = ReadArchive(archive, stream, &bytes)) > 0) {
    }
    return count == 0;
}

} // namespace

bool ReadPayload(FILE *package, PayloadFigures *figures, const MemberVisitor &visit,
                 std::string *fault)
{
    PayloadStream stream;
    stream.package = fileno(package);
    stream.position = figures->location.offset;
    stream.left = figures->location.size;
    if (BZ2_bzDecompressInit(&stream.bzip2, 0, 0) != BZ_OK) {
        *fault = "cannot start decompressing the payload";
        return false;
    }
    struct archive *archive = archive_read_new();
    archive_read_support_format_tar(archive);
    bool read = archive_read_open(archive, &stream, nullptr, ReadArchive, nullptr) == ARCHIVE_OK &&
                ReadMembers(archive, &stream, visit);
    archive_read_free(archive);
    /* A damaged stream gives garbage before its check fails: what is wrong
     * with the stream is told before what the garbage seemed to hold. */
    while (stream.fault.empty() && Decompress(&stream) > 0) {
    }
    BZ2_bzDecompressEnd(&stream.bzip2);
    if (read)
        stream.scan.Finish();
    if (stream.fault.empty())
        stream.fault = stream.scan.Fault();
    if (stream.fault.empty())
        stream.fault = stream.memberFault;
    if (stream.fault.empty() && !read)
        stream.fault = "the payload's archive cannot be read";
    *fault = stream.fault;
    figures->archiveSize = stream.scan.Total();
    figures->members = stream.scan.Members();
    return fault->empty() && !stopSignal;
}
