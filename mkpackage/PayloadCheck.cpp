/* PayloadCheck.cpp: locates a package's payload and reads it through bunzip2
 * and the tar reader, holding its members to the rules the installer relies
 * on. */
#include "PayloadCheck.h"

#include "ChildPrograms.h"
#include "MemberRules.h"
#include "PayloadFeed.h"

#include <sys/stat.h>

#include <cstring>

FILE *OpenPayload(const std::string &path, PayloadLocation *location, std::string *fault)
{
    PackageFault packageFault = PACKAGE_OK;
    PackageStream package(LocatePayload(path.c_str(), location, &packageFault));
    if (!package.Get()) {
        *fault = path + ": " + PackageFaultText(packageFault);
        return nullptr;
    }
    char signature[4] = {};
    if (std::fread(signature, 1, 4, package.Get()) != 4 ||
        std::memcmp(signature, "BZh", 3) != 0 || signature[3] < '1' || signature[3] > '9') {
        *fault = path + ": the payload is not a bzip2 stream";
        return nullptr;
    }
    return package.Release();
}

bool ScanPayload(const std::string &path, FILE *package, const PayloadLocation &location,
                 TarScanner *scanner, std::string *fault)
{
    const char *const *const decompress[] = {bunzip2Command};
    ChildPipeline pipeline;
    ChildMessages messages;
    if (!messages.Start(&pipeline, decompress, 1, PIPE_TO_CALLER, PIPE_TO_CALLER)) {
        *fault = StartError(pipeline);
        return false;
    }
    bool fed = FeedPayload(package, location, &pipeline,
                           [scanner](const char *bytes, size_t count) {
                               scanner->Take(bytes, count);
                           });
    bool decompressed = EndPipeline(&pipeline);
    if (!fed) {
        *fault = path + ": the payload cannot be read";
        return false;
    }
    if (!decompressed) {
        *fault = path + ": the payload is not a sound bzip2 stream" + messages.FirstLine();
        return false;
    }
    scanner->Finish();
    if (!scanner->Fault().empty()) {
        *fault = path + ": " + scanner->Fault();
        return false;
    }
    return true;
}

namespace {

/* What the installer relies on in a payload: members it can unpack inside
 * the destination, and the launcher at the root. */
class PayloadRules {
public:
    bool Visit(const TarEntry &entry, std::string *fault);
    bool Finish(std::string *fault) const;

private:
    MemberRules rules_{"the destination"};
    bool launcherFound_ = false;
};

} // namespace

bool PayloadRules::Visit(const TarEntry &entry, std::string *fault)
{
    MemberKind kind;
    if (entry.type == '0' || entry.type == '\0' || entry.type == '7')
        kind = MEMBER_FILE;
    else if (entry.type == '5')
        kind = MEMBER_DIRECTORY;
    else if (entry.type == '2')
        kind = MEMBER_LINK;
    else {
        *fault = "the payload holds a member that is not a file, directory or symbolic "
                 "link: " + entry.name;
        return false;
    }
    if (!rules_.Add(entry.name, kind, entry.linkTarget, fault)) {
        *fault = "the payload holds a " + *fault;
        return false;
    }
    if (entry.name == launcherName || entry.name == std::string("./") + launcherName) {
        if (kind != MEMBER_FILE || !(entry.mode & S_IXUSR)) {
            *fault = "the payload's \"vontar\" is not an executable file";
            return false;
        }
        launcherFound_ = true;
    }
    return true;
}

bool PayloadRules::Finish(std::string *fault) const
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

FILE *OpenVerifiedPayload(const std::string &path, PayloadFigures *figures, std::string *fault)
{
    PayloadLocation *location = &figures->location;
    PackageStream package(OpenPayload(path, location, fault));
    if (!package.Get())
        return nullptr;
    PayloadRules rules;
    TarScanner scanner([&rules](const TarEntry &entry, std::string *why) {
        return rules.Visit(entry, why);
    });
    if (!ScanPayload(path, package.Get(), *location, &scanner, fault))
        return nullptr;
    if (!rules.Finish(fault)) {
        *fault = path + ": " + *fault;
        return nullptr;
    }
    figures->archiveSize = scanner.Total();
    figures->members = scanner.Members();
    return package.Release();
}
