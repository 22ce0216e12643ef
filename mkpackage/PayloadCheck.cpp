/* PayloadCheck.cpp: locates a package's payload and reads it, holding its
 * members, as GNU tar will create them, to the rules the installer relies
 * on. */
#include "PayloadCheck.h"

#include "Descriptor.h"
#include "ErrorOutput.h"
#include "InstallerImage.h"
#include "MemberRules.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <unordered_map>

/* The package opened without blocking and known as a regular file that
 * begins with an installer image: the descriptor, or -1 with *fault. */
static int OpenPackage(const std::string &path, off_t *imageEnd, std::string *fault)
{
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0) {
        *fault = errno == ENOENT ? "the package does not exist: " + path +
                                       " (name the file mkpackage made)"
                                 : SystemError("the package cannot be read:", path);
        return -1;
    }
    ImageFault imageFault = S_ISREG(info.st_mode) ? ReadInstallerImage(fd.Get(), info.st_size,
                                                                       imageEnd)
                                                  : IMAGE_NOT_ELF;
    if (imageFault == IMAGE_UNREADABLE) {
        *fault = SystemError("the package cannot be read:", path);
        return -1;
    }
    if (imageFault != IMAGE_OK) {
        *fault = "not a package: " + path + " does not begin with the Vontaro 7 installer "
                 "image (name a file that mkpackage made)";
        return -1;
    }
    return fd.Release();
}

FILE *OpenPayload(const std::string &path, PayloadLocation *location, std::string *fault)
{
    off_t imageEnd = 0;
    Descriptor fd(OpenPackage(path, &imageEnd, fault));
    if (fd.Get() < 0)
        return nullptr;
    PackageFault packageFault = PACKAGE_OK;
    PackageStream package(LocatePayloadInFile(fd.Get(), location, &packageFault));
    if (!package.Get()) {
        /* The reader's sentences are laid out for the installer's dialog. */
        std::string text = PackageFaultText(packageFault);
        std::replace(text.begin(), text.end(), '\n', ' ');
        *fault = path + ": " + text;
        return nullptr;
    }
    char signature[4] = {};
    if (std::fread(signature, 1, 4, package.Get()) != 4 ||
        std::memcmp(signature, "BZh", 3) != 0 || signature[3] < '1' || signature[3] > '9') {
        *fault = path + ": the payload is not a bzip2 stream";
        return nullptr;
    }
    if (location->offset != imageEnd) {
        *fault = path + ": The package file is damaged: its payload does not begin where its "
                        "installer image ends.";
        return nullptr;
    }
    return package.Release();
}

namespace {

/* What the installer relies on in a payload: members it can unpack inside
 * the destination, owned by root when root unpacks them, and the launcher
 * at the root, not replaced later. */
class PayloadRules {
public:
    explicit PayloadRules(const MemberPolicy &policy) : rules_("the destination", policy)
    {
    }
    bool Visit(const PayloadMember &member, std::string *fault);
    bool Finish(std::string *fault);
    /* Whether the second look is needed: there are links. */
    bool NeedsSecondLook() const { return rules_.HasLinks() || !hardLinked_.empty(); }
    bool LookAgain(const PayloadMember &member, std::string *fault);

private:
    bool Owned(const PayloadMember &member, const std::string &normal, std::string *fault) const;
    bool Launcher(const PayloadMember &member, const std::string &normal, std::string *fault);

    MemberRules rules_;
    /* The names hard links point to, and in the second look whether a file
     * of that name came so far. */
    std::unordered_map<std::string, bool> hardLinked_;
    bool launcherFound_ = false;
};

bool IsRootName(const std::string &name)
{
    return name == "root" || name.empty();
}

/* "1000", or "0 nobody" for a number with a name. */
std::string IdText(long long id, const std::string &name)
{
    return std::to_string(id) + (name.empty() ? "" : " " + name);
}

} // namespace

/* Root unpacks with the owners the archive names, by name where the name
 * is known on the machine; the destination itself is the "." member. */
bool PayloadRules::Owned(const PayloadMember &member, const std::string &normal,
                         std::string *fault) const
{
    if (member.uid != 0 || member.gid != 0 || !IsRootName(member.owner) ||
        !IsRootName(member.group)) {
        *fault = "the payload holds a member owned by another user or group than root (user " +
                 IdText(member.uid, member.owner) + ", group " + IdText(member.gid, member.group) +
                 "): " + member.name;
        return false;
    }
    if (normal.empty() && (member.mode & (S_IWGRP | S_IWOTH))) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04llo", member.mode & 07777);
        *fault = std::string("the payload holds a member that lets others write to the "
                             "destination itself (mode ") + mode + "): " + member.name;
        return false;
    }
    return true;
}

