/* MemberRules.cpp: names and symbolic links that keep an unpacked product
 * inside its destination. */
#include "MemberRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <deque>

namespace {

/* More links than this on one resolution is a loop, as the kernel counts. */
enum { maximumLinkHops = 40 };

/* The path's components, without empty ones and ".". */
std::vector<std::string> Components(const std::string &path)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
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

bool MemberRules::Add(const std::string &name, MemberKind kind, const std::string &target,
                      unsigned long long mode, std::string *fault)
{
    if (name.empty() || name[0] == '/') {
        *fault = "member with an absolute name: " + name;
        return false;
    }
    std::vector<std::string> parts = Components(name);
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        *fault = std::string("member outside ") + place_ + ": " + name;
        return false;
    }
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
    if (everybodyWrites && !policy_.keepWorldWritable) {
        *fault = "member that every user may write (chmod o-w it, or --keep-world-writable "
                 "keeps such bits): " + name;
        return false;
    }
    std::string normal = Joined(parts, parts.size());
    names_.push_back(normal);
    if (kind != MEMBER_LINK)
        return true;
    if (target.empty() || target[0] == '/') {
        *fault = "symbolic link with an absolute target: " + name + " -> " + target;
        return false;
    }
    links_[normal] = target;
    return true;
}

bool MemberRules::Finish(std::string *fault) const
{
    std::vector<std::string> sorted = names_;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); i++) {
        const std::string &name = sorted[i];
        if (i > 0 && sorted[i - 1] == name && links_.count(name)) {
            *fault = "member written through the symbolic link " + name + ": " + name;
            return false;
        }
        for (std::string::size_type slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            std::string above = name.substr(0, slash);
            if (links_.count(above)) {
                *fault = "member written through the symbolic link " + above + ": " + name;
                return false;
            }
        }
    }
    for (const auto &link : links_) {
        if (!Resolves(link.first, fault))
            return false;
    }
    return true;
}

/* Walks the link's target from the link's directory as the kernel would,
 * replacing each component that is itself a link by that link's target, and
 * fails where ".." would climb above the root. */
bool MemberRules::Resolves(const std::string &link, std::string *fault) const
{
    std::vector<std::string> at = Components(link);
    at.pop_back();
    std::vector<std::string> first = Components(links_.at(link));
    std::deque<std::string> ahead(first.begin(), first.end());
    int hops = 0;
    while (!ahead.empty()) {
        std::string part = ahead.front();
        ahead.pop_front();
        if (part == "..") {
            if (at.empty()) {
                *fault = std::string("symbolic link leading outside ") + place_ + ": " + link +
                         " -> " + links_.at(link);
                return false;
            }
            at.pop_back();
            continue;
        }
        at.push_back(part);
        auto found = links_.find(Joined(at, at.size()));
        if (found == links_.end())
            continue;
        if (++hops > maximumLinkHops) {
            *fault = "symbolic links in a loop: " + link + " -> " + links_.at(link);
            return false;
        }
        at.pop_back();
        std::vector<std::string> more = Components(found->second);
        ahead.insert(ahead.begin(), more.begin(), more.end());
    }
    return true;
}
