/* MemberRules.cpp: names and symbolic links that keep an unpacked product
 * inside its destination. */
#include "MemberRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

namespace {

/* More links than this on one resolution is a loop, as the kernel counts. */
enum { maximumLinkHops = 40 };

/* The path's components, without empty ones and ".". */
std::vector<std::string> Components(const std::string &path)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // The loop runs once more when start reaches the size, so the text after the last slash is
    // taken. For example, "./a//b/" gives {"a", "b"}, while ".." is kept for the callers to judge.
    while (start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

std::string Joined(const std::vector<std::string> &parts, size_t count)
{
    std::string path;
    // Only the first count parts are joined, by single slashes; a count of 0 gives "", the root's
    // name.
    for (size_t i = 0; i < count; i++)
        path += (i ? "/" : "") + parts[i];
    return path;
}

} // namespace

std::string NormalName(const std::string &name)
{
    std::vector<std::string> parts = Components(name);
    return Joined(parts, parts.size());
}

/* What one node of the link tree costs beside its component's bytes. */
static constexpr size_t nodeCost = 96;

// nodes_(1) makes node 0, the root: its own parent, with no link.
MemberRules::MemberRules(const char *place, const MemberPolicy &policy)
    : place_(place), policy_(policy), nodes_(1)
{
}

bool MemberRules::Keep(size_t bytes, std::string *fault)
{
    // kept_ only grows, so once the limit is passed every later call fails too; the message shows
    // the limit in MB, 24 for 24 << 20 bytes.
    kept_ += bytes;
    if (kept_ <= keptNameBytes)
        return true;
    *fault = std::string("more names of links than mkpackage holds to check them (over ") +
             std::to_string(keptNameBytes >> 20) + " MB) in " + place_ +
             "; split the product into several packages";
    return false;
}

long MemberRules::Child(unsigned node, const std::string &component) const
{
    // Keys are the parent's number, a slash and the component, e.g. "3/lib"; a component never
    // holds a slash, so two different pairs never give one key.
    auto found = children_.find(std::to_string(node) + '/' + component);
    return found == children_.end() ? -1 : long(found->second);
}

bool MemberRules::Add(const std::string &name, MemberKind kind, const std::string &target,
                      unsigned long long mode, std::string *fault)
{
    if (name.empty() || name[0] == '/') {
        *fault = "member with an absolute name: " + name;
        return false;
    }
    std::vector<std::string> parts = Components(name);
    // Any ".." component is refused, even in "a/../b", which would stay inside: names are judged
    // by their components alone.
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        *fault = std::string("member outside ") + place_ + ": " + name;
        return false;
    }
    // The whole name is held to PATH_MAX as given, "./" included, and each component to NAME_MAX.
    bool overlong = name.size() >= PATH_MAX;
    for (const std::string &part : parts)
        overlong = overlong || part.size() > NAME_MAX;
    if (overlong) {
        *fault = "member whose name is longer than the system allows: " + name;
        return false;
    }
    if (kind == MEMBER_FILE && (mode & (S_ISUID | S_ISGID)) && !policy_.keepSetId) {
        *fault = "set-user-ID or set-group-ID file (--keep-set-id keeps such bits): " + name;
        return false;
    }
    // No components: a name such as "." or "./", which only a directory may have.
    if (parts.empty()) {
        if (kind == MEMBER_DIRECTORY)
            return true; /* the root itself */
        *fault = std::string("member that would replace ") + place_ + " itself: " + name;
        return false;
    }
    /* Anyone could change such a member once root has installed it; a
     * sticky directory is the shared kind, where users keep to their own. */
    bool everybodyWrites = (mode & S_IWOTH) && (kind == MEMBER_FILE ||
                                                (kind == MEMBER_DIRECTORY && !(mode & S_ISVTX)));
    // Links are never judged by mode, and a sticky directory passes: 01777 is kept while 0777 is
    // refused.
    if (everybodyWrites && !policy_.keepWorldWritable) {
        *fault = "member that every user may write (chmod o-w it, or --keep-world-writable "
                 "keeps such bits): " + name;
        return false;
    }
    // Files and directories leave nothing behind; only links go into the tree.
    if (kind != MEMBER_LINK)
        return true;
    // An empty target is refused with the absolute ones.
    if (target.empty() || target[0] == '/') {
        *fault = "symbolic link with an absolute target: " + name + " -> " + target +
                 " (make the link relative, or copy its target in place of the link)";
        return false;
    }
    // Each component of the link's name becomes a node, created on first sight and charged
    // nodeCost plus its bytes; the directories above a link are nodes with no link.
    unsigned node = 0;
    for (const std::string &part : parts) {
        long child = Child(node, part);
        if (child < 0) {
            if (!Keep(nodeCost + part.size(), fault))
                return false;
            // A node's number is its index in nodes_, which the map then records under its key.
            child = long(nodes_.size());
            nodes_.push_back(Node{node, -1});
            children_.emplace(std::to_string(node) + '/' + part, unsigned(child));
        }
        node = unsigned(child);
    }
    // The name and target are charged again for a repeated name, though the record below is
    // reused.
    if (!Keep(sizeof(Link) + name.size() + target.size(), fault))
        return false;
    /* A second link of the same name is refused by the second look; the
     * last one is what tar leaves. */
    if (nodes_[node].link < 0) {
        nodes_[node].link = long(links_.size());
        links_.push_back(Link{});
    }
    Link &link = links_[size_t(nodes_[node].link)];
    link.name = Joined(parts, parts.size());
    link.target = target;
    return true;
}

