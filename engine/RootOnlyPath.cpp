/* RootOnlyPath.cpp: walks a path as the kernel resolves it, link by link, and
 * judges who besides root could change each directory and link on the way. */
#include "RootOnlyPath.h"

#include "Descriptor.h"
#include "PathParts.h"
#include "RootOnlyObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

/* The kernel's own bound on links followed in one path. */
static constexpr int mostLinks = 40;

static bool OnlyRootChanges(const std::string &path, const struct stat &info);
static bool ReadLink(const std::string &path, std::string *target);
static bool HasParentComponent(const std::string &rest);

bool OnlyRootCanChange(const char *path)
{
    /* rest is what is still to be walked, from the root; walked the
     * directory reached so far, "" for the root itself. */
    std::string rest = path, walked;
    if (rest.empty())
        return false;
    if (rest[0] != '/') {
        std::string workingDirectory;
        if (!WorkingDirectory(&workingDirectory))
            return false;
        rest = workingDirectory + "/" + rest;
    }
    struct stat info;
    if (lstat("/", &info) != 0 || !OnlyRootChanges("/", info))
        return false;
    int links = 0;
    while (!rest.empty()) {
        size_t start = rest.find_first_not_of('/');
        if (start == std::string::npos)
            break;
        size_t end = rest.find('/', start);
        std::string name = rest.substr(start, end == std::string::npos ? end : end - start);
        rest.erase(0, end == std::string::npos ? rest.size() : end);
        if (name == ".")
            continue;
        /* The parent was walked on the way here. */
        if (name == "..") {
            walked.erase(walked.empty() ? 0 : walked.rfind('/'));
            continue;
        }
        std::string next = walked + "/" + name;
        /* Nothing exists below a missing component, unless ".." climbs back
         * out of it into directories this walk would never judge. */
        if (lstat(next.c_str(), &info) != 0)
            return (errno == ENOENT || errno == ENOTDIR) && !HasParentComponent(rest);
        if (!OnlyRootChanges(next, info))
            return false;
        if (!S_ISLNK(info.st_mode)) {
            walked = next;
            continue;
        }
        std::string target;
        if (++links > mostLinks || !ReadLink(next, &target))
            return false;
        rest = target + "/" + rest;
        if (target[0] == '/')
            walked.clear();
    }
    return true;
}

/* A directory is opened, without following a link put in its place since
 * it was looked at, so that its access list is read from the very directory
 * judged; a link is judged by its owner, and anything else that is not a
 * directory ends the walk or fails where it is used. */
static bool OnlyRootChanges(const std::string &path, const struct stat &info)
{
    if (!S_ISDIR(info.st_mode))
        return OnlyRootChangesObject(-1, info, ON_THE_WAY);
    Descriptor directory(
        open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    return directory.Get() >= 0 && fstat(directory.Get(), &opened) == 0 &&
           SameObject(opened, info) && OnlyRootChangesObject(directory.Get(), opened, ON_THE_WAY);
}

static bool ReadLink(const std::string &path, std::string *target)
{
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (size_t(length) < buffer.size()) {
            target->assign(buffer.data(), size_t(length));
            return !target->empty();
        }
        buffer.resize(buffer.size() * 2);
    }
}

static bool HasParentComponent(const std::string &rest)
{
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        if (rest.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}
