/* ProductWalk.cpp: one pass over the product: each entry opened without
 * following links or blocking, checked with fstat on that open file, held to
 * the member rules and archived from the same descriptor. */
#include "ProductWalk.h"

#include "Descriptor.h"
#include "DirectoryNames.h"
#include "ErrorOutput.h"
#include "HeaderScan.h"
#include "MemberRules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

/* 8 GiB: eleven octal digits. */
constexpr off_t largestFile = off_t(1) << 33;

struct Walk {
    Walk(const MemberPolicy &policy, long long clampTo)
        : rules("the product", policy), clamp(clampTo)
    {
    }
    MemberRules rules;
    long long clamp;
    PayloadWriter *writer = nullptr;   /* null: only count */
    unsigned long long bytes = 2 * tarBlock;
    std::string product;               /* as named on the command line, for messages */
    bool launcherFound = false;
    std::string launcherBelow;         /* a "vontar" in a subdirectory, for the message */
    std::string fault;
};

bool WalkDirectory(Walk *walk, int directory, const std::string &prefix);

/* Opens name in directory for reading, without following a link or
 * blocking, and makes sure it is the object that was checked: the
 * descriptor, or -1 with *fault. */
int OpenSame(int directory, const std::string &name, const struct stat &checked, int flags,
             const std::string &shown, std::string *fault)
{
    Descriptor fd(openat(directory, name.c_str(),
                         flags | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0) {
        *fault = SystemError("cannot read", shown);
        return -1;
    }
    if (!SameObject(info, checked)) {
        *fault = "the product changed while it was packaged: " + shown;
        return -1;
    }
    return fd.Release();
}

/* The launcher at the root: an executable regular file that only its owner
 * and group may write. */
bool NoteLauncher(Walk *walk, const std::string &member, const struct stat &info)
{
    std::string::size_type slash = member.rfind('/');
    if (slash != std::string::npos && member.compare(slash + 1, std::string::npos,
                                                     launcherName) == 0) {
        if (walk->launcherBelow.empty())
            walk->launcherBelow = member;
        return true;
    }
    if (member != launcherName)
        return true;
    const char *why = nullptr, *advice = nullptr;
    if (S_ISLNK(info.st_mode)) {
        why = "is a symbolic link, which the installer does not start";
        advice = "put the launcher program itself there";
    } else if (!S_ISREG(info.st_mode)) {
        why = "is not a regular file";
        advice = "put the launcher program, an executable file, there";
    } else if (!(info.st_mode & S_IXUSR)) {
        why = "is not executable";
        advice = "chmod +x it";
    } else if (info.st_mode & S_IWOTH) {
        why = "is writable by all users, so root would not run it";
        advice = "chmod o-w it; --keep-world-writable does not cover the launcher";
    }
    if (why) {
        walk->fault = std::string("the product's \"") + launcherName + "\" " + why + ": " +
                      walk->product + "/" + member + " (" + advice + ")";
        return false;
    }
    walk->launcherFound = true;
    return true;
}

bool Archive(Walk *walk, const std::string &member, const struct stat &info,
             const std::string &target, int data)
{
    /* A header, and one more with the text for a name or target over 100 bytes. */
    walk->bytes += tarBlock;
    for (size_t length : {member.size(), target.size()})
        walk->bytes += length >= 100 ? tarBlock + RoundUpToBlocks(length + 1) : 0;
    if (S_ISREG(info.st_mode))
        walk->bytes += RoundUpToBlocks(static_cast<unsigned long long>(info.st_size));
    return !walk->writer ||
           walk->writer->Add(member, info, walk->clamp, target, data, &walk->fault);
}

/* One entry of a directory, checked on the object opened, then archived. */
bool VisitEntry(Walk *walk, int directory, const std::string &name, const std::string &member)
{
    Descriptor entry(openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (entry.Get() < 0 || fstat(entry.Get(), &info) != 0) {
        walk->fault = SystemError("cannot examine", member);
        return false;
    }
    if (!NoteLauncher(walk, member, info))
        return false;
    MemberRules &rules = walk->rules;
    std::string *fault = &walk->fault;
    if (S_ISLNK(info.st_mode)) {
        std::string target(PATH_MAX, '\0');
        ssize_t length = readlinkat(entry.Get(), "", target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size()) {
            *fault = SystemError("cannot read the symbolic link", member);
            return false;
        }
        target.resize(size_t(length));
        return rules.Add(member, MEMBER_LINK, target, 0, fault) &&
               Archive(walk, member, info, target, -1);
    }
    if (S_ISDIR(info.st_mode)) {
        Descriptor opened(OpenSame(directory, name, info, O_DIRECTORY, member, fault));
        return opened.Get() >= 0 &&
               rules.Add(member, MEMBER_DIRECTORY, "", info.st_mode, fault) &&
               Archive(walk, member + "/", info, "", -1) &&
               WalkDirectory(walk, opened.Get(), member + "/");
    }
    if (!S_ISREG(info.st_mode)) {
        *fault = "only regular files, directories and symbolic links are packaged: " + member;
        return false;
    }
    /* GNU tar's format holds sizes below 8 GiB in octal; larger ones would
     * need the base-256 form, which the check refuses. */
    if (info.st_size >= largestFile) {
        *fault = "file of 8 GiB or more, larger than the payload's format holds: " + member;
        return false;
    }
    if (!rules.Add(member, MEMBER_FILE, "", info.st_mode, fault))
        return false;
    if (!walk->writer)
        return Archive(walk, member, info, "", -1);
    Descriptor opened(OpenSame(directory, name, info, 0, member, fault));
    return opened.Get() >= 0 && Archive(walk, member, info, "", opened.Get());
}

bool WalkDirectory(Walk *walk, int directory, const std::string &prefix)
{
    std::vector<std::string> names;
    if (!ListDirectory(directory, prefix.empty() ? "." : prefix, &names, &walk->fault))
        return false;
    for (const std::string &name : names) {
        if (!VisitEntry(walk, directory, name, prefix + name))
            return false;
    }
    return true;
}

} // namespace

bool WalkProduct(const std::string &product, const MemberPolicy &policy, long long clamp,
                 PayloadWriter *writer, unsigned long long *bytes, std::string *fault)
{
    /* A product named through a link is resolved here, once. */
    Descriptor root(open(product.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (root.Get() < 0) {
        ProductDirectoryReadable(product, fault);
        return false;
    }
    Walk walk(policy, clamp);
    walk.writer = writer;
    walk.product = product;
    bool walked = WalkDirectory(&walk, root.Get(), "") && walk.rules.Finish(&walk.fault);
    if (!walk.launcherFound && walked) {
        *fault = walk.launcherBelow.empty()
                     ? "the product has no launcher \"vontar\" at its root: " + product +
                           " (put there the executable program the installer starts)"
                     : "the product's \"vontar\" is in a subdirectory only: " +
                           product + "/" + walk.launcherBelow +
                           " (move it to the root of the product)";
        return false;
    }
    *fault = walk.fault;
    *bytes = walk.bytes;
    return walked;
}

bool ProductDirectoryReadable(const std::string &product, std::string *fault)
{
    static const char advice[] = " (name the directory that holds \"vontar\" and the files "
                                 "to install)";
    struct stat info;
    if (stat(product.c_str(), &info) != 0 && errno == ENOENT) {
        *fault = "the product directory does not exist: " + product + advice;
        return false;
    }
    Descriptor root(open(product.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (root.Get() >= 0)
        return true;
    if (errno == ENOTDIR)
        *fault = "the product is not a directory: " + product + advice;
    else
        *fault = SystemError("cannot read the product directory", product) +
                 " (let the user who runs mkpackage read it)";
    return false;
}
