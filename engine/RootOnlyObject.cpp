/* RootOnlyObject.cpp: judges one object root has open by its owner, its mode
 * and its access lists, read as the kernel stores them and parsed here. */
#include "RootOnlyObject.h"

#include <grp.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <vector>

/* The kernel's attribute layout: a 4-byte version, then 8-byte entries of
 * tag, permissions and id, all little-endian. */
static const char accessListName[] = "system.posix_acl_access";
static const char defaultListName[] = "system.posix_acl_default";
static constexpr uint32_t listVersion = 2;
static constexpr size_t headerSize = 4, entrySize = 8;
enum ListTag : uint16_t {
    LIST_USER_OBJ = 0x01,
    LIST_USER = 0x02,
    LIST_GROUP_OBJ = 0x04,
    LIST_GROUP = 0x08,
    LIST_MASK = 0x10,
    LIST_OTHER = 0x20
};
static constexpr uint16_t listWrite = 0x02;

struct ListEntry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
};

/* What reading a list gave. */
enum ListRead { LIST_ABSENT, LIST_READ, LIST_UNREADABLE };

static ListRead ReadList(int descriptor, const char *name, std::vector<ListEntry> *entries);
static bool AccessListLetsOthersWrite(const std::vector<ListEntry> &entries, gid_t group);
static bool DefaultListLetsOthersWrite(const std::vector<ListEntry> &entries);

bool OnlyRootChangesObject(int descriptor, const struct stat &info, RootPlace place)
{
    if (info.st_uid != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return true;
    bool directory = S_ISDIR(info.st_mode);
    if (directory && (info.st_mode & S_ISVTX) && place == ON_THE_WAY)
        return true;
    if (info.st_mode & S_IWOTH)
        return false;

    std::vector<ListEntry> entries;
    ListRead access = descriptor >= 0 ? ReadList(descriptor, accessListName, &entries)
                                      : LIST_ABSENT;
    if (access == LIST_UNREADABLE)
        return false;
    if (access == LIST_READ) {
        if (AccessListLetsOthersWrite(entries, info.st_gid))
            return false;
    } else if ((info.st_mode & S_IWGRP) && !TrustedGroup(info.st_gid)) {
        return false;
    }
    /* What tar makes in a set-group-ID directory takes the directory's
     * group, and keeps the archive's group write. */
    if (directory && place == INSIDE_DESTINATION && (info.st_mode & S_ISGID) &&
        !TrustedGroup(info.st_gid))
        return false;
    /* What tar makes in a directory takes its default list as its access
     * list, whatever mask tar's chmod then sets. */
    if (directory && place == INSIDE_DESTINATION && descriptor >= 0) {
        ListRead inherited = ReadList(descriptor, defaultListName, &entries);
        if (inherited == LIST_UNREADABLE ||
            (inherited == LIST_READ && DefaultListLetsOthersWrite(entries)))
            return false;
    }
    return true;
}

void RemoveInheritedAccessLists(int descriptor)
{
    (void)fremovexattr(descriptor, defaultListName);
    (void)fremovexattr(descriptor, accessListName);
}

static uint32_t LittleEndian(const unsigned char *bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

/* A file system without lists, or an object without one, has none; a list
 * that grows between the two reads is asked for again. */
static ListRead ReadList(int descriptor, const char *name, std::vector<ListEntry> *entries)
{
    entries->clear();
    std::vector<unsigned char> bytes;
    ssize_t length;
    for (;;) {
        length = fgetxattr(descriptor, name, nullptr, 0);
        if (length < 0)
            return errno == ENODATA || errno == ENOTSUP ? LIST_ABSENT : LIST_UNREADABLE;
        bytes.resize(size_t(length) + 1);
        length = fgetxattr(descriptor, name, bytes.data(), bytes.size());
        if (length >= 0)
            break;
        if (errno != ERANGE)
            return errno == ENODATA ? LIST_ABSENT : LIST_UNREADABLE;
    }
    size_t size = size_t(length);
    if (size < headerSize || (size - headerSize) % entrySize != 0 ||
        LittleEndian(bytes.data(), 4) != listVersion)
        return LIST_UNREADABLE;
    for (size_t at = headerSize; at < size; at += entrySize) {
        const unsigned char *entry = bytes.data() + at;
        entries->push_back({uint16_t(LittleEndian(entry, 2)), uint16_t(LittleEndian(entry + 2, 2)),
                            LittleEndian(entry + 4, 4)});
    }
    return LIST_READ;
}

bool TrustedGroup(gid_t group)
{
    if (group == 0)
        return true;
    const struct group *staff = getgrnam("staff");
    return staff && staff->gr_gid == group;
}

/* A named user or group other than root's, or the owning group when it is
 * neither root's nor staff, that has write counts whatever the mask says: a
 * chmod, tar's on a directory that exists among them, sets the mask from the
 * mode's group bits and wakes every masked entry. Other users' write is the
 * mode's, which the caller has judged. */
static bool AccessListLetsOthersWrite(const std::vector<ListEntry> &entries, gid_t group)
{
    for (const ListEntry &entry : entries) {
        if (!(entry.permissions & listWrite))
            continue;
        if ((entry.tag == LIST_USER && entry.id != 0) ||
            (entry.tag == LIST_GROUP && !TrustedGroup(gid_t(entry.id))) ||
            (entry.tag == LIST_GROUP_OBJ && !TrustedGroup(group)))
            return true;
    }
    return false;
}

/* The mask of what is made later is the mode tar gives it, so a default
 * entry with write counts whatever the default mask says. */
static bool DefaultListLetsOthersWrite(const std::vector<ListEntry> &entries)
{
    for (const ListEntry &entry : entries) {
        if (!(entry.permissions & listWrite))
            continue;
        if ((entry.tag == LIST_USER && entry.id != 0) ||
            (entry.tag == LIST_GROUP && !TrustedGroup(gid_t(entry.id))))
            return true;
    }
    return false;
}
