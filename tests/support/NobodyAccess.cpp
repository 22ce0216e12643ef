/* NobodyAccess.cpp: copies what the unprivileged user must run into a
 * private directory when the build tree is out of that user's reach. */
#include "NobodyAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

uid_t NobodyUid()
{
    struct passwd *user = getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

gid_t NogroupGid()
{
    struct group *group = getgrnam("nogroup");
    return group ? group->gr_gid : 65534;
}

/* Asks the question as nobody, in a child that drops root for it: ACLs,
 * groups and every directory on the way count as they will for the program. */
static bool NobodyCanRun(const std::string &path)
{
    uid_t uid = NobodyUid();
    gid_t gid = NogroupGid();
    pid_t pid = fork();
    if (pid == 0) {
        bool dropped = setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
                       setresuid(uid, uid, uid) == 0;
        _exit(dropped && access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    if (pid < 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static std::string runDirectory;
static std::map<std::string, std::string> copies;
static std::vector<std::string> subdirectories;

static void RemoveRunDirectory()
{
    for (const auto &copy : copies)
        unlink(copy.second.c_str());
    for (const std::string &directory : subdirectories)
        rmdir(directory.c_str());
    if (!runDirectory.empty())
        rmdir(runDirectory.c_str());
}

/* The copy keeps the file's permission bits: a program that may be run but
 * not read stays so. */
static bool CopyFile(const std::string &from, const std::string &to)
{
    struct stat info;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || fstat(in, &info) != 0) {
        if (in >= 0)
            close(in);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool copied = out >= 0;
    char buffer[65536];
    for (ssize_t count; copied && (count = read(in, buffer, sizeof buffer)) != 0;) {
        if (count < 0) {
            copied = errno == EINTR;
            continue;
        }
        copied = write(out, buffer, size_t(count)) == count;
    }
    close(in);
    if (out >= 0 && (fchmod(out, info.st_mode & 07777) != 0 || close(out) != 0))
        copied = false;
    return copied;
}

std::string ReachableByNobody(const std::string &path)
{
    if (path.find('/') == std::string::npos || geteuid() != 0)
        return path;
    auto known = copies.find(path);
    if (known != copies.end())
        return known->second;
    if (NobodyCanRun(path))
        return path;

    if (runDirectory.empty()) {
        char pattern[] = "/tmp/vontaro-nobody.XXXXXX";
        if (!mkdtemp(pattern) || chmod(pattern, 0711) != 0)
            return path;
        runDirectory = pattern;
        std::atexit(RemoveRunDirectory);
    }
    /* Each copy keeps its file name: a program may look at its own name. */
    std::string name = path.substr(path.rfind('/') + 1);
    std::string copy = runDirectory + "/" + name;
    for (int n = 2; access(copy.c_str(), F_OK) == 0; ++n)
        copy = runDirectory + "/" + std::to_string(n) + "/" + name;
    std::string::size_type slash = copy.rfind('/');
    if (copy.compare(0, slash, runDirectory) != 0 &&
        mkdir(copy.substr(0, slash).c_str(), 0711) == 0)
        subdirectories.push_back(copy.substr(0, slash));
    if (!CopyFile(path, copy))
        return path;
    copies[path] = copy;
    return copy;
}

} // namespace fixtures
