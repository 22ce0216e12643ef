/* MakePackage.cpp: makes a package file: the installer image copied unchanged,
 * the product archived and compressed behind it in one pass, and the trailer
 * "\n<payload size>\n". */
#include "Descriptor.h"
#include "ErrorOutput.h"
#include "InstallerImage.h"
#include "PathParts.h"
#include "PayloadThreads.h"
#include "PendingOutput.h"
#include "ProductWalk.h"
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

/* What to name as INSTALLER: the image installed with this mkpackage, by
 * the path it has here, or in a build tree the image the build makes. */
static std::string ImageAdvice()
{
    std::string installed = InstalledImage();
    return " (name the installer image " +
           (installed.empty() ? std::string("built as build/installer") : installed) +
           ", or leave INSTALLER out to take it)";
}

/* "the installer ... : INSTALLER (what to do)" for each way a file is not
 * an installer image. */
static std::string ImageFaultText(ImageFault fault, const std::string &installer)
{
    switch (fault) {
    case IMAGE_OK:
        return "";
    case IMAGE_UNREADABLE:
        return SystemError("cannot read the installer", installer);
    case IMAGE_NOT_ELF:
        return "the installer is not an ELF program: " + installer + ImageAdvice();
    case IMAGE_NOT_PROGRAM:
        return "the installer is an ELF file but not an executable program: " + installer +
               ImageAdvice();
    case IMAGE_NO_INTERPRETER:
        return "the installer is not a dynamically linked program (it names no program "
               "interpreter): " + installer + ImageAdvice();
    case IMAGE_CUT_SHORT:
        return "the installer is cut short before the end of its section headers: " +
               installer + ImageAdvice();
    case IMAGE_NO_MARK:
        return "the installer is a program but not the Vontaro 7 installer image: " +
               installer + ImageAdvice();
    }
    return "";
}

/* Whether path is a bare installer image, as INSTALLER must be. Only a
 * regular file is opened: opening a device may act on it. */
