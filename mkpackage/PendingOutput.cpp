/* PendingOutput.cpp: a package file that appears under its name only when it
 * is complete. */
#include "PendingOutput.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

/* Attempts at a free temporary name for the finished unnamed file. */
static constexpr int namingAttempts = 100;

PendingOutput::~PendingOutput()
{
    if (fd_ >= 0)
        close(fd_);
    if (!path_.empty())
        unlink(path_.c_str());
}

bool PendingOutput::Create(const std::string &output)
{
    std::string::size_type slash = output.rfind('/');
    directory_ = slash == std::string::npos ? "./" : output.substr(0, slash + 1);
    /* The unnamed file can be named later only through /proc. */
    if (access("/proc/self/fd", X_OK) == 0) {
        fd_ = open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    std::string name = directory_ + ".mkpackage-XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    path_ = name;
    return true;
}

/* Links the finished unnamed file under a free temporary name beside OUTPUT. */
bool PendingOutput::NameUnnamedFile()
{
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < namingAttempts; attempt++) {
        unsigned int random = 0;
        if (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
            random = unsigned(getpid()) * 2654435761u + unsigned(attempt);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", random);
        std::string name = directory_ + ".mkpackage-" + suffix;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            path_ = name;
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool PendingOutput::Commit(const std::string &output)
{
    bool ready = fchmod(fd_, 0755) == 0 && (!unnamed_ || NameUnnamedFile());
    ready = close(fd_) == 0 && ready;
    fd_ = -1;
    if (!ready)
        return false;
    if (rename(path_.c_str(), output.c_str()) != 0)
        return false;
    path_.clear();
    return true;
}
