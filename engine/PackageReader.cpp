/* PackageReader.cpp: reads a package file from its end to find the payload
 * that the trailer describes, and rejects package files that are malformed. */
#include "PackageReader.h"

#include "Descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

static_assert(sizeof(off_t) == 8, "package files over 2 GiB need 64-bit file positions");

static FILE *FindPayload(FILE *opened, PayloadLocation *location, PackageFault *fault);
static PackageFault ReadPayloadSize(const char *text, off_t *size);

const char *PackageFaultText(PackageFault fault)
{
    switch (fault) {
    case PACKAGE_OK:
        return "";
    case PACKAGE_UNREADABLE:
        return "The package file cannot be read.";
    case PACKAGE_NO_TRAILER:
        return "The package file is damaged: it does not end with the line that gives\n"
               "the size of the product it carries.";
    case PACKAGE_NO_SIZE:
        return "The package file is damaged: its last line does not give the size of\n"
               "the product it carries.";
    case PACKAGE_NEGATIVE_SIZE:
        return "The package file is damaged: the size of the product it carries is\n"
               "negative.";
    case PACKAGE_SIZE_TOO_LARGE:
        return "The package file is damaged or incomplete: it is shorter than the\n"
               "product it should carry.";
    case PACKAGE_EMPTY_PAYLOAD:
        return "The package file carries an empty product: there is nothing to install.";
    }
    return "The package file cannot be read.";
}

FILE *LocatePayload(const char *packagePath, PayloadLocation *location, PackageFault *fault)
{
    /* Close-on-exec: the extraction's children must not hold the package open. */
    return FindPayload(std::fopen(packagePath, "rbe"), location, fault);
}

FILE *LocatePayloadInFile(int descriptor, PayloadLocation *location, PackageFault *fault)
{
    Descriptor duplicate(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    FILE *stream = duplicate.Get() >= 0 ? fdopen(duplicate.Get(), "rb") : nullptr;
    /* From here on the stream closes it. */
    if (stream)
        duplicate.Release();
    return FindPayload(stream, location, fault);
}

/* Finds the payload in an open package stream, which it takes over: handed
 * back positioned at the payload, or closed on failure. */
static FILE *FindPayload(FILE *opened, PayloadLocation *location, PackageFault *fault)
{
    PackageStream stream(opened);
    struct stat info;
    if (!stream.Get() || fstat(fileno(stream.Get()), &info) != 0) {
        *fault = PACKAGE_UNREADABLE;
        return nullptr;
    }

    /* A file shorter than the window is read whole from its start. */
    if (fseeko(stream.Get(), -off_t(trailerWindowSize), SEEK_END) != 0)
        fseeko(stream.Get(), 0, SEEK_SET);
    char window[trailerWindowSize];
    size_t count = std::fread(window, 1, sizeof window, stream.Get());
    if (std::ferror(stream.Get())) {
        *fault = PACKAGE_UNREADABLE;
        return nullptr;
    }

    /* The final byte, normally the trailer's closing newline, is never part
     * of the size: it becomes the end of the text. The scan stays inside the
     * window. */
    PackageFault found = PACKAGE_NO_TRAILER;
    off_t size = 0;
    size_t newline = 0;
    if (count > 0) {
        window[count - 1] = '\0';
        for (size_t k = count - 1; k-- > 0;) {
            if (window[k] == '\n') {
                newline = k;
                found = ReadPayloadSize(window + k, &size);
                break;
            }
        }
    }

    /* From the leading newline to the end of the file. */
    off_t trailerLength = off_t(count - newline);
    if (found == PACKAGE_OK && size > info.st_size - trailerLength)
        found = PACKAGE_SIZE_TOO_LARGE;
    off_t offset = info.st_size - trailerLength - size;
    if (found == PACKAGE_OK && fseeko(stream.Get(), offset, SEEK_SET) != 0)
        found = PACKAGE_UNREADABLE;
    *fault = found;
    if (found != PACKAGE_OK)
        return nullptr;
    location->offset = offset;
    location->size = size;
    location->fileSize = info.st_size;
    return stream.Release();
}

/* The size follows the leading newline like a number for strtol: white space
 * (blanks, tabs, carriage returns) skipped, an optional sign, decimal digits
 * with leading zeros read as decimal, ended by any other character. */
static PackageFault ReadPayloadSize(const char *text, off_t *size)
{
    char *end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return PACKAGE_NO_SIZE;
    if (value < 0)
        return PACKAGE_NEGATIVE_SIZE;
    if (errno == ERANGE)
        return PACKAGE_SIZE_TOO_LARGE;
    if (value == 0)
        return PACKAGE_EMPTY_PAYLOAD;
    *size = off_t(value);
    return PACKAGE_OK;
}
