/* PayloadReader.cpp: the payload from the package file through the series
 * reader into libarchive, with the header scan reading along. */
#include "PayloadReader.h"

#include "HeaderScan.h"
#include "PayloadThreads.h"
#include "SeriesReader.h"
#include "StopSignal.h"

#include <archive.h>
#include <archive_entry.h>

namespace {

/* The decompression and what it has found so far. */
struct PayloadStream {
    PayloadStream(int package, const PayloadLocation &location)
        : series(package, location.offset, location.size, PayloadThreads())
    {
    }
    SeriesReader series;
    const char *bytes = nullptr; /* the bytes handed to libarchive last */
    HeaderScan scan;
    std::string memberFault;     /* the archive's or a member's */
};

/* libarchive's read callback: every byte it gets, the scan gets first. */
la_ssize_t ReadArchive(struct archive *, void *client, const void **buffer)
{
    PayloadStream *stream = static_cast<PayloadStream *>(client);
    long count = stream->series.Next(&stream->bytes);
    if (count < 0)
        return ARCHIVE_FATAL;
    stream->scan.Take(stream->bytes, size_t(count));
    if (!stream->scan.Fault().empty())
        return ARCHIVE_FATAL;
    *buffer = stream->bytes;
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
    PayloadStream stream(fileno(package), figures->location);
    struct archive *archive = archive_read_new();
    archive_read_support_format_tar(archive);
    bool read = archive_read_open(archive, &stream, nullptr, ReadArchive, nullptr) == ARCHIVE_OK &&
                ReadMembers(archive, &stream, visit);
    archive_read_free(archive);
    /* A damaged block gives garbage before its check fails: what is wrong
     * with the stream is told before what the garbage seemed to hold. */
    stream.series.Settle();
    if (read)
        stream.scan.Finish();
    *fault = stream.series.Fault();
    if (fault->empty())
        *fault = stream.scan.Fault();
    if (fault->empty())
        *fault = stream.memberFault;
    if (fault->empty() && !read)
        *fault = "the payload's archive cannot be read";
    figures->archiveSize = stream.scan.Total();
    figures->members = stream.scan.Members();
    return fault->empty() && !stopSignal;
}
