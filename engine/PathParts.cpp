/* PathParts.cpp: the path routines of the installation sequence: the parent
 * part of the destination, the search for the extraction programs and the
 * launcher's path. */
#include "PathParts.h"

#include "Descriptor.h"
#include "Dirname.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ParentPart(const char *destination)
{
    std::string copy(destination);
    dirname(copy.data());
    copy.resize(strlen(copy.c_str()));
    /* "/Vontaro7" leaves nothing, and access("") always fails. */
    if (copy.empty())
        copy = "/";
    return copy;
}

bool IsRootDirectory(const char *path)
{
    struct stat info, root;
    return stat(path, &info) == 0 && stat("/", &root) == 0 && SameObject(info, root);
}

bool WorkingDirectory(std::string *path)
{
    std::string buffer(256, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return false;
        buffer.resize(buffer.size() * 2);
    }
    *path = buffer.c_str();
    return true;
}

static bool IsExecutableFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string FindOnSearchPath(const char *name, const char *searchPath)
{
    std::string defaultPath;
    if (!searchPath) {
        /* Program lookup falls back on the system's default search path. */
        size_t size = confstr(_CS_PATH, nullptr, 0);
        if (size > 0) {
            defaultPath.resize(size);
            confstr(_CS_PATH, defaultPath.data(), size);
            defaultPath.resize(size - 1);
        }
        searchPath = defaultPath.c_str();
    }
    const char *entry = searchPath;
    for (;;) {
        const char *end = strchr(entry, ':');
        size_t length = end ? size_t(end - entry) : strlen(entry);
        /* Relative entries (an empty one is the working directory) would be
         * looked up from inside the destination, where the pipeline runs and
         * whose contents are not known yet: only absolute ones count. */
        if (length > 0 && entry[0] == '/') {
            std::string candidate(entry, length);
            candidate += '/';
            candidate += name;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        if (!end)
            return std::string();
        entry = end + 1;
    }
}

std::string LauncherPath(const char *destination, const char *workingDirectory)
{
    std::string path;
    if (destination[0] != '/') {
        path = workingDirectory;
        if (path.empty() || path.back() != '/')
            path += '/';
    }
    path += destination;
    path += "/vontar";
    return path;
}
