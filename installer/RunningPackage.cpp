/* RunningPackage.cpp: the package file opened once, as the process starts,
 * so that the file unpacked at Finish is the one that was started. */
#include "Descriptor.h"
#include "Installer.h"

#include <fcntl.h>
#include <sys/stat.h>

/* Without blocking, as Install opens it: a FIFO at element 0 must not hold
 * the start. /proc/self/exe is the program the kernel runs even when its
 * name has been renamed over since; a start through the dynamic loader runs
 * the loader, and there, as without /proc, element 0 is the package. */
void OpenRunningPackage()
{
    const char *packagePath = savedArgv[0];
    if (!packagePath)
        return;
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    struct stat named;
    Descriptor running(open("/proc/self/exe", flags));
    if (running.Get() >= 0 && stat(packagePath, &named) == 0 && IsOpenOn(running.Get(), named)) {
        runningPackage = running.Release();
        return;
    }
    runningPackage = open(packagePath, flags);
}
