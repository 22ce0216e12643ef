/* Files.h: files, temporary directories and bounded waits for the tests. */
#ifndef VONTARO_TEST_FILES_H
#define VONTARO_TEST_FILES_H

#include <sys/types.h>

#include <string>

namespace fixtures {

/* A fresh directory under /tmp, mode 0755 so that a program run as nobody can
 * read what the test puts there; removed with everything inside when it goes
 * out of scope, also files made unreadable on purpose. */
class TempDir {
public:
    explicit TempDir(const char *tag = "test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    /* Writes a file below the directory and returns its path. */
    std::string WriteFile(const std::string &name, const std::string &bytes,
                          mode_t mode = 0644) const;

private:
    std::string path_;
};

/* Writes the bytes (the test fails at once when it cannot) and sets the mode. */
void WriteFile(const std::string &path, const std::string &bytes, mode_t mode = 0644);
/* The file's bytes; *exists (when given) tells a missing file from an empty one. */
std::string ReadFile(const std::string &path, bool *exists = nullptr);
bool PathExists(const std::string &path);
/* Creates the directory and any missing parents. */
void MakeDirectories(const std::string &path, mode_t mode = 0755);
/* Removes a file or a whole tree, whatever its modes. */
void RemoveTree(const std::string &path);

/* Milliseconds of a steady clock, and a pause for polling loops. */
long long NowMs();
void SleepMs(int ms);
/* Polls cond() every 10 ms until it holds or timeoutMs passes; true when it held. */
template <typename Cond> bool WaitFor(Cond cond, int timeoutMs = 5000)
{
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        if (cond())
            return true;
        if (NowMs() >= deadline)
            return false;
        SleepMs(10);
    }
}
/* Waits at most timeoutMs for a path to exist. */
bool WaitForFile(const std::string &path, int timeoutMs = 5000);

} // namespace fixtures

#endif
