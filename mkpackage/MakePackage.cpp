/* MakePackage.cpp: makes a package file: the installer image copied unchanged,
 * the product archived and compressed behind it in one pass, and the trailer
 * "\n<payload size>\n". */
#include "Descriptor.h"
#include "ErrorOutput.h"
#include "PendingOutput.h"
#include "ProductWalk.h"
#include "StopSignal.h"
#include "Subcommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

enum { copyBufferSize = 65536 };

static bool WriteAll(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR && !stopSignal)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

static bool CopyInstaller(const std::string &installer, int outputFd, off_t *length,
                          std::string *fault)
{
    Descriptor in(open(installer.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (in.Get() < 0 || fstat(in.Get(), &info) != 0) {
        *fault = SystemError("cannot read the installer", installer);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *fault = "the installer is not a regular file: " + installer;
        return false;
    }
    std::vector<char> buffer(copyBufferSize);
    *length = 0;
    for (;;) {
        ssize_t count = read(in.Get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR && !stopSignal)
            continue;
        if (count < 0) {
            *fault = SystemError("cannot read the installer", installer);
            return false;
        }
        if (count == 0)
            return true;
        if (!WriteAll(outputFd, buffer.data(), size_t(count))) {
            *fault = SystemError("cannot write", "the package");
            return false;
        }
        *length += count;
    }
}

/* SOURCE_DATE_EPOCH, when set, is the newest time a packaged file may carry,
 * so that the same product gives the same bytes; -1 when unset. */
static bool SourceDateEpoch(long long *clamp, std::string *fault)
{
    *clamp = -1;
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch)
        return true;
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(epoch, &end, 10);
    if (!*epoch || std::strspn(epoch, "0123456789") != std::strlen(epoch) || errno == ERANGE) {
        *fault = "SOURCE_DATE_EPOCH is not a number of seconds: " + std::string(epoch);
        return false;
    }
    *clamp = value;
    return true;
}

/* The product archived into the output at its current position. On a
 * terminal, a first walk that only counts gives the progress line its total. */
static bool AppendPayload(const std::string &product, bool keepSetId, long long clamp,
                          int outputFd, std::string *fault)
{
    unsigned long long total = 0;
    progressLine.Start("packaging");
    if (progressLine.Shown() && !WalkProduct(product, keepSetId, clamp, nullptr, &total, fault))
        return false;
    PayloadWriter writer;
    if (!writer.Open(outputFd, fault))
        return false;
    writer.OnProgress([total](unsigned long long done) {
        progressLine.Show(done, std::max(done, total));
    });
    unsigned long long counted = 0;
    bool made = WalkProduct(product, keepSetId, clamp, &writer, &counted, fault) &&
                writer.Finish(fault);
    progressLine.Clear();
    return made;
}

int MakePackage(const std::string &installer, std::string product, const std::string &output,
                bool keepSetId)
{
    /* Names in messages are relative to the product without its end slashes. */
    while (product.size() > 1 && product.back() == '/')
        product.pop_back();
    long long clamp;
    std::string fault;
    if (!SourceDateEpoch(&clamp, &fault))
        return Fail(fault);

    PendingOutput pending;
    if (!pending.Create(output))
        return Fail(SystemError("cannot create a file beside", output));
    off_t imageLength = 0;
    if (!CopyInstaller(installer, pending.Fd(), &imageLength, &fault) ||
        !AppendPayload(product, keepSetId, clamp, pending.Fd(), &fault))
        return Fail(fault);

    off_t end = lseek(pending.Fd(), 0, SEEK_END);
    if (end < 0 || end <= imageLength)
        return Fail("no payload was written for " + product);
    std::string trailer = "\n" + std::to_string(end - imageLength) + "\n";
    if (stopSignal)
        return Fail("");
    if (!WriteAll(pending.Fd(), trailer.data(), trailer.size()) || !pending.Commit(output))
        return Fail(SystemError("cannot write", output));
    return 0;
}
