/* NobodyAccess.h: lets tests run programs as the unprivileged user nobody
 * from a build tree that user cannot reach, such as a clone in root's own
 * home (mode 0700). The permissions of the tree are never loosened: what
 * nobody must run or read is copied into a private directory made for the
 * test program's run instead. */
#ifndef VONTARO_NOBODY_ACCESS_H
#define VONTARO_NOBODY_ACCESS_H

#include <sys/types.h>

#include <string>

namespace fixtures {

/* The ids of user nobody and group nogroup. */
uid_t NobodyUid();
gid_t NogroupGid();

/* A path under which nobody can run the file at path: path itself when
 * nobody reaches it already (or when this process is not root, and so
 * cannot run anything as nobody), otherwise a copy in a directory of /tmp
 * that only this run knows by name (mode 0711), made on first use and removed
 * when the test program ends. A bare name, searched on PATH, is returned as
 * it is. */
std::string ReachableByNobody(const std::string &path);

} // namespace fixtures

#endif
