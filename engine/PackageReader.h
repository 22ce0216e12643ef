/* PackageReader.h: finds the payload inside a package file (installer image,
 * bzip2 payload, trailer "\n<size>\n"). Free of X so that the package producer's
 * check uses the same code as the installer. */
#ifndef VONTARO_PACKAGE_READER_H
#define VONTARO_PACKAGE_READER_H

#include "Holder.h"

#include <sys/types.h>

#include <cstdio>

/* The trailer window: the last bytes of the file that are searched for the
 * trailer. Extract copies through a buffer of the same size. */
constexpr int trailerWindowSize = 8192;

/* Why a package file was not accepted. */
enum PackageFault {
    PACKAGE_OK,
    PACKAGE_UNREADABLE,      /* cannot be opened or read */
    PACKAGE_NO_TRAILER,      /* no newline in the trailer window before the final byte */
    PACKAGE_NO_SIZE,         /* no number after the trailer's leading newline */
    PACKAGE_NEGATIVE_SIZE,   /* the number has a minus sign */
    PACKAGE_SIZE_TOO_LARGE,  /* more payload than there are bytes before the trailer */
    PACKAGE_EMPTY_PAYLOAD    /* size 0: nothing to install */
};

/* Where the payload lies; positions are 64-bit so packages over 4 GiB work. */
struct PayloadLocation {
    off_t offset = 0;     /* first payload byte, which is also the installer image's length */
    off_t size = 0;       /* payload bytes S */
    off_t fileSize = 0;   /* the whole package file */
};

/* Closes a stream that LocatePayload handed out. */
inline void ClosePackageStream(FILE *stream)
{
    std::fclose(stream);
}

/* The stream LocatePayload hands out, closed when the holder goes out of
 * scope unless it was released or closed before. */
using PackageStream = Holder<FILE *, ClosePackageStream>;

/* Opens the package file and finds its payload. On success returns a binary
 * stream positioned at the first payload byte, which the caller closes, and
 * fills *location. On failure returns null, closes what it opened and sets
 * *fault. Called by Extract before it changes directory (a relative path
 * names the file from the starting directory) and by mkpackage --check. */
FILE *LocatePayload(const char *packagePath, PayloadLocation *location, PackageFault *fault);

/* The same on a package file that the caller has open: the stream reads
 * through a close-on-exec duplicate of descriptor, which stays the caller's.
 * Install checks the package through the descriptor it keeps and Extract
 * reads that same file, whatever its path names meanwhile. */
FILE *LocatePayloadInFile(int descriptor, PayloadLocation *location, PackageFault *fault);

/* One sentence for ShowError or a tool's error output; PACKAGE_OK gives "". */
const char *PackageFaultText(PackageFault fault);

#endif
