/* RunningPackage.cpp: the package file opened once, as the process starts,
 * so that the file unpacked at Finish is the one that was started. */
#include "Descriptor.h"
#include "Installer.h"
#include "RootOnlyObject.h"
#include "RootOnlyPath.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

/* Without blocking, as Install opens it: a FIFO at element 0 must not hold
 * the start. /proc/self/exe is the program the kernel runs even when its
 * name has been renamed over since; a program the kernel ran itself has the
 * dynamic loader's base address in its auxiliary vector (AT_BASE), and a
 * start through the loader, "ld-linux… ./setup.run", has none, since the
 * kernel ran the loader. Only there, or without /proc, is element 0 opened:
 * as root, only when no other user can change that file or the way to it,
 * since the window stays open for as long as the user likes while its owner
 * could rewrite it in place (no exec keeps it busy). */
void OpenRunningPackage()
{
    const char *packagePath = savedArgv[0];
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (getauxval(AT_BASE) != 0) {
        runningPackage = open("/proc/self/exe", flags);
        if (runningPackage >= 0 || !packagePath)
            return;
    }
    if (!packagePath)
        return;
    if (geteuid() != 0) {
        runningPackage = open(packagePath, flags);
        return;
    }
    runningPackage = refusedRunningPackage;
    if (!OnlyRootCanChange(packagePath))
        return;
    Descriptor package(open(packagePath, flags));
    struct stat info;
    if (package.Get() >= 0 && fstat(package.Get(), &info) == 0 &&
        OnlyRootChangesObject(package.Get(), info, ON_THE_WAY))
        runningPackage = package.Release();
}
