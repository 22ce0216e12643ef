/* MakePackage.cpp: makes a package file: the installer image copied unchanged,
 * the product archived by tar and compressed by bzip2 behind it, and the
 * trailer "\n<payload size>\n". */
#include "ChildPrograms.h"
#include "Descriptor.h"
#include "ErrorOutput.h"
#include "PendingOutput.h"
#include "ProductCheck.h"
#include "StopSignal.h"
#include "Subcommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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

/* tar's command line. Names are relative, sorted, owned by 0 and, with
 * SOURCE_DATE_EPOCH, no newer than it, so the same product gives the same
 * bytes. Symbolic links are archived as links. */
static bool ArchiverWords(const std::string &product, const std::vector<std::string> &topLevel,
                          std::vector<std::string> *words, std::string *fault)
{
    *words = {"tar", "--create", "--file=-", "--format=gnu", "--sort=name", "--owner=0",
              "--group=0", "--numeric-owner", "--hard-dereference"};
    if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        if (!*epoch || std::strspn(epoch, "0123456789") != std::strlen(epoch)) {
            *fault = "SOURCE_DATE_EPOCH is not a number of seconds: " + std::string(epoch);
            return false;
        }
        words->push_back(std::string("--mtime=@") + epoch);
        words->push_back("--clamp-mtime");
    }
    words->push_back("--directory=" + product);
    words->push_back("--");
    words->insert(words->end(), topLevel.begin(), topLevel.end());
    return true;
}

/* Passes the archive from tar on to bzip2, counting it for the progress line,
 * until tar has written it all or either program stops. */
static void PassArchive(ChildPipeline *archive, ChildPipeline *compress,
                        unsigned long long expected)
{
    progressLine.Start("packaging");
    std::vector<char> buffer(copyBufferSize);
    unsigned long long passed = 0;
    for (;;) {
        ssize_t count = read(archive->output, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR && !stopSignal)
            continue;
        /* A write that fails means bzip2 has stopped; its status tells why. */
        if (count <= 0 || !WriteAll(compress->input, buffer.data(), size_t(count)))
            break;
        passed += size_t(count);
        progressLine.Show(passed, std::max(passed, expected));
    }
}

/* tar, then bzip2 -9, appended to the output at its current position; the
 * archive passes through mkpackage on its way. */
static bool AppendPayload(const std::string &product, const ProductSurvey &survey, int outputFd,
                          std::string *fault)
{
    std::vector<std::string> words;
    if (!ArchiverWords(product, survey.topLevel, &words, fault))
        return false;
    std::vector<const char *> tarArguments;
    for (const std::string &word : words)
        tarArguments.push_back(word.c_str());
    tarArguments.push_back(nullptr);
    static const char *const bzip2Arguments[] = {"bzip2", "-9", nullptr};
    const char *const *const archiver[] = {tarArguments.data()};
    const char *const *const compressor[] = {bzip2Arguments};

    ChildPipeline archive, compress;
    ChildMessages messages;
    if (!messages.Start(&archive, archiver, 1, PIPE_INHERIT, PIPE_TO_CALLER)) {
        *fault = StartError(archive);
        return false;
    }
    if (!messages.Start(&compress, compressor, 1, PIPE_TO_CALLER, outputFd)) {
        *fault = StartError(compress);
        EndPipeline(&archive);
        return false;
    }
    PassArchive(&archive, &compress, survey.archiveBytes);
    bool compressed = EndPipeline(&compress);
    bool archived = EndPipeline(&archive);
    progressLine.Clear();
    if (!compressed || !archived) {
        *fault = "tar or bzip2 failed on " + product + messages.FirstLine();
        return false;
    }
    return true;
}

int MakePackage(const std::string &installer, std::string product, const std::string &output)
{
    /* Names in messages are relative to the product without its end slashes. */
    while (product.size() > 1 && product.back() == '/')
        product.pop_back();
    ProductSurvey survey;
    std::string fault;
    if (!CheckProduct(product, &survey, &fault))
        return Fail(fault);

    PendingOutput pending;
    if (!pending.Create(output))
        return Fail(SystemError("cannot create a file beside", output));
    off_t imageLength = 0;
    if (!CopyInstaller(installer, pending.Fd(), &imageLength, &fault) ||
        !AppendPayload(product, survey, pending.Fd(), &fault))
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
