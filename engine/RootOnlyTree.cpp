/* RootOnlyTree.cpp: walks an existing directory tree on descriptors and
 * judges every entry as something root is about to write into. */
#include "RootOnlyTree.h"

#include "Descriptor.h"
#include "RootOnlyObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

/* The walk's count of entries, for the hook. */
struct TreeWalk {
    const TreeWalkHooks &hooks;
    long walked = 0;
};

} // namespace

static bool WalkDirectory(int descriptor, TreeWalk *walk);
static bool JudgeEntry(int parent, const char *name, TreeWalk *walk);

bool OnlyRootCanChangeInside(const char *directory, const TreeWalkHooks &hooks)
{
    TreeWalk walk{hooks};
    /* Something else in the directory's place holds nothing; it is judged
     * without being opened and fails where it is used. */
    struct stat info;
    if (stat(directory, &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return OnlyRootChangesObject(-1, info, INSIDE_DESTINATION);
    Descriptor opened(open(directory, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (opened.Get() < 0 || fstat(opened.Get(), &info) != 0 ||
        !OnlyRootChangesObject(opened.Get(), info, INSIDE_DESTINATION))
        return false;
    return WalkDirectory(opened.Release(), &walk);
}

/* Takes the descriptor over. A directory's listing keeps one descriptor open
 * for each level below the top. */
static bool WalkDirectory(int descriptor, TreeWalk *walk)
{
    DirectoryListing listing(fdopendir(descriptor));
    if (!listing.Get()) {
        close(descriptor);
        return false;
    }
    for (;;) {
        errno = 0;
        const struct dirent *entry = readdir(listing.Get());
        if (!entry)
            return errno == 0;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (!JudgeEntry(dirfd(listing.Get()), entry->d_name, walk))
            return false;
    }
}

/* A directory or a regular file is judged as opened, lists and all; a link,
 * a device, a FIFO or a socket, which root has no reason to open, by what
 * fstatat sees. */
static bool JudgeEntry(int parent, const char *name, TreeWalk *walk)
{
    if (++walk->walked % treeServiceInterval == 0 && walk->hooks.entriesWalked)
        walk->hooks.entriesWalked(walk->hooks.closure);
    struct stat info;
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    bool directory = S_ISDIR(info.st_mode);
    if (!directory && !S_ISREG(info.st_mode))
        return OnlyRootChangesObject(-1, info, INSIDE_DESTINATION);
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (directory ? O_DIRECTORY : 0);
    Descriptor opened(openat(parent, name, flags));
    if (opened.Get() < 0 || fstat(opened.Get(), &info) != 0 ||
        !OnlyRootChangesObject(opened.Get(), info, INSIDE_DESTINATION))
        return false;
    return !S_ISDIR(info.st_mode) || WalkDirectory(opened.Release(), walk);
}
