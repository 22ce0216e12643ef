/* RootOnlyTree.h: whether anything already inside a directory could be
 * changed by a user other than root, found by a walk on descriptors that a
 * rename during the walk cannot redirect. Free of X. */
#ifndef VONTARO_ROOT_ONLY_TREE_H
#define VONTARO_ROOT_ONLY_TREE_H

/* Called every treeServiceInterval entries, so that a window stays alive
 * through a large tree. */
struct TreeWalkHooks {
    void (*entriesWalked)(void *closure) = nullptr;
    void *closure = nullptr;
};
constexpr int treeServiceInterval = 64;

/* Opens directory (the way to it is the caller's to judge; something else
 * in its place is judged alone, as it holds nothing) and walks
 * everything below it without following links: each directory is opened
 * with openat relative to its parent's descriptor and O_NOFOLLOW, each entry
 * looked at with fstatat and AT_SYMLINK_NOFOLLOW, each regular file opened
 * without blocking. True when the directory and every entry pass
 * OnlyRootChangesObject (INSIDE_DESTINATION); any error counts as unsafe.
 * Install calls it on the destination when it runs as root, before anything
 * is unpacked. */
bool OnlyRootCanChangeInside(const char *directory, const TreeWalkHooks &hooks);

#endif
