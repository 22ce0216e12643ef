/* PackageReaderFuzzer.cpp: feeds arbitrary package files to LocatePayload and
 * checks what it answers against what the bytes on disk allow.
 *
 * An input is a three-byte header and the file's tail:
 *   bytes 0-1  big-endian count of leading bytes put before the tail (0-16383),
 *              so that small inputs still make files on both sides of the
 *              trailer window;
 *   byte 2     the value of those leading bytes (a newline there matters);
 *   the rest   the tail of the package file, normally payload and trailer.
 * An input shorter than the header is an empty package file. */
#include "PackageReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum { headerSize = 3, paddingMask = 0x3fff };

/* The package file lives in memory (a memfd) and is opened by its /proc
 * path, so that a run costs no disk writes. */
int packageFd = -1;
std::string packagePath;

/* Reports a broken promise of the reader; libFuzzer keeps the input. */
[[noreturn]] void Fail(const char *what, long long a, long long b)
{
    std::fprintf(stderr, "package reader: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}

void Check(bool holds, const char *what, long long a = 0, long long b = 0)
{
    if (!holds)
        Fail(what, a, b);
}

/* The package file this input stands for. */
std::string PackageBytes(const uint8_t *data, size_t size)
{
    if (size < headerSize)
        return std::string();
    size_t padding = ((size_t(data[0]) << 8) | data[1]) & paddingMask;
    std::string bytes(padding, char(data[2]));
    bytes.append(reinterpret_cast<const char *>(data) + headerSize, size - headerSize);
    return bytes;
}

void WritePackage(const std::string &bytes)
{
    Check(ftruncate(packageFd, 0) == 0, "cannot empty the package file", errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(packageFd, bytes.data() + done, bytes.size() - done, off_t(done));
        Check(n > 0, "cannot write the package file", errno);
        done += size_t(n);
    }
}

/* The lowest free descriptor: the same before and after a call unless the
 * reader left its file open. */
int LowestFreeDescriptor()
{
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "cannot open /dev/null", errno);
    close(fd);
    return fd;
}

/* Where the trailer's leading newline lies, found the plain way: the last
 * newline in the final trailer window, not counting the file's final byte.
 * -1 when there is none. */
long long LeadingNewline(const std::string &bytes)
{
    if (bytes.empty())
        return -1;
    size_t windowStart = bytes.size() > size_t(trailerWindowSize) ? bytes.size() - trailerWindowSize : 0;
    for (size_t k = bytes.size() - 1; k-- > windowStart;) {
        if (bytes[k] == '\n')
            return (long long)k;
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    packageFd = memfd_create("package", MFD_CLOEXEC);
    if (packageFd < 0) {
        std::perror("package reader fuzzer: memfd_create");
        std::exit(1);
    }
    packagePath = "/proc/self/fd/" + std::to_string(packageFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes = PackageBytes(data, size);
    WritePackage(bytes);
    const long long fileSize = (long long)bytes.size();
    const long long newline = LeadingNewline(bytes);
    const int freeBefore = LowestFreeDescriptor();

    PayloadLocation location;
    PackageFault fault = PACKAGE_UNREADABLE;
    FILE *stream = LocatePayload(packagePath.c_str(), &location, &fault);

    if (!stream) {
        Check(fault != PACKAGE_OK, "no stream, yet no fault", fault);
        Check(fault >= PACKAGE_UNREADABLE && fault <= PACKAGE_EMPTY_PAYLOAD, "unknown fault", fault);
        Check(std::strlen(PackageFaultText(fault)) > 0, "fault without a message", fault);
        Check((newline < 0) == (fault == PACKAGE_NO_TRAILER),
              "a missing trailer newline and PACKAGE_NO_TRAILER disagree", newline, fault);
        Check(LowestFreeDescriptor() == freeBefore, "the rejected package file stays open",
              freeBefore, LowestFreeDescriptor());
        return 0;
    }

    Check(fault == PACKAGE_OK, "a stream with a fault", fault);
    Check(newline >= 0, "accepted without a leading newline in the trailer window", fileSize);
    Check(location.fileSize == fileSize, "wrong file size", location.fileSize, fileSize);
    Check(location.size > 0, "empty payload accepted", location.size);
    Check(location.offset >= 0, "payload before the file's start", location.offset);
    /* The trailer runs from the leading newline to the end of the file. */
    const long long trailerLength = fileSize - newline;
    Check(location.offset + location.size + trailerLength == fileSize,
          "payload does not end at the leading newline", location.offset + location.size, newline);
    Check(trailerLength <= trailerWindowSize, "trailer longer than the window", trailerLength);
    Check(ftello(stream) == location.offset, "stream not at the payload", ftello(stream), location.offset);
    /* The stream reads the file's bytes unchanged from there. */
    int first = std::fgetc(stream);
    Check(first == (unsigned char)bytes[size_t(location.offset)], "stream reads another byte",
          first, (unsigned char)bytes[size_t(location.offset)]);
    std::fclose(stream);
    Check(LowestFreeDescriptor() == freeBefore, "descriptor lost after closing the stream",
          freeBefore, LowestFreeDescriptor());
    return 0;
}
