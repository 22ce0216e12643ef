/* PathParts.cpp: the path routines of the installation sequence: the parent
 * part of the destination, the search for the extraction programs and the
 * launcher's path. */
#include "PathParts.h"

#include "Descriptor.h"
#include "Dirname.h"
#include "RootOnlyObject.h"
#include "RootOnlyPath.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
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

/* A directory, link followed, in which no user but root may add, remove or
 * rename anything: the sticky bit excuses nothing, since a program another
 * user puts there under the name looked for would be run. */
static bool OnlyRootChangesDirectory(const std::string &path)
{
    Descriptor directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    return directory.Get() >= 0 && fstat(directory.Get(), &info) == 0 &&
           OnlyRootChangesObject(directory.Get(), info, INSIDE_DESTINATION);
}

/* The search path's directory, the way to the program with every link on
 * it, the directory where the last link leads and the file found there:
 * none may be changeable by another user, lists included. */
static bool OnlyRootChangesProgram(const std::string &directory, const std::string &candidate)
{
    if (!OnlyRootChangesDirectory(directory) || !OnlyRootCanChange(candidate.c_str()))
        return false;
    std::string file = RealPath(candidate);
    if (file.empty())
        return false;
    Descriptor program(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    return program.Get() >= 0 && fstat(program.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
           OnlyRootChangesObject(program.Get(), info, INSIDE_DESTINATION) &&
           OnlyRootChangesDirectory(ParentPart(file.c_str()));
}

/* Text that the C library allocated (realpath's answer). */
static void FreeText(char *text)
{
    free(text);
}

std::string RealPath(const std::string &path)
{
    Holder<char *, FreeText> real(realpath(path.c_str(), nullptr));
    return real.Get() ? real.Get() : "";
}

std::string FindOnSearchPath(const char *name, const char *searchPath, bool onlyRootChangeable,
                             bool *passedOver)
{
    if (passedOver)
        *passedOver = false;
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
            std::string directory(entry, length);
            std::string candidate = directory + '/' + name;
            if (IsExecutableFile(candidate)) {
                if (!onlyRootChangeable || OnlyRootChangesProgram(directory, candidate))
                    return candidate;
                if (passedOver)
                    *passedOver = true;
            }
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
