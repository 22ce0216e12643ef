/* SeedFile.cpp: leaves the installed product's preferences file, seeded with
 * its two bandwidth settings, in the user's home directory. Only a regular
 * file is ever written: what else may stand at its name is passed over. */
#include "Descriptor.h"
#include "Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static const char seedFileName[] = ".Kestrune_LumbrixSDK_60";
/* 10485800, not 10 MiB: the product reads these exact values. */
static const char seedText[] = "Bandwidth=10485800\n"
                               "MaxBandwidth=10485800\n";
static constexpr int seedPathSize = 4096;

static int OpenSeedFile(int home);
static int OpenExisting(int home, const struct stat &info);
static int OpenSame(int home, int flags, const struct stat &info);

/* Called by Extract once the pipeline has succeeded; whatever goes wrong here
 * leaves the installation's result as it is, so nothing is reported. */
void WriteSeedFile()
{
    const char *home = std::getenv("HOME");
    if (!home)
        return;
    /* The file's path, HOME and the name, must stay below the system's path
     * size: with a longer HOME nothing is written. */
    if (std::strlen(home) + sizeof "/" + std::strlen(seedFileName) > seedPathSize)
        return;
    /* The name is looked up in this directory, and only there, from here on. */
    Descriptor directory(open(home[0] ? home : "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        return;
    Descriptor seed(OpenSeedFile(directory.Get()));
    if (seed.Get() < 0)
        return;
    size_t written = 0;
    while (written < sizeof seedText - 1) {
        ssize_t n = write(seed.Get(), seedText + written, sizeof seedText - 1 - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
}

/* The seed file opened for writing and emptied, or -1 when nothing is to be
 * written there. A missing file is created, 0666 less the umask. */
static int OpenSeedFile(int home)
{
    /* What stands at the name itself, a link not followed. */
    struct stat info;
    if (fstatat(home, seedFileName, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return -1;
        /* Whatever appears at the name meanwhile is left alone. */
        return openat(home, seedFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
    }
    Descriptor seed(OpenExisting(home, info));
    if (seed.Get() >= 0 && ftruncate(seed.Get(), 0) != 0)
        return -1;
    return seed.Release();
}

/* What stands at the name, described by info. A regular file is opened as
 * the very file looked at. A link is followed only when the user owns it and
 * the directory holding it, as with dotfiles kept elsewhere and linked in;
 * what it leads to must be a regular file too, or is created as one. FIFOs,
 * devices, sockets and directories are passed over, and nothing is opened in
 * a way that could block. */
static int OpenExisting(int home, const struct stat &info)
{
    if (S_ISREG(info.st_mode))
        return OpenSame(home, O_NOFOLLOW, info);
    struct stat holder;
    if (!S_ISLNK(info.st_mode) || info.st_uid != geteuid() || fstat(home, &holder) != 0 ||
        holder.st_uid != geteuid())
        return -1;
    struct stat target;
    Descriptor seed;
    if (fstatat(home, seedFileName, &target, 0) == 0) {
        if (S_ISREG(target.st_mode))
            seed.Reset(OpenSame(home, 0, target));
    } else if (errno == ENOENT) {
        seed.Reset(openat(home, seedFileName, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
        if (seed.Get() >= 0 && (fstat(seed.Get(), &target) != 0 || !S_ISREG(target.st_mode)))
            seed.Close();
    }
    /* The link followed is still the one judged above. */
    struct stat link;
    if (seed.Get() >= 0 && (fstatat(home, seedFileName, &link, AT_SYMLINK_NOFOLLOW) != 0 ||
                            !SameObject(link, info)))
        seed.Close();
    return seed.Release();
}

/* The name opened for writing, without blocking, only as the file described
 * by info; -1 otherwise. */
static int OpenSame(int home, int flags, const struct stat &info)
{
    Descriptor seed(openat(home, seedFileName, O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags));
    if (seed.Get() >= 0 && !IsOpenOn(seed.Get(), info))
        return -1;
    return seed.Release();
}
