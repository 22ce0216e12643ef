/* PathParts.h: small path routines of the installation sequence, kept apart so
 * that they can be tested without a window. */
#ifndef VONTARO_PATH_PARTS_H
#define VONTARO_PATH_PARTS_H

#include <string>

/* The directory whose write permission decides whether the destination may be
 * used: the destination cut by dirname, or "/" for a directory directly below
 * the root, whose cut leaves nothing. */
std::string ParentPart(const char *destination);

/* True when path names the root directory itself, however it is written
 * ("/", "//", "/.", "/opt/.."): the same device and inode as "/". */
bool IsRootDirectory(const char *path);

/* The full path of an executable regular file called name in one of the
 * directories of searchPath (colon-separated, as in PATH), or an empty string
 * when there is none. An unset search path stands for the system's default.
 * With onlyRootChangeable (root's search), a file is taken only when no user
 * but root can change it, the directory it is found in, the way there or,
 * following its links, where it leads, and no other user may add anything to
 * either directory (a sticky one fails): a directory that fails is passed
 * over. *passedOver, when given, tells whether a file called name was passed
 * over so. */
std::string FindOnSearchPath(const char *name, const char *searchPath,
                             bool onlyRootChangeable = false, bool *passedOver = nullptr);

/* The real path of path, every link resolved (realpath), or an empty string
 * when it cannot be resolved. */
std::string RealPath(const std::string &path);

/* The process's working directory, of whatever length; false when it
 * cannot be read (removed, or a directory above it unreadable). */
bool WorkingDirectory(std::string *path);

/* The launcher's path for a destination: the destination and "/vontar", put
 * below workingDirectory when the destination is relative, because the
 * extraction changes into the destination before the launcher is started. */
std::string LauncherPath(const char *destination, const char *workingDirectory);

#endif
