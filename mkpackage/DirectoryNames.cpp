/* DirectoryNames.cpp: lists a directory that is open as a descriptor. */
#include "DirectoryNames.h"

#include "Descriptor.h"
#include "ErrorOutput.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool ListDirectory(int directory, const std::string &shown, std::vector<std::string> *names,
                   std::string *fault)
{
    // A duplicate, so that closing the listing leaves the caller's descriptor open.
    Descriptor listingFd(fcntl(directory, F_DUPFD_CLOEXEC, 0));
    DirectoryListing listing(listingFd.Get() >= 0 ? fdopendir(listingFd.Get()) : nullptr);
    if (!listing.Get()) {
        *fault = SystemError("cannot read the directory", shown);
        return false;
    }
    /* The listing closes it from here on. */
    listingFd.Release();
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before every call.
    errno = 0;
    while (struct dirent *entry = readdir(listing.Get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->push_back(entry->d_name);
        errno = 0;
    }
    bool complete = errno == 0;
    if (!complete)
        *fault = SystemError("cannot read the directory", shown);
    // Sorted even after a failed read, so the names already read come back in order; anything
    // already in names is sorted with them.
    std::sort(names->begin(), names->end());
    return complete;
}
