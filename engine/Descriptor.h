/* Descriptor.h: a file descriptor closed when its holder goes out of scope;
 * the installer's, the engine's and mkpackage's descriptors are held in one.
 * So is a directory opened for reading its names. */
#ifndef VONTARO_DESCRIPTOR_H
#define VONTARO_DESCRIPTOR_H

#include "Holder.h"

#include <dirent.h>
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

#endif
