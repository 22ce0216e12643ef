/* mkpackage.cpp: makes a package file (installer image, bzip2 payload of the
 * product directory, trailer "\n<size>\n"), and checks, lists and unpacks
 * existing ones without running them. `mkpackage --help` tells the usage. */
#include "ChildPipeline.h"
#include "MemberRules.h"
#include "PackageReader.h"
#include "PathParts.h"
#include "TarScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char helpText[] =
    "usage: mkpackage [INSTALLER] PRODUCT_DIR OUTPUT\n"
    "       mkpackage --check PACKAGE\n"
    "       mkpackage --list PACKAGE\n"
    "       mkpackage --extract PACKAGE DIR\n"
    "       mkpackage --help | --version\n"
    "\n"
    "Makes the package file OUTPUT: the installer image INSTALLER, a bzip2-compressed\n"
    "tar archive of PRODUCT_DIR and a trailer with the archive's size. PRODUCT_DIR\n"
    "must hold an executable file \"vontar\" at its root; symbolic links must be\n"
    "relative and stay inside it. Without INSTALLER the installer image installed\n"
    "with mkpackage (" VONTARO_INSTALLED_IMAGE " from mkpackage's directory) is used.\n"
    "\n"
    "Options:\n"
    "  --check PACKAGE        verify PACKAGE and print its figures\n"
    "  --list PACKAGE         print each payload member: mode, size, name, link target\n"
    "  --extract PACKAGE DIR  unpack the payload into DIR without a window; DIR is\n"
    "                         created when missing and must otherwise be empty\n"
    "  --help                 print this help and exit\n"
    "  --version              print the version and exit\n"
    "\n"
    "Environment:\n"
    "  SOURCE_DATE_EPOCH      newest timestamp given to packaged files\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  a fault in the product, the package or the system, told in one line\n"
    "  2  wrong usage\n";
const char versionText[] = "mkpackage (Vontaro 7 Installer) " VONTARO_VERSION "\n";
const char launcherName[] = "vontar";
/* The installer's own extraction pipeline, run in the destination. */
const char *const bunzip2Command[] = {"bunzip2", nullptr};
const char *const tarExtractCommand[] = {"tar", "xf", "-", nullptr};
enum { copyBufferSize = 65536, usageStatus = 2 };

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

/* The one-line progress display: on stderr, and only when stderr is a
 * terminal, so that logs and pipes get nothing but the messages. */
class ProgressLine {
public:
    void Start(const char *activity)
    {
        activity_ = activity;
        shown_ = -1;
        on_ = isatty(STDERR_FILENO) == 1;
    }
    void Show(unsigned long long done, unsigned long long total)
    {
        if (!on_ || total == 0)
            return;
        int percent = int(std::min<long double>(100.0L * done / total, 100.0L));
        if (percent == shown_)
            return;
        shown_ = percent;
        width_ = std::fprintf(stderr, "\rmkpackage: %s %3d%%", activity_, percent) - 1;
        std::fflush(stderr);
    }
    /* Wipes the line, so that a message or the shell prompt starts clean. */
    void Clear()
    {
        if (on_ && shown_ >= 0 && width_ > 0)
            std::fprintf(stderr, "\r%*s\r", width_, "");
        shown_ = -1;
    }

private:
    const char *activity_ = "";
    int shown_ = -1;
    int width_ = 0;
    bool on_ = false;
};

ProgressLine progress;

/* The signal that asked mkpackage to stop: the loops that wait on the
 * programs it runs give up, those programs are ended, and what was
 * half-written is removed before mkpackage ends by that same signal. */
volatile sig_atomic_t stopSignal = 0;

void NoteStopSignal(int number)
{
    stopSignal = number;
}

/* Without SA_RESTART, so that a waiting poll, read or write returns. A
 * signal the caller ignores (nohup) stays ignored. */
void CatchStopSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction before;
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
}

