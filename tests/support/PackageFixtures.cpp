/* PackageFixtures.cpp: package files, product directories and child programs
 * for the engine's tests. */
#include "PackageFixtures.h"
#include "NobodyAccess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace fixtures {

TempDir::TempDir(const char *tag)
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vontaro-" + tag + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    chmod(pattern.c_str(), 0755);
    path_ = pattern;
}

TempDir::~TempDir()
{
    /* Test files may have been made unreadable on purpose. */
    Run({"chmod", "-R", "u+rwx", path_});
    Run({"rm", "-rf", path_});
}

void WriteFile(const std::string &path, const std::string &bytes, mode_t mode)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string &path, bool *exists)
{
    std::ifstream in(path, std::ios::binary);
    if (exists)
        *exists = bool(in);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool PathExists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void MakeDirectories(const std::string &path, mode_t mode)
{
    for (std::string::size_type slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        mkdir(path.substr(0, slash).c_str(), mode);
    }
}

RunResult Run(const std::vector<std::string> &argv, const RunOptions &options)
{
    char pattern[] = "/tmp/vontaro-run.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    std::string scratch = pattern;
    WriteFile(scratch + "/in", options.input);

    std::vector<std::string> words;
    if (options.asNobody)
        words = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    words.insert(words.end(), argv.begin(), argv.end());
    /* The build tree may be out of nobody's reach; the program then runs from
     * a private copy. */
    if (options.asNobody && !argv.empty())
        words[words.size() - argv.size()] = ReachableByNobody(argv[0]);
    std::vector<char *> arguments;
    for (std::string &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    std::vector<std::string> environment;
    for (char **entry = environ; *entry; entry++) {
        std::string variable = *entry;
        bool replaced = false;
        for (const auto &set : options.setEnv)
            replaced = replaced || variable.rfind(set.first + "=", 0) == 0;
        if (!replaced)
            environment.push_back(variable);
    }
    for (const auto &set : options.setEnv)
        environment.push_back(set.first + "=" + set.second);
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (scratch + "/in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (scratch + "/out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (scratch + "/err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult result;
    pid_t pid;
    int error = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadFile(scratch + "/out");
        result.err = ReadFile(scratch + "/err");
    } else {
        result.err = std::string("cannot start ") + words[0] + ": " + std::strerror(error);
    }
    for (const char *name : {"/in", "/out", "/err"})
        unlink((scratch + name).c_str());
    rmdir(scratch.c_str());
    return result;
}

std::string NoiseBytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    unsigned state = seed;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

std::string Bzip2(const std::string &bytes)
{
    RunOptions options;
    options.input = bytes;
    RunResult result = Run({"bzip2", "-9", "-c"}, options);
    if (result.status != 0)
        throw std::runtime_error("bzip2 failed: " + result.err);
    return result.out;
}

static void PutOctal(char *field, size_t width, unsigned long long value)
{
    char text[32];
    int length = std::snprintf(text, sizeof text, "%0*llo", int(width - 1), value);
    if (length < 0 || size_t(length) >= width)
        throw std::runtime_error("value too large for a tar header field");
    std::memcpy(field, text, size_t(length) + 1);
}

std::string TarArchive(const std::vector<TarMember> &members)
{
    std::string archive;
    for (const TarMember &member : members) {
        char header[512] = {};
        std::strncpy(header, member.name.c_str(), 100);
        PutOctal(header + 100, 8, member.mode);
        PutOctal(header + 108, 8, 0);
        PutOctal(header + 116, 8, 0);
        bool hasData = member.type == '0';
        PutOctal(header + 124, 12, hasData ? member.content.size() : 0);
        PutOctal(header + 136, 12, 1700000000);
        header[156] = member.type;
        if (member.type == '2')
            std::strncpy(header + 157, member.content.c_str(), 100);
        std::memcpy(header + 257, "ustar  ", 8);
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char byte : header)
            sum += byte;
        std::snprintf(header + 148, 8, "%06o", sum);
        archive.append(header, sizeof header);
        if (hasData) {
            archive += member.content;
            archive.append((512 - member.content.size() % 512) % 512, '\0');
        }
    }
    archive.append(1024, '\0');
    archive.append((10240 - archive.size() % 10240) % 10240, '\0');
    return archive;
}

std::string Trailer(unsigned long long payloadSize)
{
    return "\n" + std::to_string(payloadSize) + "\n";
}

void WritePackage(const std::string &path, const std::string &image, const std::string &payload,
                  const std::string &trailer)
{
    WriteFile(path, image + payload + trailer, 0755);
}

std::string FakeImage(size_t count)
{
    std::string image = "\x7f" "ELF stand-in for the installer image\n";
    while (image.size() < count)
        image += NoiseBytes(97, unsigned(image.size())) + "\n";
    return image.substr(0, count);
}

void WriteProduct(const std::string &directory, const std::vector<TarMember> &files)
{
    MakeDirectories(directory);
    for (const TarMember &file : files) {
        std::string path = directory + "/" + file.name;
        MakeDirectories(path.substr(0, path.rfind('/')));
        if (file.type == '5')
            MakeDirectories(path, file.mode);
        else if (file.type == '2')
            symlink(file.content.c_str(), path.c_str());
        else
            WriteFile(path, file.content, file.mode);
    }
}

RunResult MakePackage(const std::string &image, const std::string &product,
                      const std::string &output,
                      const std::vector<std::pair<std::string, std::string>> &setEnv)
{
    RunOptions options;
    options.setEnv = setEnv;
    return Run({MkpackagePath(), image, product, output}, options);
}

std::string MkpackagePath()
{
    return VONTARO_BUILD_DIR "/mkpackage";
}

std::string RecordingLauncherPath()
{
    return VONTARO_SOURCE_DIR "/tests/support/recording-vontar";
}

std::string SampleProductPath()
{
    return VONTARO_SOURCE_DIR "/examples/product";
}

} // namespace fixtures
