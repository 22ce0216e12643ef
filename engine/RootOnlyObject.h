/* RootOnlyObject.h: the one judgement of whether a user other than root can
 * change an object root has open: its owner, its mode and its POSIX access
 * lists. Every walk root makes and the hand-off ask it. Free of X. */
#ifndef VONTARO_ROOT_ONLY_OBJECT_H
#define VONTARO_ROOT_ONLY_OBJECT_H

#include <sys/stat.h>

/* Where the object stands, which decides what root accepts of it. */
enum RootPlace {
    /* A directory or link on the way to the destination: a sticky directory
     * (/tmp) is a safe parent whoever may write it. */
    ON_THE_WAY,
    /* The destination, something in it, or the launcher: root writes there
     * and runs from there, so the sticky bit excuses nothing, a directory's
     * default access list must not give anyone write, and a set-group-ID
     * directory must belong to root's group or staff (what tar makes in it
     * takes its group, with the archive's group write). */
    INSIDE_DESTINATION
};

/* True when only root can change the object: it belongs to root; nobody but
 * the owner, root's group or "staff" may write it by its mode; and its access
 * list, where it has one, gives write to no other user or group, nor to an
 * owning group that is neither root's nor staff, whatever its mask says (a
 * chmod rewrites the mask, and root's tar chmods what it unpacks). A
 * link's mode and lists mean nothing: its owner alone counts. descriptor is
 * open on the object (the lists are read through it) and info its fstat; for
 * what root does not open (a link, a device, a FIFO, a socket, a file that
 * ends the way to a destination) it may be -1, and then no list is read. An
 * access list that cannot be read or understood counts as letting others
 * write. */
bool OnlyRootChangesObject(int descriptor, const struct stat &info, RootPlace place);

/* Root's group, or "staff", which owns /usr/local on older systems: the
 * groups whose write root accepts. */
bool TrustedGroup(gid_t group);

/* Takes the default and the access list off the directory open on
 * descriptor, so that neither it nor what is made in it keeps entries of
 * another user's from the default list of the parent it was made in (a
 * masked entry would wake at the next chmod); its mode stays. Silent: what
 * stays is judged by OnlyRootChangesObject. Install calls it on the
 * destination root has just made. */
void RemoveInheritedAccessLists(int descriptor);

#endif
