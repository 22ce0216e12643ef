/* Install.cpp: the installation sequence behind Finish: the checks of the
 * package and the destination, the switch to the progress page, the
 * extraction and the hand-off to the installed launcher. */
#include "Descriptor.h"
#include "ExtractionPipeline.h"
#include "InheritedSignals.h"
#include "Installer.h"
#include "PackageReader.h"
#include "PathParts.h"
#include "RootOnlyObject.h"
#include "RootOnlyPath.h"
#include "RootOnlyTree.h"
#include "XtText.h"

#include <Xm/Xm.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

/* Messages naming a path are formed in buffers of this size. */
static constexpr int messageSize = 1024;

static const char emptyDestinationMessage[] = "You must specify a destination directory.";
static const char noPackageMessage[] =
    "unable to find location of executable %s to self-extract.  Please run \n"
    "%s with an absolute path (e.g. ./%s)\n";
static const char unreadablePackageMessage[] =
    "unable to read %s.  Please do chmod 0500 %s and try again\n";
static const char noMkdirMessage[] = "Can not make directory %s";
static const char noProbeMessage[] = "Can not write to directory %s";
static const char noPermissionMessage[] =
    "You do not have write permission for the destination directory.";
static const char handOffMessage[] = "Installation failed for unknown reason";
static const char changeableDestinationMessage[] =
    "The destination directory %s can be changed by users other than root.\n"
    "As root, install into a directory that only root can change.";
static const char changeableLauncherMessage[] =
    "The installed launcher %s can be changed by users other than root.\n"
    "As root, the installer runs only a launcher that only root can change.";

/* Used instead of the two package messages when the path would not fit. */
static const char longNoPackageMessage[] =
    "unable to find location of executable to self-extract: its path is too\n"
    "long to show.  Please run it with a shorter absolute path.\n";
static const char longUnreadablePackageMessage[] =
    "unable to read the installer's own file: its path is too long to show.\n"
    "Please do chmod 0500 on it and try again\n";
static const char longDestinationMessage[] =
    "The destination directory name is too long: it may have at most %d characters.";
static const char missingProgramMessage[] =
    "The program %s was not found on the search path (PATH).\n"
    "It is needed to unpack the installation; please install it and try again.";
static const char othersProgramMessage[] =
    "The program %s is on the search path (PATH) only where users other than root can change it.\n"
    "As root, the installer runs it only from a directory that only root can change.";
static const char longChangeableDestinationMessage[] =
    "The destination directory can be changed by users other than root.\n"
    "As root, install into a directory that only root can change.";
static const char longChangeableLauncherMessage[] =
    "The installed launcher can be changed by users other than root.\n"
    "As root, the installer runs only a launcher that only root can change.";
static const char noWorkingDirectoryMessage[] =
    "Can not find the current directory to place the destination.\n"
    "Please give the destination directory as an absolute path.";

/* The longest destination that the probe path and both messages naming a new
 * destination can hold: the longer message prefix decides. */
static constexpr int longestDestination = messageSize - int(sizeof "Can not write to directory ");

static char *ReadDestination();
static bool CheckPackage(const char *packagePath);
static bool IsRunningFile(const struct stat &info);
static bool CheckExtractionPrograms();
static bool CheckOnlyRootCanChange(const char *destination);
static bool CheckOnlyRootCanChangeInside(const char *destination);
static bool PrepareDestination(const char *destination);
static bool FormLauncherPath(const char *destination, std::string *launcherPath);
static void HandOff(const std::string &launcherPath);

/* One installation per process: Extract dispatches events while it runs, so
 * nothing must start a second one from inside it. */
static bool installationStarted = false;

void Install(Widget, XtPointer, XtPointer) noexcept
{
    if (installationStarted)
        return;

    XtText destination(ReadDestination());
    if (!destination.Get() || destination.Get()[0] == '\0') {
        ShowError(emptyDestinationMessage);
        return;
    }
    /* Root checks the destination before making it, and again once it is
     * made, in case another user put something in its place meanwhile. */
    if (!CheckPackage(savedArgv[0]) || !CheckExtractionPrograms() ||
        !CheckOnlyRootCanChange(destination.Get()) || !PrepareDestination(destination.Get()) ||
        !CheckOnlyRootCanChange(destination.Get()))
        return;
    /* The parent part of "/Vontaro7" is the root; the root itself is never a
     * destination, whatever its parent part: it would unpack over the whole
     * file system. */
    if (IsRootDirectory(destination.Get()) ||
        access(ParentPart(destination.Get()).c_str(), W_OK) != 0) {
        ShowError(noPermissionMessage);
        return;
    }

    /* Extract changes into the destination, so a relative one is resolved now. */
    std::string launcherPath;
    if (!FormLauncherPath(destination.Get(), &launcherPath))
        return;

    /* The walk through what root's destination already holds services the
     * window: meanwhile page 2 stays, Finish, Back and their keys do nothing,
     * and only Cancel, C and the window manager's close end the installer. */
    installationStarted = true;
    if (!CheckOnlyRootCanChangeInside(destination.Get())) {
        installationStarted = false;
        return;
    }
    ShowProgressPage();

    if (!Extract(destination.Release()))
        return;
    HandOff(launcherPath);
}

