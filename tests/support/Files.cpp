/* Files.cpp: files, temporary directories and bounded waits for the tests. */
#include "Files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fixtures {

// Provides tests with scratch directories under /tmp that are deleted along with their contents on
// destruction. It also offers helpers to write, read and test files, to create directory chains
// and to remove trees whatever their modes. A steady millisecond clock and a sleep serve as the
// base for the header's WaitFor polling loop and for WaitForFile.
TempDir::TempDir(const char *tag)
{
    std::string pattern = std::string("/tmp/vontaro-") + tag + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    // mkdtemp creates the directory as 0700, so it is widened to 0755 so that a child running as
    // another user can read it.
    chmod(pattern.c_str(), 0755);
    path_ = pattern;
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

std::string TempDir::WriteFile(const std::string &name, const std::string &bytes,
                               mode_t mode) const
{
    std::string path = path_ + "/" + name;
    fixtures::WriteFile(path, bytes, mode);
    return path;
}

void WriteFile(const std::string &path, const std::string &bytes, mode_t mode)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // The stream is checked after close() so that a failed final flush also throws, and in that
    // case chmod is never reached.
    if (!out)
        throw std::runtime_error("cannot write " + path);
    chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string &path, bool *exists)
{
    std::ifstream in(path, std::ios::binary);
    if (exists)
        *exists = bool(in);
    if (!in)
        return "";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool PathExists(const std::string &path)
{
    struct stat info;
    // lstat counts a dangling symbolic link as existing.
    return lstat(path.c_str(), &info) == 0;
}

void MakeDirectories(const std::string &path, mode_t mode)
{
    // Searching starts past index 1 so a leading slash yields no empty prefix. For "/tmp/a/b" it
    // calls mkdir on "/tmp", then "/tmp/a", then npos gives the whole path and ends the loop;
    // mkdir errors such as existing directories are ignored.
    for (std::string::size_type slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        mkdir(path.substr(0, slash).c_str(), mode);
    }
}

void RemoveTree(const std::string &path)
{
    struct stat info;
    // lstat makes a symbolic link to a directory get unlinked rather than followed.
    if (path.empty() || lstat(path.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        unlink(path.c_str());
        return;
    }
    /* Test directories may have been made unreadable or unwritable on purpose. */
    chmod(path.c_str(), 0700);
    if (DIR *directory = opendir(path.c_str())) {
        while (struct dirent *entry = readdir(directory)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                RemoveTree(path + "/" + entry->d_name);
        }
        closedir(directory);
    }
    rmdir(path.c_str());
}

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool WaitForFile(const std::string &path, int timeoutMs)
{
    // access() follows symbolic links, so unlike PathExists a dangling link does not count here.
    return WaitFor([&] { return access(path.c_str(), F_OK) == 0; }, timeoutMs);
}

} // namespace fixtures
