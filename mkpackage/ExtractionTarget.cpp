/* ExtractionTarget.cpp: prepares the private directory --extract unpacks
 * into, gives it DIR's name when the unpacking succeeded, and removes it
 * on descriptors, never through a link, when it did not. */
#include "ExtractionTarget.h"

#include "Descriptor.h"
#include "DirectoryNames.h"
#include "ErrorOutput.h"
#include "PathParts.h"
#include "RootOnlyPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>


/* Removes name in the directory open as parent, and all below it, on
 * descriptors without following a link; directories that tar made
 * unwritable are opened up first. */
static void RemoveTreeAt(int parent, const std::string &name)
{
    Descriptor fd(openat(parent, name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        unlinkat(parent, name.c_str(), 0);
        return;
    }
    struct stat info;
    if (fstat(fd.Get(), &info) == 0)
        fchmod(fd.Get(), (info.st_mode & 07777) | S_IRWXU);
    /* What cannot be listed stays, and so does the directory holding it. */
    std::vector<std::string> names;
    std::string unlisted;
    ListDirectory(fd.Get(), name, &names, &unlisted);
    for (const std::string &entry : names) {
        struct stat below;
        if (fstatat(fd.Get(), entry.c_str(), &below, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(below.st_mode))
            RemoveTreeAt(fd.Get(), entry);
        else
            unlinkat(fd.Get(), entry.c_str(), 0);
    }
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

/* An existing DIR: an empty directory, not a link, of the user who runs
 * mkpackage. */
static bool UsableDirectory(const std::string &directory, const struct stat &info,
                            std::string *fault)
{
    if (S_ISLNK(info.st_mode)) {
        *fault = "the directory is a symbolic link: " + directory +
                 " (name the directory itself, or a new one)";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *fault = "not a directory: " + directory;
        return false;
    }
    if (info.st_uid != geteuid()) {
        *fault = "the directory belongs to another user: " + directory +
                 " (name a directory of your own, or a new one)";
        return false;
    }
    Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DirectoryListing listing(fd.Get() >= 0 ? fdopendir(fd.Get()) : nullptr);
    if (!listing.Get()) {
        *fault = SystemError("cannot read", directory);
        return false;
    }
    fd.Release();
    while (struct dirent *entry = readdir(listing.Get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            *fault = "the directory is not empty: " + directory;
            return false;
        }
    }
    return true;
}

bool ExtractionTarget::Prepare(const std::string &directory, std::string *fault)
{
    directory_ = directory;
    if (geteuid() == 0 && !OnlyRootCanChange(directory.c_str())) {
        *fault = "the directory, or a directory on the way to it, can be changed by users "
                 "other than root: " + directory +
                 " (as root, unpack into a directory that only root can change)";
        return false;
    }
    /* DIR's parent and last component; "." and ".." are named by their real path. */
    std::string path = directory;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string last = path.substr(path.rfind('/') + 1);
    if (last == "." || last == ".." || path == "/") {
        std::string real = RealPath(path);
        path = real.empty() ? path : real;
    }
    std::string::size_type slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "."
                         : slash == 0                ? "/"
                                                     : path.substr(0, slash);
    name_ = path.substr(slash == std::string::npos ? 0 : slash + 1);

    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        if (!UsableDirectory(directory, info, fault))
            return false;
        existed_ = true;
        mode_ = info.st_mode & 07777;
        owner_ = info.st_uid;
        group_ = info.st_gid;
    } else if (errno == ENOENT) {
        mode_t mask = umask(0);
        umask(mask);
        mode_ = 0777 & ~mask;
    } else {
        *fault = SystemError("cannot examine", directory);
        return false;
    }

    parentFd_ = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string temporary = parent + "/.mkpackage-XXXXXX";
    if (parentFd_ < 0 || !mkdtemp(temporary.data())) {
        /* An existing DIR is replaced by a directory made beside it. */
        *fault = existed_ ? SystemError("cannot create a directory to unpack into beside",
                                        directory) + " (its parent must be writable)"
                          : SystemError("cannot create", directory);
        return false;
    }
    privateName_ = temporary.substr(temporary.rfind('/') + 1);
    fd_ = openat(parentFd_, privateName_.c_str(),
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        *fault = SystemError("cannot create", directory);
        return false;
    }
    return true;
}

bool ExtractionTarget::Keep(std::string *fault)
{
    /* tar gives the directory the mode of a "." member: DIR keeps its own. */
    if (existed_ && fchown(fd_, owner_, group_) != 0)
        static_cast<void>(fchown(fd_, owner_, gid_t(-1)));
    if (fchmod(fd_, mode_) != 0 ||
        renameat(parentFd_, privateName_.c_str(), parentFd_, name_.c_str()) != 0) {
        *fault = SystemError("cannot give the unpacked directory its name", directory_);
        return false;
    }
    privateName_.clear();
    return true;
}

void ExtractionTarget::Undo()
{
    if (fd_ >= 0)
        close(fd_);
    if (parentFd_ >= 0 && !privateName_.empty()) {
        /* One descriptor for each level of the tree: as many as the system allows. */
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        RemoveTreeAt(parentFd_, privateName_);
    }
    if (parentFd_ >= 0)
        close(parentFd_);
    fd_ = parentFd_ = -1;
}