bool InstallationRunning()
{
    return installationStarted;
}

/* The text field hands out a new copy of its value, or there is none. */
static char *ReadDestination()
{
    Widget textField = DestinationTextField();
    if (!textField)
        return nullptr;
    char *value = nullptr;
    XtVaGetValues(textField, XmNvalue, &value, nullptr);
    return value;
}

/* Shows a message that names a path up to three times; when the path would
 * not fit the message buffer, the shorter text that does not name it is shown
 * instead. */
static void ShowPathMessage(const char *format, const char *path, const char *tooLong)
{
    char message[messageSize];
    int length = snprintf(message, sizeof message, format, path, path, path);
    ShowError(length >= 0 && length < messageSize ? message : tooLong);
}

/* The package file must exist, be readable by this user and carry a payload
 * that can be found; a damaged one is reported while page 2 still shows. The
 * file is kept open for Extract, which reads the payload from this very file.
 * A bare name (a start through the search path, or a name chosen by the
 * starter) must name the file that runs: otherwise some other file of that
 * name in the working directory would be unpacked and its launcher run. Where
 * main opened the package as the process started, the path must still name
 * that file, and the payload is read from it: a file renamed over the
 * package's name while the window was open, or a name that never named the
 * file that runs, is never unpacked; nor, as root, a package started through
 * the loader from where another user could change it. */
