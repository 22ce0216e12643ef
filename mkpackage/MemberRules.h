/* MemberRules.h: what a product directory or a payload may hold so that
 * unpacking it writes nothing outside the destination. mkpackage applies the
 * same rules to the files it packages and to the members of a payload it
 * checks or unpacks. */
#ifndef VONTARO_MEMBER_RULES_H
#define VONTARO_MEMBER_RULES_H

#include <map>
#include <string>
#include <vector>

/* The launcher a product and a payload must hold at their root, an
 * executable regular file that the installer starts once it has unpacked. */
inline constexpr char launcherName[] = "vontar";

/* What the options let a member keep that is refused otherwise. */
struct MemberPolicy {
    bool keepSetId = false;          /* --keep-set-id: set-user-ID and set-group-ID bits */
    bool keepWorldWritable = false;  /* --keep-world-writable: write for all users */
};

/* Kinds of member the rules accept. */
enum MemberKind { MEMBER_FILE, MEMBER_DIRECTORY, MEMBER_LINK };

/* A member's name as tar resolves it: its components joined by single
 * slashes, without "./", empty components and a final slash; "" for the root. */
std::string NormalName(const std::string &name);

class MemberRules {
public:
    /* place names the root in messages: "the product" or "the destination";
     * policy says what members may keep that is refused otherwise. */
    MemberRules(const char *place, const MemberPolicy &policy) : place_(place), policy_(policy) {}

    /* Notes one member; names are relative to the root ("./" and a final
     * slash allowed), target is a link's target and mode its permission
     * bits. False, with *fault naming the member, for an absolute or ".."
     * name, a name the system cannot create, an absolute link, a
     * set-user-ID or set-group-ID file, and a root that is not a directory. */
    bool Add(const std::string &name, MemberKind kind, const std::string &target,
             unsigned long long mode, std::string *fault);

    /* Faults that need every member: a link that resolves outside the root,
     * following the other links on its way, and a member that would be
     * written through a link (below it, or a second member of its name). */
    bool Finish(std::string *fault) const;

private:
    bool Resolves(const std::string &link, std::string *fault) const;

    const char *place_;
    MemberPolicy policy_;
    std::map<std::string, std::string> links_;  /* name -> target */
    std::vector<std::string> names_;            /* every member, as normalised */
};

#endif