static bool IsInstallerImage(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    Descriptor in(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    off_t end = 0;
    return in.Get() >= 0 && fstat(in.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
           ReadInstallerImage(in.Get(), info.st_size, &end) == IMAGE_OK && end == info.st_size;
}

/* The operands in another order than INSTALLER PRODUCT_DIR OUTPUT, told
 * before either is judged on its own: an installer image named as
 * PRODUCT_DIR, or a directory named as INSTALLER. */
static bool OperandsInOrder(const std::string &installer, const std::string &product,
                            std::string *fault)
{
    static const char order[] = " (the order is INSTALLER PRODUCT_DIR OUTPUT)";
    struct stat info;
    if (IsInstallerImage(product)) {
        *fault = "the product is an installer image, not a directory: " + product + order;
        return false;
    }
    if (stat(installer.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *fault = "the installer is a directory: " + installer + order;
        return false;
    }
    return true;
}

/* INSTALLER opened and held to what an installer image is: an executable
 * regular file, an ELF program with the installer's mark, and nothing after
 * its section headers (a package named as INSTALLER has its payload there).
 * The descriptor, or -1 with *fault. */
static int OpenInstaller(const std::string &installer, off_t *length, std::string *fault)
{
    Descriptor in(open(installer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (in.Get() < 0 || fstat(in.Get(), &info) != 0) {
        *fault = errno == ENOENT ? "the installer does not exist: " + installer + ImageAdvice()
                                 : SystemError("cannot read the installer", installer);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *fault = "the installer is not a regular file: " + installer + ImageAdvice();
        return -1;
    }
    ImageFault imageFault = ReadInstallerImage(in.Get(), info.st_size, length);
    if (imageFault != IMAGE_OK) {
        *fault = ImageFaultText(imageFault, installer);
        return -1;
    }
    if ((info.st_mode & 0111) == 0) {
        *fault = "the installer is not executable: " + installer +
                 " (its mode must let it run; chmod +x it)";
        return -1;
    }
    if (*length != info.st_size) {
        *fault = "the installer has bytes after its image, as a package has: " + installer +
                 " (name the bare installer image, not a package)";
        return -1;
    }
    return in.Release();
}

/* The installer's bytes copied unchanged to the output. */
static bool CopyInstaller(const std::string &installer, int in, int outputFd, off_t length,
                          std::string *fault)
{
    std::vector<char> buffer(copyBufferSize);
    off_t copied = 0;
    while (copied < length) {
        ssize_t count = pread(in, buffer.data(),
                              size_t(std::min<off_t>(length - copied, off_t(buffer.size()))),
                              copied);
        if (count < 0 && errno == EINTR && !stopSignal)
            continue;
        if (count <= 0) {
            *fault = count == 0 ? "the installer changed while it was copied: " + installer
                                : SystemError("cannot read the installer", installer);
            return false;
        }
        if (!WriteAll(outputFd, buffer.data(), size_t(count))) {
            *fault = SystemError("cannot write", "the package");
            return false;
        }
        copied += count;
    }
    return true;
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

/* The product archived into the output at its current position; *written
 * is the payload's compressed size. On a terminal, a first walk that only
 * counts gives the progress line its total. */
static bool AppendPayload(const std::string &product, const MemberPolicy &policy,
                          long long clamp, int outputFd, unsigned long long *written,
                          std::string *fault)
{
    unsigned long long total = 0;
    progressLine.Start("packaging");
    if (progressLine.Shown() && !WalkProduct(product, policy, clamp, nullptr, &total, fault))
        return false;
    PayloadWriter writer;
    if (!writer.Open(outputFd, PayloadThreads(), fault))
        return false;
    writer.OnProgress([total](unsigned long long done) {
        progressLine.Show(done, std::max(done, total));
    });
    unsigned long long counted = 0;
    bool made = WalkProduct(product, policy, clamp, &writer, &counted, fault) &&
                writer.Finish(fault);
    progressLine.Clear();
    *written = writer.Written();
    return made;
}

/* The real path of the directory a file name is in. */
static std::string RealDirectory(const std::string &file)
{
    std::string::size_type slash = file.rfind('/');
    std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    return RealPath(directory);
}

/* OUTPUT is a new name, a regular file to replace (looked at without
 * following a link, so that a device, a FIFO or a link is never replaced),
 * or "-"; and not inside the product, where the next package made of it
 * would take it in. */
static bool OutputAllowed(const std::string &output, const std::string &product,
                          std::string *fault)
{
    if (output == "-") {
        if (isatty(STDOUT_FILENO) != 1)
            return true;
        *fault = "the standard output is a terminal: the package is not written there "
                 "(redirect it to a file, or name OUTPUT)";
        return false;
    }
    struct stat info;
    bool exists = lstat(output.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        *fault = "OUTPUT is a directory: " + output + " (name the package file to make in it)";
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        *fault = "OUTPUT exists and is not a regular file: " + output +
                 " (name a new file, or a regular file to replace)";
        return false;
    }
    std::string::size_type slash = output.rfind('/');
    std::string directory = slash == std::string::npos ? "." : output.substr(0, slash);
    if (!exists && !directory.empty() && stat(directory.c_str(), &info) != 0 &&
        errno == ENOENT) {
        *fault = "OUTPUT's directory does not exist: " + output + " (create " + directory +
                 " first, or name OUTPUT in a directory that exists)";
        return false;
    }
    std::string outputDirectory = RealDirectory(output);
    std::string inside = RealPath(product);
    if (outputDirectory.empty() || inside.empty()) {
        /* Told with its reason when the package is created or the product read. */
        return true;
    }
    if (outputDirectory == inside || outputDirectory.compare(0, inside.size() + 1,
                                                              inside + "/") == 0 ||
        inside == "/") {
        *fault = "OUTPUT is inside the product directory, whose next package would take it "
                 "in: " + output + " (write the package outside " + product + ")";
        return false;
    }
    return true;
}

int MakePackage(const std::string &installer, std::string product, const std::string &output,
                const MemberPolicy &policy)
{
    /* Names in messages are relative to the product without its end slashes. */
    while (product.size() > 1 && product.back() == '/')
        product.pop_back();
    long long clamp;
    std::string fault;
    if (!SourceDateEpoch(&clamp, &fault) || !OperandsInOrder(installer, product, &fault) ||
        !ProductDirectoryReadable(product, &fault) ||
        !OutputAllowed(output, product, &fault))
        return Fail(fault);
    off_t imageLength = 0;
    Descriptor image(OpenInstaller(installer, &imageLength, &fault));
    if (image.Get() < 0)
        return Fail(fault);

    /* "-": the package goes to the standard output as it is made; a failure
     * leaves what was written. A file appears only when it is complete. */
    PendingOutput pending;
    bool toStandardOutput = output == "-";
    if (!toStandardOutput && !pending.Create(output))
        return Fail(SystemError("cannot create a file beside", output));
    int outputFd = toStandardOutput ? STDOUT_FILENO : pending.Fd();
    unsigned long long payloadSize = 0;
    if (!CopyInstaller(installer, image.Get(), outputFd, imageLength, &fault) ||
        !AppendPayload(product, policy, clamp, outputFd, &payloadSize, &fault))
        return Fail(fault);

    if (payloadSize == 0)
        return Fail("no payload was written for " + product);
    std::string trailer = "\n" + std::to_string(payloadSize) + "\n";
    if (stopSignal)
        return Fail("");
    if (!WriteAll(outputFd, trailer.data(), trailer.size()) ||
        (!toStandardOutput && !pending.Commit(output)))
        return Fail(SystemError("cannot write", toStandardOutput ? "the standard output" : output));
    return 0;
}
