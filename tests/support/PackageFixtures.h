/* PackageFixtures.h: package files for tests: made by the real mkpackage from
 * a product directory, or put together byte by byte from an image, a payload
 * and a trailer, so that damaged and malformed packages can be made too. */
#ifndef VONTARO_PACKAGE_FIXTURES_H
#define VONTARO_PACKAGE_FIXTURES_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace fixtures {

/* A fresh directory under $TMPDIR or /tmp, mode 0755 so that a program run as
 * nobody can read what the test puts there; removed with its content. */
class TempDir {
public:
    explicit TempDir(const char *tag);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string &path, const std::string &bytes, mode_t mode = 0644);
/* The file's bytes; *exists (when given) tells a missing file from an empty one. */
std::string ReadFile(const std::string &path, bool *exists = nullptr);
bool PathExists(const std::string &path);
/* Creates the directory and any missing parents. */
void MakeDirectories(const std::string &path, mode_t mode = 0755);

/* A program run to its end with its output captured. */
struct RunResult {
    int status = -1;        /* exit status, or 128 + signal */
    std::string out, err;
};
struct RunOptions {
    std::string input;                                       /* standard input */
    std::vector<std::pair<std::string, std::string>> setEnv; /* added to the environment */
    bool asNobody = false;  /* through setpriv, as user nobody, group nogroup */
};
RunResult Run(const std::vector<std::string> &argv, const RunOptions &options = RunOptions());

/* Deterministic bytes that bzip2 hardly shrinks (a linear congruential series). */
std::string NoiseBytes(size_t count, unsigned seed = 1);
std::string Bzip2(const std::string &bytes);

/* A tar member written by TarArchive. Type '0' file, '5' directory, '2'
 * symbolic link (content is the target); names are taken exactly, so absolute
 * names and ".." can be written. */
struct TarMember {
    std::string name;
    std::string content;
    mode_t mode = 0644;
    char type = '0';
};
std::string TarArchive(const std::vector<TarMember> &members);

/* "\n<size>\n", the trailer that mkpackage writes. */
std::string Trailer(unsigned long long payloadSize);
/* image + payload + trailer, mode 0755. */
void WritePackage(const std::string &path, const std::string &image, const std::string &payload,
                  const std::string &trailer);
/* A stand-in for the installer image: bytes with newlines in them, which
 * the payload search must not be misled by. */
std::string FakeImage(size_t count = 3000);

/* A product directory: files written with their modes, directories on the way
 * created. "vontar" is a file like any other here. */
void WriteProduct(const std::string &directory, const std::vector<TarMember> &files);
/* Runs build/mkpackage IMAGE PRODUCT OUTPUT. */
RunResult MakePackage(const std::string &image, const std::string &product,
                      const std::string &output,
                      const std::vector<std::pair<std::string, std::string>> &setEnv = {});

/* Paths of the built and source programs the tests use. */
std::string MkpackagePath();
std::string RecordingLauncherPath();
std::string SampleProductPath();

} // namespace fixtures

#endif
