/* Descriptor.h: a file descriptor closed when its holder goes out of scope;
 * mkpackage's files and saved descriptors are held in one. */
#ifndef VONTARO_DESCRIPTOR_H
#define VONTARO_DESCRIPTOR_H

#include "Holder.h"

#include <unistd.h>

inline void CloseDescriptor(int fd)
{
    close(fd);
}

using Descriptor = Holder<int, CloseDescriptor, -1>;

#endif
