/* mkpackage.cpp: makes a package file (installer image, bzip2 payload of the
 * product directory, trailer "\n<size>\n") and checks existing ones.
 *
 *   mkpackage [INSTALLER] PRODUCT_DIR OUTPUT
 *   mkpackage --check PACKAGE
 *
 * Without INSTALLER the installer built beside mkpackage is packaged. */
#include "ChildPipeline.h"
#include "PackageReader.h"
#include "PathParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

const char usage[] = "usage: mkpackage [INSTALLER] PRODUCT_DIR OUTPUT\n"
                     "       mkpackage --check PACKAGE\n";
const char launcherName[] = "vontar";
enum { copyBufferSize = 65536, tarBlock = 512 };

/* A descriptor closed when it goes out of scope. */
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

/* A new file that becomes OUTPUT only when it is complete; otherwise removed. */
class PendingOutput {
public:
    ~PendingOutput()
    {
        if (fd_ >= 0)
            close(fd_);
        if (!path_.empty())
            unlink(path_.c_str());
    }
    bool Create(const std::string &output)
    {
        std::string::size_type slash = output.rfind('/');
        std::string directory = slash == std::string::npos ? "." : output.substr(0, slash);
        std::string name = directory + "/.mkpackage-XXXXXX";
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            return false;
        path_ = name;
        return true;
    }
    int Fd() const { return fd_; }
    bool Commit(const std::string &output)
    {
        if (fchmod(fd_, 0755) != 0 || close(fd_) != 0) {
            fd_ = -1;
            return false;
        }
        fd_ = -1;
        if (rename(path_.c_str(), output.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    int fd_ = -1;
    std::string path_;
};

int Fail(const std::string &message)
{
    std::fprintf(stderr, "mkpackage: %s\n", message.c_str());
    return 1;
}

std::string SystemError(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

/* The pipeline runs programs by path: each is looked up in the absolute
 * entries of PATH, as the installer looks up its own. False with the fault
 * when one is missing. */
bool FindPrograms(std::initializer_list<std::pair<const char *, std::string *>> programs,
                  std::string *fault)
{
    for (const auto &program : programs) {
        *program.second = FindOnSearchPath(program.first, std::getenv("PATH"));
        if (program.second->empty()) {
            *fault = std::string("cannot start ") + program.first + ": not found on PATH";
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

/* ---- Producing a package ---- */

/* Set by VisitProductEntry, which nftw calls without user data. */
std::string productRoot;
std::string productFault;

int VisitProductEntry(const char *path, const struct stat *info, int type, struct FTW *)
{
    std::string name = path;
    name = name.size() > productRoot.size() ? name.substr(productRoot.size() + 1) : ".";
    switch (type) {
    case FTW_SL:
    case FTW_SLN:
        /* Members are files and directories only, and the installer must
         * never be led to write outside the destination. */
        productFault = "symbolic links are not packaged: " + name;
        return 1;
    case FTW_DNR:
        productFault = "the directory cannot be read: " + name;
        return 1;
    case FTW_NS:
        productFault = "cannot examine " + name;
        return 1;
    case FTW_D:
        return 0;
    default:
        break;
    }
    if (!S_ISREG(info->st_mode)) {
        productFault = "only regular files and directories are packaged: " + name;
        return 1;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        productFault = SystemError("cannot read", name);
        return 1;
    }
    close(fd);
    return 0;
}

/* The product must have an executable launcher at its root and hold nothing
 * that tar would read only in part or the installer could not unpack. */
bool CheckProduct(const std::string &product, std::vector<std::string> *topLevel,
                  std::string *fault)
{
    struct stat info;
    if (stat(product.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *fault = "not a directory: " + product;
        return false;
    }
    std::string launcher = product + "/" + launcherName;
    if (lstat(launcher.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !(info.st_mode & S_IXUSR)) {
        *fault = "the product has no executable regular file \"vontar\" at its root: " + product;
        return false;
    }

    productRoot = product;
    productFault.clear();
    if (nftw(product.c_str(), VisitProductEntry, 16, FTW_PHYS) != 0) {
        *fault = productFault.empty() ? SystemError("cannot walk", product) : productFault;
        return false;
    }

    DIR *directory = opendir(product.c_str());
    if (!directory) {
        *fault = SystemError("cannot read", product);
        return false;
    }
    while (struct dirent *entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            topLevel->push_back(entry->d_name);
    }
    closedir(directory);
    std::sort(topLevel->begin(), topLevel->end());
    return true;
}

bool CopyInstaller(const std::string &installer, int outputFd, off_t *length, std::string *fault)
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
        if (count < 0 && errno == EINTR)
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

/* tar | bzip2 -9, appended to the output at its current position. Names
 * are relative, sorted, owned by 0 and, with SOURCE_DATE_EPOCH, no newer than
 * it, so the same product gives the same bytes. */
bool AppendPayload(const std::string &product, const std::vector<std::string> &topLevel,
                   int outputFd, std::string *fault)
{
    std::string tarPath, bzip2Path;
    if (!FindPrograms({{"tar", &tarPath}, {"bzip2", &bzip2Path}}, fault))
        return false;
    std::vector<std::string> words = {tarPath, "--create", "--file=-", "--format=gnu",
                                      "--sort=name", "--owner=0", "--group=0",
                                      "--numeric-owner", "--hard-dereference"};
    if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        if (!*epoch || std::strspn(epoch, "0123456789") != std::strlen(epoch)) {
            *fault = "SOURCE_DATE_EPOCH is not a number of seconds: " + std::string(epoch);
            return false;
        }
        words.push_back(std::string("--mtime=@") + epoch);
        words.push_back("--clamp-mtime");
    }
    words.push_back("--directory=" + product);
    words.push_back("--");
    words.insert(words.end(), topLevel.begin(), topLevel.end());

    std::vector<const char *> tarArguments;
    for (const std::string &word : words)
        tarArguments.push_back(word.c_str());
    tarArguments.push_back(nullptr);
    const char *const bzip2Arguments[] = {bzip2Path.c_str(), "-9", nullptr};
    const char *const *const programs[] = {tarArguments.data(), bzip2Arguments};

    ChildPipeline pipeline;
    if (!StartPipeline(&pipeline, programs, 2, PIPE_INHERIT, outputFd)) {
        *fault = std::string("cannot start ") + pipeline.failedProgram + ": " +
                 std::strerror(pipeline.startError);
        return false;
    }
    if (!FinishPipeline(&pipeline)) {
        *fault = "tar or bzip2 failed on " + product;
        return false;
    }
    return true;
}

int MakePackage(const std::string &installer, std::string product, const std::string &output)
{
    /* Names in messages are relative to the product without its end slashes. */
    while (product.size() > 1 && product.back() == '/')
        product.pop_back();
    std::vector<std::string> topLevel;
    std::string fault;
    if (!CheckProduct(product, &topLevel, &fault))
        return Fail(fault);

    PendingOutput pending;
    if (!pending.Create(output))
        return Fail(SystemError("cannot create a file beside", output));
    off_t imageLength = 0;
    if (!CopyInstaller(installer, pending.Fd(), &imageLength, &fault) ||
        !AppendPayload(product, topLevel, pending.Fd(), &fault))
        return Fail(fault);

    off_t end = lseek(pending.Fd(), 0, SEEK_END);
    if (end < 0 || end <= imageLength)
        return Fail("no payload was written for " + product);
    std::string trailer = "\n" + std::to_string(end - imageLength) + "\n";
    if (!WriteAll(pending.Fd(), trailer.data(), trailer.size()) || !pending.Commit(output))
        return Fail(SystemError("cannot write", output));
    return 0;
}

/* ---- Checking a package ---- */

/* Walks a tar stream as it arrives and notes what the installer relies on. */
class TarScanner {
public:
    void Take(const char *bytes, size_t count)
    {
        total_ += count;
        while (count > 0 && fault_.empty() && !ended_) {
            size_t take = std::min(count, size_t(tarBlock) - filled_);
            std::memcpy(block_ + filled_, bytes, take);
            filled_ += take;
            bytes += take;
            count -= take;
            if (filled_ == tarBlock) {
                filled_ = 0;
                TakeBlock();
            }
        }
    }
    /* Faults that show only at the end of the stream. */
    void Finish()
    {
        if (!fault_.empty())
            return;
        if (!ended_ && !sawBlock_)
            fault_ = "the payload's archive is empty";
        else if (!ended_ && (skip_ > 0 || filled_ > 0))
            fault_ = "the payload's archive ends inside a member";
        else if (!launcherFound_)
            fault_ = "the payload holds no file \"vontar\" at its root";
    }
    const std::string &Fault() const { return fault_; }
    unsigned long long Total() const { return total_; }
    unsigned long Members() const { return members_; }

private:
    void TakeBlock()
    {
        sawBlock_ = true;
        if (skip_ > 0) {
            unsigned long long part = std::min<unsigned long long>(skip_, tarBlock);
            if (collectingName_)
                longName_.append(block_, size_t(part));
            skip_ -= part;
            if (skip_ == 0 && collectingName_) {
                collectingName_ = false;
                longName_ = longName_.c_str(); /* up to its terminator */
                haveLongName_ = true;
            }
            return;
        }
        if (std::all_of(block_, block_ + tarBlock, [](char c) { return c == '\0'; })) {
            ended_ = true;
            return;
        }
        if (!ChecksumMatches()) {
            fault_ = members_ == 0 && !haveLongName_ ? "the payload is not a tar archive"
                                                     : "the payload's archive has a damaged header";
            return;
        }
        unsigned long long size = Number(block_ + 124, 12);
        char type = block_[156];
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            /* Long names come before their member; other extensions are skipped. */
            collectingName_ = type == 'L';
            if (collectingName_)
                longName_.clear();
            skip_ = RoundUp(size);
            if (skip_ == 0 && collectingName_)
                collectingName_ = false;
            return;
        }
        std::string name = haveLongName_ ? longName_ : FieldText(block_, 100);
        if (!haveLongName_ && std::memcmp(block_ + 257, "ustar\0", 6) == 0 && block_[345])
            name = FieldText(block_ + 345, 155) + "/" + name;
        haveLongName_ = false;
        members_++;
        CheckMember(name, type, Number(block_ + 100, 8));
        skip_ = type == '5' ? 0 : RoundUp(size);
    }

    void CheckMember(const std::string &name, char type, unsigned long long mode)
    {
        if (name.empty() || name[0] == '/') {
            fault_ = "the payload holds a member with an absolute name: " + name;
            return;
        }
        std::string::size_type start = 0;
        while (start <= name.size()) {
            std::string::size_type slash = name.find('/', start);
            if (slash == std::string::npos)
                slash = name.size();
            if (name.compare(start, slash - start, "..") == 0) {
                fault_ = "the payload holds a member outside the destination: " + name;
                return;
            }
            start = slash + 1;
        }
        if (type != '0' && type != '\0' && type != '7' && type != '5') {
            fault_ = "the payload holds a member that is not a file or directory: " + name;
            return;
        }
        if (name == launcherName || name == std::string("./") + launcherName) {
            if (type == '5' || !(mode & S_IXUSR)) {
                fault_ = "the payload's \"vontar\" is not an executable file";
                return;
            }
            launcherFound_ = true;
        }
    }

    bool ChecksumMatches() const
    {
        unsigned long sum = 0;
        for (int i = 0; i < tarBlock; i++)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block_[i]);
        return sum == Number(block_ + 148, 8);
    }

    /* Octal, or base 256 when the field's first bit is set. */
    static unsigned long long Number(const char *field, size_t length)
    {
        unsigned long long value = 0;
        if (static_cast<unsigned char>(field[0]) & 0x80) {
            value = static_cast<unsigned char>(field[0]) & 0x7f;
            for (size_t i = 1; i < length; i++)
                value = value << 8 | static_cast<unsigned char>(field[i]);
            return value;
        }
        size_t i = 0;
        while (i < length && field[i] == ' ')
            i++;
        for (; i < length && field[i] >= '0' && field[i] <= '7'; i++)
            value = value * 8 + unsigned(field[i] - '0');
        return value;
    }

    static std::string FieldText(const char *field, size_t length)
    {
        return std::string(field, strnlen(field, length));
    }

    static unsigned long long RoundUp(unsigned long long size)
    {
        return (size + tarBlock - 1) / tarBlock * tarBlock;
    }

    char block_[tarBlock] = {};
    size_t filled_ = 0;
    unsigned long long skip_ = 0;
    unsigned long long total_ = 0;
    unsigned long members_ = 0;
    bool sawBlock_ = false;
    bool ended_ = false;
    bool launcherFound_ = false;
    bool collectingName_ = false;
    bool haveLongName_ = false;
    std::string longName_;
    std::string fault_;
};

/* Writes the payload into the pipeline while reading what the pipeline gives
 * back (when it gives anything back to us), without either side blocking. */
bool FeedPayload(FILE *package, off_t size, ChildPipeline *pipeline,
                 const std::function<void(const char *, size_t)> &sink)
{
    fcntl(pipeline->input, F_SETFL, fcntl(pipeline->input, F_GETFL) | O_NONBLOCK);
    std::vector<char> in(copyBufferSize), out(copyBufferSize);
    size_t pending = 0, done = 0;
    off_t left = size;
    bool readFault = false;
    while (pipeline->input >= 0 || pipeline->output >= 0) {
        if (pipeline->input >= 0 && pending == done) {
            if (left == 0) {
                close(pipeline->input);
                pipeline->input = -1;
                continue;
            }
            pending = std::fread(in.data(), 1, size_t(std::min<off_t>(left, off_t(in.size()))),
                                 package);
            done = 0;
            if (pending == 0) {
                readFault = true;
                close(pipeline->input);
                pipeline->input = -1;
                continue;
            }
            left -= off_t(pending);
        }
        struct pollfd fds[2];
        int count = 0;
        if (pipeline->input >= 0)
            fds[count++] = {pipeline->input, POLLOUT, 0};
        if (pipeline->output >= 0)
            fds[count++] = {pipeline->output, POLLIN, 0};
        if (poll(fds, nfds_t(count), -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (int i = 0; i < count; i++) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == pipeline->input) {
                ssize_t written = write(pipeline->input, in.data() + done, pending - done);
                if (written > 0) {
                    done += size_t(written);
                } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    /* The pipeline stopped reading; its status tells why. */
                    close(pipeline->input);
                    pipeline->input = -1;
                }
            } else {
                ssize_t got = read(pipeline->output, out.data(), out.size());
                if (got > 0) {
                    sink(out.data(), size_t(got));
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(pipeline->output);
                    pipeline->output = -1;
                }
            }
        }
    }
    return !readFault;
}

int CheckPackage(const std::string &path)
{
    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    PackageStream package(LocatePayload(path.c_str(), &location, &fault));
    if (!package.Get())
        return Fail(path + ": " + PackageFaultText(fault));

    char signature[4] = {};
    if (std::fread(signature, 1, 4, package.Get()) != 4 ||
        std::memcmp(signature, "BZh", 3) != 0 || signature[3] < '1' || signature[3] > '9')
        return Fail(path + ": the payload is not a bzip2 stream");

    /* bunzip2's status proves the stream whole; the scanner reads the archive. */
    std::string bunzip2Path, tarPath, missing;
    if (!FindPrograms({{"bunzip2", &bunzip2Path}, {"tar", &tarPath}}, &missing))
        return Fail(missing);
    const char *const bunzip2Arguments[] = {bunzip2Path.c_str(), nullptr};
    const char *const *const decompress[] = {bunzip2Arguments};
    TarScanner scanner;
    ChildPipeline pipeline;
    fseeko(package.Get(), location.offset, SEEK_SET);
    if (!StartPipeline(&pipeline, decompress, 1, PIPE_TO_CALLER, PIPE_TO_CALLER))
        return Fail(std::string("cannot start bunzip2: ") + std::strerror(pipeline.startError));
    bool fed = FeedPayload(package.Get(), location.size, &pipeline,
                           [&scanner](const char *bytes, size_t count) {
                               scanner.Take(bytes, count);
                           });
    bool decompressed = FinishPipeline(&pipeline);
    if (!fed)
        return Fail(path + ": the payload cannot be read");
    if (!decompressed)
        return Fail(path + ": the payload is not a sound bzip2 stream");
    scanner.Finish();
    if (!scanner.Fault().empty())
        return Fail(path + ": " + scanner.Fault());

    /* tar's own reading of the archive has the last word. */
    const char *const listArguments[] = {tarPath.c_str(), "--list", "--file=-", nullptr};
    const char *const *const list[] = {bunzip2Arguments, listArguments};
    Descriptor nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
    ChildPipeline listing;
    fseeko(package.Get(), location.offset, SEEK_SET);
    if (!StartPipeline(&listing, list, 2, PIPE_TO_CALLER, nowhere.Get()))
        return Fail(std::string("cannot start ") + listing.failedProgram + ": " +
                    std::strerror(listing.startError));
    FeedPayload(package.Get(), location.size, &listing, [](const char *, size_t) {});
    if (!FinishPipeline(&listing))
        return Fail(path + ": tar cannot list the payload's archive");

    std::printf("installer size:    %lld bytes\n"
                "payload offset:    %lld\n"
                "payload size:      %lld bytes\n"
                "uncompressed size: %llu bytes\n"
                "members:           %lu\n",
                static_cast<long long>(location.offset), static_cast<long long>(location.offset),
                static_cast<long long>(location.size), scanner.Total(), scanner.Members());
    return 0;
}

/* The installer that the build puts beside mkpackage. */
std::string BuiltInstaller()
{
    std::string self(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return "installer";
    self.resize(size_t(length));
    return self.substr(0, self.rfind('/') + 1) + "installer";
}

} // namespace

int main(int argc, char **argv)
{
    /* A child that gives up early must show as its failed status, not end
     * mkpackage by SIGPIPE; the children start with the default action. */
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "--check")
        return CheckPackage(arguments[1]);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (arguments.size() == 3 && arguments[0].rfind("-", 0) != 0)
        return MakePackage(arguments[0], arguments[1], arguments[2]);
    if (arguments.size() == 2 && arguments[0].rfind("-", 0) != 0)
        return MakePackage(BuiltInstaller(), arguments[0], arguments[1]);
    std::fputs(usage, stderr);
    return 2;
}