std::string MemberRules::LinkText(size_t index) const
{
    return links_[index].name + " -> " + links_[index].target;
}

bool MemberRules::Finish(std::string *fault)
{
    // Every link starts as its own outermost at depth 0; one already resolved on the way through
    // another returns at once, so each is walked once.
    for (size_t index = 0; index < links_.size(); index++) {
        if (!Resolve(index, index, 0, fault))
            return false;
    }
    return true;
}

/* Walks the link's target from the link's directory as the kernel would:
 * ".." climbs, a component that is itself a link is replaced by where that
 * link leads, resolved first when it is not yet. Positions are taken on the
 * tree of links' names, and components in no link's name are only counted,
 * so the work is the target's length, whatever the links it passes. */
bool MemberRules::Resolve(size_t index, size_t outermost, int depth, std::string *fault)
{
    Link &link = links_[index];
    if (link.state == Link::RESOLVED)
        return true;
    // Still RESOLVING means the walk came back to a link whose resolution is under way: a loop.
    if (link.state == Link::RESOLVING) {
        *fault = "symbolic links in a loop: " + LinkText(index);
        return false;
    }
    if (depth > maximumLinkHops) {
        *fault = "symbolic link whose resolution follows more than " +
                 std::to_string(int(maximumLinkHops)) + " links, the system's limit: " +
                 LinkText(outermost);
        return false;
    }
    link.state = Link::RESOLVING;
    Position at;
    std::vector<std::string> parts = Components(link.name);
    // The walk starts in the link's own directory; Add made a node for each component of its name,
    // so Child finds every one.
    for (size_t i = 0; i + 1 < parts.size(); i++)
        at.node = unsigned(Child(at.node, parts[i]));
    unsigned long long follows = 1;
    std::string::size_type start = 0;
    const std::string target = link.target;
    while (start <= target.size()) {
        std::string::size_type slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        std::string part = target.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." first drops a component below the known tree; else, at the root, it would
            // leave the root. For a link "a/l" to "../../x", the first ".." climbs from a to the
            // root and the second fails.
            if (at.unknown > 0) {
                at.unknown--;
            } else if (at.node == 0) {
                *fault = std::string("symbolic link leading outside ") + place_ + ": " +
                         LinkText(index) +
                         " (copy its target into the product in place of the link)";
                return false;
            } else {
                at.node = nodes_[at.node].parent;
            }
            continue;
        }
        // Once below a name no link lies in, nothing further can be in the tree, so the rest is
        // only counted.
        long child = at.unknown > 0 ? -1 : Child(at.node, part);
        if (child < 0) {
            at.unknown++;
            continue;
        }
        at.node = unsigned(child);
        long inner = nodes_[at.node].link;
        if (inner < 0)
            continue;
        // The inner link is resolved first and its count added: passing one that followed 2 links
        // makes this one 3.
        if (!Resolve(size_t(inner), outermost, depth + 1, fault))
            return false;
        follows += links_[size_t(inner)].follows;
        if (follows > maximumLinkHops) {
            *fault = "symbolic link whose resolution follows more than " +
                     std::to_string(int(maximumLinkHops)) + " links, the system's limit: " +
                     LinkText(index);
            return false;
        }
        // The walk goes on from where the inner link leads, its unknown count included.
        at = links_[size_t(inner)].resolved;
    }
    Link &done = links_[index];
    done.resolved = at;
    done.follows = follows;
    done.state = Link::RESOLVED;
    return true;
}

bool MemberRules::NotThroughLink(const std::string &normalName, std::string *fault)
{
    // The root's name "" lies under no link.
    if (normalName.empty())
        return true;
    std::vector<std::string> parts = Components(normalName);
    unsigned node = 0;
    for (size_t i = 0; i < parts.size(); i++) {
        long child = Child(node, parts[i]);
        // A name that leaves the tree has no link on it or above it.
        if (child < 0)
            return true;
        node = unsigned(child);
        long link = nodes_[node].link;
        if (link < 0)
            continue;
        // A link's own name passes for the first member of that name in this look; a second member
        // there, or any name with a link above its last component, is written through a link.
        bool last = i + 1 == parts.size();
        if (last && ++links_[size_t(link)].occurrences == 1)
            return true;
        *fault = "member written through the symbolic link " + links_[size_t(link)].name +
                 ": " + normalName;
        return false;
    }
    return true;
}