bool PayloadRules::Launcher(const PayloadMember &member, const std::string &normal,
                            std::string *fault)
{
    if (normal != launcherName)
        return true;
    if (launcherFound_) {
        *fault = "the payload's \"vontar\" is replaced by a later member: " + member.name;
        return false;
    }
    if (member.type != '0' || !(member.mode & S_IXUSR)) {
        *fault = "the payload's \"vontar\" is not an executable file";
        return false;
    }
    if (member.mode & S_IWOTH) {
        *fault = "the payload's \"vontar\" is writable by all users, so root would not run "
                 "it (--keep-world-writable does not cover the launcher): " + member.name;
        return false;
    }
    launcherFound_ = true;
    return true;
}

bool PayloadRules::Visit(const PayloadMember &member, std::string *fault)
{
    std::string normal = NormalName(member.name);
    MemberKind kind = member.type == '5' ? MEMBER_DIRECTORY : member.type == '2' ? MEMBER_LINK
                                                                                 : MEMBER_FILE;
    if (!std::strchr("0125", member.type)) {
        *fault = "the payload holds a member that is not a file, directory or symbolic "
                 "link: " + member.name;
        return false;
    }
    /* The launcher first: what is wrong with it no option can keep. */
    if (!Launcher(member, normal, fault))
        return false;
    if (!rules_.Add(member.name, kind, member.linkTarget, member.mode, fault)) {
        *fault = "the payload holds a " + *fault;
        return false;
    }
    if (!Owned(member, normal, fault))
        return false;
    if (member.type == '1') {
        std::string target = NormalName(member.linkTarget);
        if (!hardLinked_.count(target) && !rules_.Keep(target.size() + 64, fault)) {
            *fault = "the payload holds " + *fault;
            return false;
        }
        hardLinked_.emplace(target, false);
    }
    return true;
}

/* What needs every link known: members written through a link, and hard
 * links to something else than an earlier file. */
bool PayloadRules::LookAgain(const PayloadMember &member, std::string *fault)
{
    std::string normal = NormalName(member.name);
    if (!rules_.NotThroughLink(normal, fault)) {
        *fault = "the payload holds a " + *fault;
        return false;
    }
    if (member.type == '1') {
        auto target = hardLinked_.find(NormalName(member.linkTarget));
        if (target == hardLinked_.end() || !target->second) {
            *fault = "the payload holds a hard link to something else than an earlier file: " +
                     member.name + " => " + member.linkTarget;
            return false;
        }
    }
    auto named = hardLinked_.find(normal);
    if (named != hardLinked_.end())
        named->second = member.type == '0';
    return true;
}

bool PayloadRules::Finish(std::string *fault)
{
    if (!rules_.Finish(fault)) {
        *fault = "the payload holds a " + *fault;
        return false;
    }
    if (!launcherFound_) {
        *fault = "the payload holds no file \"vontar\" at its root";
        return false;
    }
    return true;
}

FILE *OpenVerifiedPayload(const std::string &path, const MemberPolicy &policy,
                          PayloadFigures *figures, std::string *fault)
{
    PackageStream package(OpenPayload(path, &figures->location, fault));
    if (!package.Get())
        return nullptr;
    PayloadRules rules(policy);
    MemberVisitor visit = [&rules](const PayloadMember &member, std::string *why) {
        return rules.Visit(member, why);
    };
    if (!ReadPayload(package.Get(), figures, visit, fault) || !rules.Finish(fault)) {
        *fault = path + ": " + *fault;
        return nullptr;
    }
    /* Links make a second reading, which keeps no name beyond the links':
     * memory stays bounded whatever the member count. */
    if (rules.NeedsSecondLook()) {
        PayloadFigures again;
        again.location = figures->location;
        MemberVisitor look = [&rules](const PayloadMember &member, std::string *why) {
            return rules.LookAgain(member, why);
        };
        if (!ReadPayload(package.Get(), &again, look, fault)) {
            *fault = path + ": " + *fault;
            return nullptr;
        }
    }
    return package.Release();
}
