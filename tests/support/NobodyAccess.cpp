/* NobodyAccess.cpp: copies what the unprivileged user must run into a
 * private directory when the build tree is out of that user's reach. */
#include "NobodyAccess.h"

#include "Files.h"
#include "Launch.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

/* Asks the question as nobody, through the launcher: ACLs, groups and every
 * directory on the way count as they will for the program. */
static bool NobodyCanRun(const std::string &path)
{
    RunOptions options;
    options.asNobody = true;
    return Run({"test", "-x", path}, options).status == 0;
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
    bool exists = false;
    std::string bytes = ReadFile(from, &exists);
    if (!exists || stat(from.c_str(), &info) != 0)
        return false;
    WriteFile(to, bytes, info.st_mode & 07777);
    return true;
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
