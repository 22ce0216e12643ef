/* RootOnlyPath.h: whether a path leads only through directories and links
 * that no user but root can change, as a destination must when root installs
 * into it and then runs the launcher found there. Free of X. */
#ifndef VONTARO_ROOT_ONLY_PATH_H
#define VONTARO_ROOT_ONLY_PATH_H

/* Walks every component of path with lstat, following each link (a relative
 * path is taken from the working directory, whose own components are walked
 * too), and is true when every directory and link met belongs to root, and
 * no directory is writable by every user, or by its group unless that is
 * root's group or "staff", or through its access list by another user or
 * group, without the sticky bit: /tmp and other sticky directories are safe
 * parents (OnlyRootChangesObject, ON_THE_WAY). The walk ends at the first
 * component that does not exist (what the installation creates), and is
 * false when a ".." follows it, which would lead back into directories that
 * exist but were never judged; an error it cannot judge counts as unsafe.
 * Install calls it when it runs as root. */
bool OnlyRootCanChange(const char *path);

#endif