static bool CheckPackage(const char *packagePath)
{
    if (packageDescriptor >= 0)
        close(packageDescriptor);
    packageDescriptor = -1;
    bool bareName = !strchr(packagePath, '/');
    struct stat info;
    if (runningPackage == refusedRunningPackage || stat(packagePath, &info) != 0 ||
        (bareName && !IsRunningFile(info))) {
        ShowPathMessage(noPackageMessage, packagePath, longNoPackageMessage);
        return false;
    }
    /* Without blocking: a FIFO put at the name would hold the window until
     * someone wrote to it. */
    Descriptor package(open(packagePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (package.Get() < 0) {
        ShowPathMessage(unreadablePackageMessage, packagePath, longUnreadablePackageMessage);
        return false;
    }
    /* The file opened is the one looked at above, and a package is a regular file. */
    if (!IsOpenOn(package.Get(), info) || !S_ISREG(info.st_mode) ||
        (runningPackage >= 0 && !IsOpenOn(runningPackage, info))) {
        ShowPathMessage(noPackageMessage, packagePath, longNoPackageMessage);
        return false;
    }
    if (runningPackage >= 0)
        package.Reset(fcntl(runningPackage, F_DUPFD_CLOEXEC, 0));

    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    PackageStream payload(LocatePayloadInFile(package.Get(), &location, &fault));
    if (!payload.Get()) {
        ShowError(PackageFaultText(fault));
        return false;
    }
    packageDescriptor = package.Release();
    return true;
}

/* Whether the file is the program the kernel runs; where /proc is not there
 * to tell, a file that exists is taken as before. */
static bool IsRunningFile(const struct stat &info)
{
    struct stat running;
    if (stat("/proc/self/exe", &running) != 0)
        return true;
    return SameObject(running, info);
}

/* A missing bunzip2 or tar would otherwise only show as a failed extraction
 * that blames the disk. Extract looks them up again and starts what it finds.
 * Root's search passes over what another user could change. */
static bool CheckExtractionPrograms()
{
    ExtractionPrograms programs;
    const char *missing = FindExtractionPrograms(&programs);
    if (missing) {
        char message[messageSize];
        snprintf(message, sizeof message,
                 programs.onlyWhereOthersChange ? othersProgramMessage : missingProgramMessage,
                 missing);
        ShowError(message);
        return false;
    }
    return true;
}

/* Root unpacks a product and then runs its launcher: a user who could rename
 * or replace a directory on the way to the destination, or the destination
 * itself, could have root run a launcher of their own. A regular user's
 * installation is theirs to arrange. */
static bool CheckOnlyRootCanChange(const char *destination)
{
    if (geteuid() != 0 || OnlyRootCanChange(destination))
        return true;
    ShowPathMessage(changeableDestinationMessage, destination, longChangeableDestinationMessage);
    return false;
}

static void ServiceWindowDuringWalk(void *)
{
    PumpEvents();
}

/* Root's destination that exists is walked to its last entry before anything
 * is unpacked into it: another user's directory or file in it, or one they
 * may write, would let them turn tar's writes, and the launcher run as root,
 * to places of their choosing. The window is serviced during the walk. */
static bool CheckOnlyRootCanChangeInside(const char *destination)
{
    if (geteuid() != 0)
        return true;
    TreeWalkHooks hooks;
    hooks.entriesWalked = ServiceWindowDuringWalk;
    if (OnlyRootCanChangeInside(destination, hooks))
        return true;
    ShowPathMessage(changeableDestinationMessage, destination, longChangeableDestinationMessage);
    return false;
}

/* A destination that exists is used as it is; a missing one is created (one
 * level only) and must take a file. Root's new directory loses the default
 * and access lists it inherits from its parent's default list. */
static bool PrepareDestination(const char *destination)
{
    struct stat info;
    if (stat(destination, &info) == 0)
        return true;

    if (int(strlen(destination)) > longestDestination) {
        char message[messageSize];
        snprintf(message, sizeof message, longDestinationMessage, longestDestination);
        ShowError(message);
        return false;
    }
    char message[messageSize];
    /* Root's new directory is writable by root alone, whatever the umask. */
    if (mkdir(destination, geteuid() == 0 ? 0755 : 0777) != 0) {
        snprintf(message, sizeof message, noMkdirMessage, destination);
        ShowError(message);
        return false;
    }
    if (geteuid() == 0) {
        Descriptor made(open(destination, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.Get() >= 0)
            RemoveInheritedAccessLists(made.Get());
    }
    char probePath[messageSize];
    snprintf(probePath, sizeof probePath, "%s/test", destination);
    /* The probe is removed at once; nobody else needs to read it. A link or
     * a FIFO put there since the directory was made is not followed into. */
    Descriptor probe(open(probePath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (probe.Get() < 0) {
        snprintf(message, sizeof message, noProbeMessage, destination);
        ShowError(message);
        return false;
    }
    probe.Close();
    remove(probePath);
    return true;
}

static bool FormLauncherPath(const char *destination, std::string *launcherPath)
{
    std::string workingDirectory;
    if (destination[0] != '/' && !WorkingDirectory(&workingDirectory)) {
        ShowError(noWorkingDirectoryMessage);
        return false;
    }
    *launcherPath = LauncherPath(destination, workingDirectory.c_str());
    return true;
}

/* Whether the launcher path still names the launcher just unpacked: the file
 * "vontar" in the working directory, where Extract unpacked. Root opens that
 * file, not following a link, and judges the very file opened: one that
 * another user could rewrite in place before the exec is not run. */
enum LauncherState { LAUNCHER_NAMED, LAUNCHER_NOT_NAMED, LAUNCHER_CHANGEABLE };
static LauncherState NamesUnpackedLauncher(const std::string &launcherPath)
{
    struct stat named, unpacked;
    if (geteuid() != 0)
        return stat(launcherPath.c_str(), &named) == 0 && stat("vontar", &unpacked) == 0 &&
                       SameObject(named, unpacked)
                   ? LAUNCHER_NAMED
                   : LAUNCHER_NOT_NAMED;
    Descriptor launcher(open("vontar", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (launcher.Get() < 0 || fstat(launcher.Get(), &unpacked) != 0)
        return LAUNCHER_NOT_NAMED;
    if (!OnlyRootChangesObject(launcher.Get(), unpacked, INSIDE_DESTINATION))
        return LAUNCHER_CHANGEABLE;
    return stat(launcherPath.c_str(), &named) == 0 && SameObject(named, unpacked)
               ? LAUNCHER_NAMED
               : LAUNCHER_NOT_NAMED;
}

/* Replaces the installer by the launcher, which keeps the process, the
 * environment, the standard streams and the destination as working directory.
 * The launcher is run by its path, which it sees as its own name. */
static void HandOff(const std::string &launcherPath)
{
    switch (NamesUnpackedLauncher(launcherPath)) {
    case LAUNCHER_NAMED:
        break;
    case LAUNCHER_CHANGEABLE:
        ShowPathMessage(changeableLauncherMessage, launcherPath.c_str(),
                        longChangeableLauncherMessage);
        return;
    default:
        ShowError(handOffMessage);
        return;
    }
    fflush(nullptr);
    {
        /* The launcher gets the signals as the installer was started with
         * them, as a shell's exec would pass them on. */
        InheritedSignalsRestored inherited;
        execl(launcherPath.c_str(), launcherPath.c_str(), "inst", static_cast<char *>(nullptr));
    }
    ShowError(handOffMessage);
}
