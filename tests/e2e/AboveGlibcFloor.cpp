/* AboveGlibcFloor.cpp: a program linked as the installer image is, with the
 * image's bindings to glibc 2.17, but for one call of a routine newer than
 * that (getrandom, glibc 2.25) and one shared library outside the README's
 * table (libpng): what PortableImageTest's guard must name. It also uses what
 * the bindings provide, so that running it shows them at work on this C
 * library: a constructor from the init array, a thrown and caught exception
 * (the unwinder's _dl_find_object), std::call_once (pthread_once) and the stat
 * family. Exits 0 when all of them did their part. */
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>

static int constructorRuns = 0;

[[gnu::constructor]] static void CountConstructorRun()
{
    ++constructorRuns;
}

/* Not inlined, so that the exception really unwinds a frame. */
[[gnu::noinline]] static void Throw(int value)
{
    throw std::runtime_error(std::to_string(value));
}

static bool ExceptionIsCaught()
{
    try {
        Throw(7);
    } catch (const std::runtime_error &error) {
        return std::string(error.what()) == "7";
    }
    return false;
}

static bool CallOnceRunsOnce()
{
    static std::once_flag once;
    int runs = 0;
    for (int i = 0; i < 3; ++i)
        std::call_once(once, [&runs] { ++runs; });
    return runs == 1;
}

/* /proc/self/exe is a link to this program: lstat sees the link, the others
 * the program, all the same one. */
static bool StatFamilyAgrees()
{
    struct stat followed, link, opened, relative;
    int descriptor = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool same = stat("/proc/self/exe", &followed) == 0 && lstat("/proc/self/exe", &link) == 0 &&
                fstat(descriptor, &opened) == 0 &&
                fstatat(AT_FDCWD, "/proc/self/exe", &relative, 0) == 0 &&
                S_ISLNK(link.st_mode) && S_ISREG(followed.st_mode) &&
                followed.st_ino == opened.st_ino && followed.st_dev == opened.st_dev &&
                relative.st_ino == opened.st_ino && followed.st_size == opened.st_size;
    close(descriptor);
    return same;
}

int main()
{
    unsigned char byte;
    const struct {
        const char *what;
        bool done;
    } parts[] = {
        {"getrandom", getrandom(&byte, 1, GRND_NONBLOCK) == 1},
        {"libpng", png_access_version_number() != 0},
        {"constructor", constructorRuns == 1},
        {"exception", ExceptionIsCaught()},
        {"call_once", CallOnceRunsOnce()},
        {"stat family", StatFamilyAgrees()},
    };
    int status = 0;
    for (const auto &part : parts) {
        if (!part.done) {
            fprintf(stderr, "above-glibc-floor: %s failed\n", part.what);
            status = 1;
        }
    }
    return status;
}
