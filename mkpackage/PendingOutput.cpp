/* PendingOutput.cpp: a package file that appears under its name only when it
 * is complete. */
#include "PendingOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
    std::string directory = slash == std::string::npos ? "." : output.substr(0, slash);
    std::string name = directory + "/.mkpackage-XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    path_ = name;
    return true;
}

bool PendingOutput::Commit(const std::string &output)
{
    if (fchmod(fd_, 0755) != 0 || close(fd_) != 0) {
        fd_ = -1;
        return false;
    }
    fd_ = -1;
    if (rename(path_.c_str(), output.c_str()) != 0)
        return false;
    path_.clear();
    return true;
}