/* FinishPipeline, but a stop signal that arrives while the programs run
 * ends them: they are awaited here without being reaped (FinishPipeline
 * reaps them), in a wait that the signal interrupts. */
bool EndPipeline(ChildPipeline *pipeline)
{
    for (int *fd : {&pipeline->input, &pipeline->output}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    bool ended = false;
    for (int i = 0; i < pipeline->count; i++) {
        if (stopSignal && !ended) {
            for (int j = 0; j < pipeline->count; j++)
                kill(pipeline->pids[j], SIGTERM);
            ended = true;
        }
        siginfo_t info;
        if (waitid(P_PID, id_t(pipeline->pids[i]), &info, WEXITED | WNOWAIT) != 0 &&
            errno == EINTR)
            i--;
    }
    return FinishPipeline(pipeline);
}

/* Every fault is one line, also those whose text is laid out for the
 * installer's dialog. */
int Fail(std::string message)
{
    progress.Clear();
    if (stopSignal)
        message = std::string("stopped: ") + strsignal(stopSignal);
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::fprintf(stderr, "mkpackage: %s\n", message.c_str());
    return 1;
}

int FailUsage(const std::string &message)
{
    std::fprintf(stderr, "mkpackage: %s (see mkpackage --help)\n", message.c_str());
    return usageStatus;
}

std::string SystemError(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

std::string StartError(const ChildPipeline &pipeline)
{
    return std::string("cannot start ") + pipeline.failedProgram + ": " +
           std::strerror(pipeline.startError);
}

/* The error output of the programs mkpackage runs, kept in a file of its own
 * so that a fault still reads as one line: the first thing they said is
 * added to mkpackage's own message. */
class ChildMessages {
public:
    ChildMessages() : file_(std::tmpfile()) {}
    ~ChildMessages()
    {
        if (file_)
            std::fclose(file_);
    }
    ChildMessages(const ChildMessages &) = delete;
    ChildMessages &operator=(const ChildMessages &) = delete;

    /* StartPipeline with the children's error output going to the file. The
     * programs run by path: each is looked up in the absolute entries of
     * PATH, as the installer looks up its own. */
    bool Start(ChildPipeline *pipeline, const char *const *const programs[], int count,
               int inputFd, int outputFd)
    {
        std::vector<std::string> paths;
        std::vector<std::vector<const char *>> arguments;
        for (int i = 0; i < count; ++i) {
            paths.push_back(FindOnSearchPath(programs[i][0], std::getenv("PATH")));
            if (paths.back().empty()) {
                pipeline->failedProgram = programs[i][0];
                pipeline->startError = ENOENT;
                return false;
            }
            arguments.emplace_back();
            for (const char *const *word = programs[i]; *word; ++word)
                arguments.back().push_back(*word);
            arguments.back().push_back(nullptr);
        }
        std::vector<const char *const *> byPath;
        for (int i = 0; i < count; ++i) {
            arguments[size_t(i)][0] = paths[size_t(i)].c_str();
            byPath.push_back(arguments[size_t(i)].data());
        }
        Descriptor saved(file_ ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1);
        if (saved.Get() >= 0)
            dup2(fileno(file_), STDERR_FILENO);
        bool started = StartPipeline(pipeline, byPath.data(), count, inputFd, outputFd);
        if (saved.Get() >= 0)
            dup2(saved.Get(), STDERR_FILENO);
        return started;
    }
    /* ": <first line>", or "" when they said nothing. */
    std::string FirstLine() const
    {
        char line[512] = {};
        if (!file_ || fseeko(file_, 0, SEEK_SET) != 0 || !std::fgets(line, sizeof line, file_))
            return "";
        line[std::strcspn(line, "\n")] = '\0';
        return std::string(": ") + line;
    }

private:
    FILE *file_;
};

bool WriteAll(int fd, const char *bytes, size_t count)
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

/* ---- Producing a package ---- */

/* Set by VisitProductEntry, which nftw calls without user data. */
std::string productRoot;
std::string productFault;
MemberRules *productRules;
unsigned long long productBytes; /* what tar will write, near enough for progress */

int VisitProductEntry(const char *path, const struct stat *info, int type, struct FTW *)
{
    std::string name = path;
    name = name.size() > productRoot.size() ? name.substr(productRoot.size() + 1) : ".";
    productBytes += tarBlock;
    switch (type) {
    case FTW_SL:
    case FTW_SLN: {
        std::string target(PATH_MAX, '\0');
        ssize_t length = readlink(path, target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size()) {
            productFault = SystemError("cannot read the symbolic link", name);
            return 1;
        }
        target.resize(size_t(length));
        return productRules->Add(name, MEMBER_LINK, target, &productFault) ? 0 : 1;
    }
    case FTW_DNR:
        productFault = "the directory cannot be read: " + name;
        return 1;
    case FTW_NS:
        productFault = "cannot examine " + name;
        return 1;
    case FTW_D:
        return productRules->Add(name, MEMBER_DIRECTORY, "", &productFault) ? 0 : 1;
    default:
        break;
    }
    if (!S_ISREG(info->st_mode)) {
        productFault = "only regular files, directories and symbolic links are packaged: " + name;
        return 1;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        productFault = SystemError("cannot read", name);
        return 1;
    }
    close(fd);
    productBytes += (static_cast<unsigned long long>(info->st_size) + tarBlock - 1) / tarBlock *
                    tarBlock;
    return productRules->Add(name, MEMBER_FILE, "", &productFault) ? 0 : 1;
}

/* The product must have an executable launcher at its root and hold nothing
 * that tar would read only in part, that the installer could not unpack or
 * that would reach outside the destination. */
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

    MemberRules rules("the product");
    productRoot = product;
    productFault.clear();
    productRules = &rules;
    productBytes = 2 * tarBlock;
    if (nftw(product.c_str(), VisitProductEntry, 16, FTW_PHYS) != 0) {
        *fault = productFault.empty() ? SystemError("cannot walk", product) : productFault;
        return false;
    }
    if (!rules.Finish(fault))
        return false;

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

/* tar, then bzip2 -9, appended to the output at its current position; the
 * archive passes through mkpackage on its way, which counts it for the
 * progress line. Names are relative, sorted, owned by 0 and, with
 * SOURCE_DATE_EPOCH, no newer than it, so the same product gives the same
 * bytes. Symbolic links are archived as links. */
bool AppendPayload(const std::string &product, const std::vector<std::string> &topLevel,
                   int outputFd, std::string *fault)
{
    std::vector<std::string> words = {"tar", "--create", "--file=-", "--format=gnu",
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
    progress.Start("packaging");
    std::vector<char> buffer(copyBufferSize);
    unsigned long long passed = 0;
    for (;;) {
        ssize_t count = read(archive.output, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR && !stopSignal)
            continue;
        /* A write that fails means bzip2 has stopped; its status tells why. */
        if (count <= 0 || !WriteAll(compress.input, buffer.data(), size_t(count)))
            break;
        passed += size_t(count);
        progress.Show(passed, std::max(passed, productBytes));
    }
    bool compressed = EndPipeline(&compress);
    bool archived = EndPipeline(&archive);
    progress.Clear();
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
    if (stopSignal)
        return Fail("");
    if (!WriteAll(pending.Fd(), trailer.data(), trailer.size()) || !pending.Commit(output))
        return Fail(SystemError("cannot write", output));
    return 0;
}

/* ---- Reading a package's payload ---- */

/* Writes the payload into the pipeline while reading what the pipeline gives
 * back (when it gives anything back to us), without either side blocking;
 * sent, when given, hears how many payload bytes went in so far. */
bool FeedPayload(FILE *package, off_t size, ChildPipeline *pipeline,
                 const std::function<void(const char *, size_t)> &sink,
                 const std::function<void(off_t)> &sent = nullptr)
{
    fcntl(pipeline->input, F_SETFL, fcntl(pipeline->input, F_GETFL) | O_NONBLOCK);
    std::vector<char> in(copyBufferSize), out(copyBufferSize);
    size_t pending = 0, done = 0;
    off_t left = size;
    bool readFault = false;
    while (pipeline->input >= 0 || pipeline->output >= 0) {
        if (stopSignal)
            return false;
        if (pipeline->input >= 0 && pending == done) {
            if (sent)
                sent(size - left);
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

/* Finds the payload with the installer's own reader and makes sure it starts
 * as a bzip2 stream; the stream is left at the payload's first byte. */
FILE *OpenPayload(const std::string &path, PayloadLocation *location, std::string *fault)
{
    PackageFault packageFault = PACKAGE_OK;
    PackageStream package(LocatePayload(path.c_str(), location, &packageFault));
    if (!package.Get()) {
        *fault = path + ": " + PackageFaultText(packageFault);
        return nullptr;
    }
    char signature[4] = {};
    if (std::fread(signature, 1, 4, package.Get()) != 4 ||
        std::memcmp(signature, "BZh", 3) != 0 || signature[3] < '1' || signature[3] > '9') {
        *fault = path + ": the payload is not a bzip2 stream";
        return nullptr;
    }
    fseeko(package.Get(), location->offset, SEEK_SET);
    return package.Release();
}

/* Runs the payload through bunzip2 into the scanner; bunzip2's status proves
 * the stream whole, the scanner reads the archive. */
bool ScanPayload(const std::string &path, FILE *package, const PayloadLocation &location,
                 TarScanner *scanner, std::string *fault)
{
    const char *const *const decompress[] = {bunzip2Command};
    ChildPipeline pipeline;
    ChildMessages messages;
    fseeko(package, location.offset, SEEK_SET);
    if (!messages.Start(&pipeline, decompress, 1, PIPE_TO_CALLER, PIPE_TO_CALLER)) {
        *fault = StartError(pipeline);
        return false;
    }
    bool fed = FeedPayload(package, location.size, &pipeline,
                           [scanner](const char *bytes, size_t count) {
                               scanner->Take(bytes, count);
                           });
    bool decompressed = EndPipeline(&pipeline);
    if (!fed) {
        *fault = path + ": the payload cannot be read";
        return false;
    }
    if (!decompressed) {
        *fault = path + ": the payload is not a sound bzip2 stream" + messages.FirstLine();
        return false;
    }
    scanner->Finish();
    if (!scanner->Fault().empty()) {
        *fault = path + ": " + scanner->Fault();
        return false;
    }
    return true;
}

/* What the installer relies on in a payload: members it can unpack inside
 * the destination, and the launcher at the root. */
class PayloadRules {
public:
    bool Visit(const TarEntry &entry, std::string *fault)
    {
        MemberKind kind;
        if (entry.type == '0' || entry.type == '\0' || entry.type == '7')
            kind = MEMBER_FILE;
        else if (entry.type == '5')
            kind = MEMBER_DIRECTORY;
        else if (entry.type == '2')
            kind = MEMBER_LINK;
        else {
            *fault = "the payload holds a member that is not a file, directory or symbolic "
                     "link: " + entry.name;
            return false;
        }
        if (!rules_.Add(entry.name, kind, entry.linkTarget, fault)) {
            *fault = "the payload holds a " + *fault;
            return false;
        }
        if (entry.name == launcherName || entry.name == std::string("./") + launcherName) {
            if (kind != MEMBER_FILE || !(entry.mode & S_IXUSR)) {
                *fault = "the payload's \"vontar\" is not an executable file";
                return false;
            }
            launcherFound_ = true;
        }
        return true;
    }
    bool Finish(std::string *fault) const
    {
        if (!rules_.Finish(fault)) {
            *fault = "the payload holds a " + *fault;
            return false;
        }
        if (!launcherFound_) {
            *fault = "the payload holds no file \"vontar\" at its root";
            return false;
        }
        return true;
    }

private:
    MemberRules rules_{"the destination"};
    bool launcherFound_ = false;
};

/* The archive's figures that --check prints. */
struct ArchiveFigures {
    unsigned long long size = 0;
    unsigned long members = 0;
};

/* Opens PACKAGE and verifies everything --check verifies short of tar's own
 * reading; --extract relies on it before it writes anything. The stream is
 * left at the payload's first byte. */
FILE *OpenVerifiedPayload(const std::string &path, PayloadLocation *location,
                          ArchiveFigures *figures, std::string *fault)
{
    PackageStream package(OpenPayload(path, location, fault));
    if (!package.Get())
        return nullptr;
    PayloadRules rules;
    TarScanner scanner([&rules](const TarEntry &entry, std::string *why) {
        return rules.Visit(entry, why);
    });
    if (!ScanPayload(path, package.Get(), *location, &scanner, fault))
        return nullptr;
    if (!rules.Finish(fault)) {
        *fault = path + ": " + *fault;
        return nullptr;
    }
    figures->size = scanner.Total();
    figures->members = scanner.Members();
    fseeko(package.Get(), location->offset, SEEK_SET);
    return package.Release();
}

/* ---- The subcommands that read packages ---- */

int CheckPackage(const std::string &path)
{
    PayloadLocation location;
    ArchiveFigures figures;
    std::string fault;
    PackageStream package(OpenVerifiedPayload(path, &location, &figures, &fault));
    if (!package.Get())
        return Fail(fault);

    /* tar's own reading of the archive has the last word. */
    static const char *const listArguments[] = {"tar", "--list", "--file=-", nullptr};
    const char *const *const list[] = {bunzip2Command, listArguments};
    Descriptor nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
    ChildPipeline listing;
    fseeko(package.Get(), location.offset, SEEK_SET);
    ChildMessages messages;
    if (!messages.Start(&listing, list, 2, PIPE_TO_CALLER, nowhere.Get()))
        return Fail(StartError(listing));
    FeedPayload(package.Get(), location.size, &listing, [](const char *, size_t) {});
    if (!EndPipeline(&listing))
        return Fail(path + ": tar cannot list the payload's archive" + messages.FirstLine());

    std::printf("installer size:    %lld bytes\n"
                "payload offset:    %lld\n"
                "payload size:      %lld bytes\n"
                "uncompressed size: %llu bytes\n"
                "members:           %lu\n",
                static_cast<long long>(location.offset), static_cast<long long>(location.offset),
                static_cast<long long>(location.size), figures.size, figures.members);
    return 0;
}

/* "drwxr-xr-x" as ls and tar write it. */
std::string ModeText(char type, unsigned long long mode)
{
    static const char typeLetters[] = "-hlcbdp";
    std::string text(1, type >= '0' && type <= '6' ? typeLetters[type - '0']
                        : type == '\0' || type == '7' ? '-'
                                                      : '?');
    static const char rwx[] = "rwx";
    for (int bit = 8; bit >= 0; bit--)
        text += (mode >> bit & 1) ? rwx[(8 - bit) % 3] : '-';
    if (mode & S_ISUID)
        text[3] = text[3] == 'x' ? 's' : 'S';
    if (mode & S_ISGID)
        text[6] = text[6] == 'x' ? 's' : 'S';
    if (mode & S_ISVTX)
        text[9] = text[9] == 'x' ? 't' : 'T';
    return text;
}

/* A name on one line: backslashes and control characters escaped as tar does. */
std::string Printable(const std::string &name)
{
    static const char named[] = "\a\b\f\n\r\t\v\\";
    static const char letters[] = "abfnrtv\\";
    std::string text;
    for (char c : name) {
        const char *special = c ? std::strchr(named, c) : nullptr;
        if (special) {
            text += '\\';
            text += letters[special - named];
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            text += octal;
        } else {
            text += c;
        }
    }
    return text;
}

int ListPackage(const std::string &path)
{
    PayloadLocation location;
    std::string fault;
    PackageStream package(OpenPayload(path, &location, &fault));
    if (!package.Get())
        return Fail(fault);
    /* Lines are held back until the whole payload has proved sound. */
    std::string lines;
    TarScanner scanner([&lines](const TarEntry &entry, std::string *) {
        lines += ModeText(entry.type, entry.mode) + " " + std::to_string(entry.size) + " " +
                 Printable(entry.name);
        if (entry.type == '2')
            lines += " -> " + Printable(entry.linkTarget);
        else if (entry.type == '1')
            lines += " link to " + Printable(entry.linkTarget);
        lines += '\n';
        return true;
    });
    if (!ScanPayload(path, package.Get(), location, &scanner, &fault))
        return Fail(fault);
    std::fputs(lines.c_str(), stdout);
    return 0;
}

/* ---- Unpacking a package ---- */

/* Set for RemoveEntry, which nftw calls without user data. */
std::string removalRoot;

int OpenUpEntry(const char *path, const struct stat *info, int type, struct FTW *)
{
    if (type == FTW_D)
        chmod(path, (info->st_mode & 07777) | S_IRWXU);
    return 0;
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    if (removalRoot != path)
        remove(path);
    return 0;
}

/* DIR as --extract found it: removed again when mkpackage made it, emptied
 * again when it was there and empty, unless the unpacking succeeded. */
class ExtractionTarget {
public:
    bool Prepare(const std::string &directory, std::string *fault)
    {
        struct stat info;
        if (stat(directory.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                *fault = "not a directory: " + directory;
                return false;
            }
            DIR *listing = opendir(directory.c_str());
            if (!listing) {
                *fault = SystemError("cannot read", directory);
                return false;
            }
            bool empty = true;
            while (struct dirent *entry = readdir(listing)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    empty = false;
            }
            closedir(listing);
            if (!empty) {
                *fault = "the directory is not empty: " + directory;
                return false;
            }
        } else if (errno != ENOENT || mkdir(directory.c_str(), 0777) != 0) {
            *fault = SystemError("cannot create", directory);
            return false;
        } else {
            created_ = true;
        }
        char *absolute = realpath(directory.c_str(), nullptr);
        if (!absolute) {
            *fault = SystemError("cannot find", directory);
            if (created_)
                rmdir(directory.c_str());
            created_ = false;
            return false;
        }
        path_ = absolute;
        std::free(absolute);
        return true;
    }
    ~ExtractionTarget() { Undo(); }
    void Keep()
    {
        created_ = false;
        path_.clear();
    }
    const std::string &Path() const { return path_; }

private:
    void Undo()
    {
        if (!path_.empty()) {
            removalRoot = path_;
            nftw(path_.c_str(), OpenUpEntry, 16, FTW_PHYS | FTW_MOUNT);
            nftw(path_.c_str(), RemoveEntry, 16, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
        }
        if (created_)
            rmdir(path_.c_str());
        Keep();
    }

    bool created_ = false;
    std::string path_;
};

/* The payload is verified first, with --check's rules, so that nothing is
 * written for a package that would reach outside DIR; then the installer's
 * own pipeline unpacks it in DIR. */
int ExtractPackage(const std::string &path, const std::string &directory)
{
    PayloadLocation location;
    ArchiveFigures figures;
    std::string fault;
    PackageStream package(OpenVerifiedPayload(path, &location, &figures, &fault));
    if (!package.Get())
        return Fail(fault);

    ExtractionTarget target;
    if (!target.Prepare(directory, &fault))
        return Fail(fault);
    Descriptor start(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (chdir(target.Path().c_str()) != 0)
        return Fail(SystemError("cannot change into", directory));
    const char *const *const unpack[] = {bunzip2Command, tarExtractCommand};
    ChildPipeline pipeline;
    fseeko(package.Get(), location.offset, SEEK_SET);
    ChildMessages messages;
    bool started = messages.Start(&pipeline, unpack, 2, PIPE_TO_CALLER, PIPE_INHERIT);
    if (start.Get() >= 0 && fchdir(start.Get()) != 0)
        chdir("/");
    if (!started)
        return Fail(StartError(pipeline));
    progress.Start("unpacking");
    bool fed = FeedPayload(package.Get(), location.size, &pipeline, [](const char *, size_t) {},
                           [&location](off_t sent) { progress.Show(sent, location.size); });
    bool unpacked = EndPipeline(&pipeline);
    if (!fed)
        return Fail(path + ": the payload cannot be read");
    if (!unpacked)
        return Fail(path + ": bunzip2 or tar failed to unpack the payload into " + directory +
                    messages.FirstLine());
    if (stopSignal)
        return Fail("");
    progress.Clear();
    target.Keep();
    return 0;
}

/* The installer image mkpackage packages when none is named: the one
 * installed with it, found from its own directory so that a staged or moved
 * installation works, else the one the build puts beside it. */
std::string DefaultInstaller()
{
    std::string self(PATH_MAX, '\0');
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return "installer";
    self.resize(size_t(length));
    std::string directory = self.substr(0, self.rfind('/') + 1);
    std::string installed = directory + VONTARO_INSTALLED_IMAGE;
    if (access(installed.c_str(), F_OK) == 0)
        return installed;
    return directory + "installer";
}


/* Reads the command line and runs the subcommand it names. */
int RunCommand(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return FailUsage("no PRODUCT_DIR and OUTPUT given");
    const std::string &first = arguments[0];
    size_t operands = arguments.size() - 1;
    struct Option {
        const char *name;
        size_t operands;
        const char *operandNames;
    };
    static const Option options[] = {{"--help", 0, ""},         {"-h", 0, ""},
                                     {"--version", 0, ""},      {"--check", 1, "PACKAGE"},
                                     {"--list", 1, "PACKAGE"},  {"--extract", 2, "PACKAGE DIR"}};
    if (first.size() > 1 && first[0] == '-') {
        const Option *option = nullptr;
        for (const Option &candidate : options) {
            if (first == candidate.name)
                option = &candidate;
        }
        if (!option)
            return FailUsage("unknown option " + first);
        if (operands != option->operands)
            return FailUsage(first + (option->operands ? " takes " + std::string(option->operandNames)
                                                       : std::string(" takes no operands")));
        if (first == "--help" || first == "-h")
            return std::fputs(helpText, stdout) < 0 ? 1 : 0;
        if (first == "--version")
            return std::fputs(versionText, stdout) < 0 ? 1 : 0;
        if (first == "--check")
            return CheckPackage(arguments[1]);
        if (first == "--list")
            return ListPackage(arguments[1]);
        return ExtractPackage(arguments[1], arguments[2]);
    }
    if (arguments.size() == 3)
        return MakePackage(arguments[0], arguments[1], arguments[2]);
    if (arguments.size() == 2)
        return MakePackage(DefaultInstaller(), arguments[0], arguments[1]);
    return FailUsage("expected [INSTALLER] PRODUCT_DIR OUTPUT");
}

} // namespace

int main(int argc, char **argv)
{
    /* A child that gives up early must show as its failed status, not end
     * mkpackage by SIGPIPE; the children start with the default action. */
    signal(SIGPIPE, SIG_IGN);
    CatchStopSignals();
    int status = RunCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (stopSignal) {
        signal(stopSignal, SIG_DFL);
        raise(stopSignal);
    }
    return status;
}
