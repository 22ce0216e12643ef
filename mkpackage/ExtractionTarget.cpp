/* ExtractionTarget.cpp: prepares the directory --extract unpacks into, and
 * leaves it as it was found when the unpacking fails or is stopped. */
#include "ExtractionTarget.h"

#include "Descriptor.h"
#include "ErrorOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* Text that the C library allocated (realpath's answer). */
static void FreeText(char *text)
{
    std::free(text);
}

/* Set for RemoveEntry, which nftw calls without user data. */
static std::string removalRoot;

/* Directories are opened up first, so that what tar made unwritable can go. */
static int OpenUpEntry(const char *path, const struct stat *info, int type, struct FTW *)
{
    if (type == FTW_D)
        chmod(path, (info->st_mode & 07777) | S_IRWXU);
    return 0;
}

static int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    if (removalRoot != path)
        remove(path);
    return 0;
}

/* An existing DIR must be a directory with nothing in it. */
static bool IsEmptyDirectory(const std::string &directory, const struct stat &info,
                             std::string *fault)
{
    if (!S_ISDIR(info.st_mode)) {
        *fault = "not a directory: " + directory;
        return false;
    }
    DirectoryListing listing(opendir(directory.c_str()));
    if (!listing.Get()) {
        *fault = SystemError("cannot read", directory);
        return false;
    }
    bool empty = true;
    while (struct dirent *entry = readdir(listing.Get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            empty = false;
    }
    if (!empty) {
        *fault = "the directory is not empty: " + directory;
        return false;
    }
    return true;
}

bool ExtractionTarget::Prepare(const std::string &directory, std::string *fault)
{
    struct stat info;
    if (stat(directory.c_str(), &info) == 0) {
        if (!IsEmptyDirectory(directory, info, fault))
            return false;
    } else if (errno != ENOENT || mkdir(directory.c_str(), 0777) != 0) {
        *fault = SystemError("cannot create", directory);
        return false;
    } else {
        created_ = true;
    }
    Holder<char *, FreeText> absolute(realpath(directory.c_str(), nullptr));
    if (!absolute.Get()) {
        *fault = SystemError("cannot find", directory);
        if (created_)
            rmdir(directory.c_str());
        created_ = false;
        return false;
    }
    path_ = absolute.Get();
    if (stat(path_.c_str(), &info) != 0) {
        *fault = SystemError("cannot examine", directory);
        return false;
    }
    mode_ = info.st_mode & 07777;
    owner_ = info.st_uid;
    group_ = info.st_gid;
    return true;
}

/* tar gives the directory the mode and owner of a "." member. */
void ExtractionTarget::RestoreDirectory() const
{
    Descriptor fd(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now;
    if (fd.Get() < 0 || fstat(fd.Get(), &now) != 0)
        return;
    bool restored = (now.st_uid == owner_ && now.st_gid == group_) ||
                    fchown(fd.Get(), owner_, group_) == 0;
    restored = fchmod(fd.Get(), mode_) == 0 && restored;
    static_cast<void>(restored);
}

void ExtractionTarget::Keep()
{
    if (!path_.empty())
        RestoreDirectory();
    created_ = false;
    path_.clear();
}

void ExtractionTarget::Undo()
{
    if (!path_.empty()) {
        removalRoot = path_;
        nftw(path_.c_str(), OpenUpEntry, 16, FTW_PHYS | FTW_MOUNT);
        nftw(path_.c_str(), RemoveEntry, 16, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
    }
    if (created_)
        rmdir(path_.c_str());
    else if (!path_.empty())
        RestoreDirectory();
    created_ = false;
    path_.clear();
}
