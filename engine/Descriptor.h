/* Descriptor.h: a file descriptor closed when its holder goes out of scope;
 * the installer's, the engine's and mkpackage's descriptors are held in one.
 * So is a directory opened for reading its names. And the test that an object
 * opened is the one looked at before. */
#ifndef VONTARO_DESCRIPTOR_H
#define VONTARO_DESCRIPTOR_H

#include "Holder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

inline void CloseDescriptor(int fd)
{
    close(fd);
}

using Descriptor = Holder<int, CloseDescriptor, -1>;

inline void CloseListing(DIR *listing)
{
    closedir(listing);
}

/* A directory opened with opendir or fdopendir. */
using DirectoryListing = Holder<DIR *, CloseListing>;

/* Whether two descriptions are of one object: the same device and inode. */
inline bool SameObject(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* Whether the descriptor is open on the object info describes. */
inline bool IsOpenOn(int descriptor, const struct stat &info)
{
    struct stat opened;
    return fstat(descriptor, &opened) == 0 && SameObject(opened, info);
}

#endif
