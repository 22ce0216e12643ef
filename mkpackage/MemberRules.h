/* MemberRules.h: what a product directory or a payload may hold so that
 * unpacking it writes nothing outside the destination. mkpackage applies the
 * same rules to the files it packages and to the members of a payload it
 * checks or unpacks. */
#ifndef VONTARO_MEMBER_RULES_H
#define VONTARO_MEMBER_RULES_H

#include <cstddef>
#include <string>
#include <unordered_map>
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

/* The bytes of names the rules keep at most, links' names and targets and
 * the names hard links point to, with what holding them costs: beyond it a
 * payload or product is refused rather than held in memory without bound. */
inline constexpr size_t keptNameBytes = size_t(24) << 20;

class MemberRules {
public:
    /* place names the root in messages: "the product" or "the destination";
     * policy says what members may keep that is refused otherwise. */
    MemberRules(const char *place, const MemberPolicy &policy);

    /* Notes one member; names are relative to the root ("./" and a final
     * slash allowed), target is a link's target and mode its permission
     * bits. False, with *fault naming the member, for an absolute or ".."
     * name, a name the system cannot create, an absolute link, a
     * set-user-ID or set-group-ID file, a file or directory (not sticky)
     * every user may write, and a root that is not a directory. Only links
     * are kept, in a tree of their names' components. */
    bool Add(const std::string &name, MemberKind kind, const std::string &target,
             unsigned long long mode, std::string *fault);

    /* Once every member is noted: each link resolved once, as the kernel
     * would, following the other links on its way (each one's resolution
     * kept for the links that pass through it); false for a link that leads
     * outside the root, and for one whose resolution follows more than 40
     * links, or loops. */
    bool Finish(std::string *fault);

    /* Whether any link was noted: only then can a member be written
     * through one. */
    bool HasLinks() const { return !links_.empty(); }
    /* A second look at each member, in order, once Finish has passed: false
     * for a member that would be written through a link (below it, or a
     * second member of its name). A product on disk cannot hold one. */
    bool NotThroughLink(const std::string &normalName, std::string *fault);

    /* Counts bytes of names kept beside the rules against keptNameBytes. */
    bool Keep(size_t bytes, std::string *fault);

private:
    /* A place reached by resolving: a node of the tree, and how many
     * components below it lead into names no link lies in. */
    struct Position {
        unsigned node = 0;
        unsigned long long unknown = 0;
    };
    struct Node {
        unsigned parent = 0;
        long link = -1;  /* index in links_ when a link has this name */
    };
    struct Link {
        std::string name, target;
        enum { UNRESOLVED, RESOLVING, RESOLVED } state = UNRESOLVED;
        Position resolved;
        unsigned long long follows = 0;  /* links followed, this one included */
        unsigned long occurrences = 0;   /* members of its name in the second look */
    };

    long Child(unsigned node, const std::string &component) const;
    bool Resolve(size_t index, size_t outermost, int depth, std::string *fault);
    std::string LinkText(size_t index) const;

    const char *place_;
    MemberPolicy policy_;
    std::vector<Node> nodes_;                            /* nodes_[0] is the root */
    std::unordered_map<std::string, unsigned> children_; /* parent number + '/' + component */
    std::vector<Link> links_;
    size_t kept_ = 0;
};

#endif
