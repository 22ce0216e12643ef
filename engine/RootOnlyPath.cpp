/* RootOnlyPath.cpp: walks a path as the kernel resolves it, link by link, and
 * judges who besides root could change each directory and link on the way. */
#include "RootOnlyPath.h"

#include "PathParts.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

/* The kernel's own bound on links followed in one path. */
static constexpr int mostLinks = 40;

static bool OnlyRootChanges(const struct stat &info);
static bool ReadLink(const std::string &path, std::string *target);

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
    if (lstat("/", &info) != 0 || !OnlyRootChanges(info))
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
        if (lstat(next.c_str(), &info) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        if (!OnlyRootChanges(info))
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

/* A link's own mode means nothing; anything else that is not a directory
 * ends the walk or fails where it is used. Group write is root's own or that
 * of "staff", which owns /usr/local on older systems. */
static bool OnlyRootChanges(const struct stat &info)
{
    if (info.st_uid != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || (info.st_mode & S_ISVTX))
        return true;
    if (info.st_mode & S_IWOTH)
        return false;
    if (!(info.st_mode & S_IWGRP) || info.st_gid == 0)
        return true;
    const struct group *staff = getgrnam("staff");
    return staff && staff->gr_gid == info.st_gid;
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
