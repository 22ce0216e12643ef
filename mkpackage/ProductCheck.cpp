/* ProductCheck.cpp: walks a product directory before it is packaged, applying
 * the member rules to every entry and adding up what tar will write. */
#include "ProductCheck.h"

#include "ErrorOutput.h"
#include "MemberRules.h"
#include "TarScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

/* Set by CheckProduct for VisitProductEntry, which nftw calls without user data. */
static std::string productRoot;
// The message a visit leaves just before it returns nonzero to stop nftw; WalkProduct reports it,
// or a system error of its own when the walk failed without one.
static std::string productFault;
static MemberRules *productRules;
// A running estimate of what tar writes: two blocks for the archive's end, one header block per
// entry, and each file's data rounded up to whole blocks.
static unsigned long long productBytes;

static int VisitProductEntry(const char *path, const struct stat *info, int type, struct FTW *)
{
    std::string name = path;
    // Strips the root and the slash after it, so a root of "/p" and a path of "/p/bin/x" give
    // "bin/x"; the root itself is named ".".
    name = name.size() > productRoot.size() ? name.substr(productRoot.size() + 1) : ".";
    // Every entry costs a header block, counted before its type is checked.
    productBytes += tarBlock;
    switch (type) {
    case FTW_SL:
    case FTW_SLN: {
        // readlink does not add a terminating null, and a result that fills the whole buffer may
        // be cut short, so that case is refused.
        std::string target(PATH_MAX, '\0');
        ssize_t length = readlink(path, target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size()) {
            productFault = SystemError("cannot read the symbolic link", name);
            return 1;
        }
        target.resize(size_t(length));
        return productRules->Add(name, MEMBER_LINK, target, &productFault) ? 0 : 1;
    }
    case FTW_DNR:
        productFault = "the directory cannot be read: " + name;
        return 1;
    case FTW_NS:
        productFault = "cannot examine " + name;
        return 1;
    case FTW_D:
        return productRules->Add(name, MEMBER_DIRECTORY, "", &productFault) ? 0 : 1;
    default:
        break;
    }
    // Regular files reach this point through the default case; any other kind of object is refused
    // here.
    if (!S_ISREG(info->st_mode)) {
        productFault = "only regular files, directories and symbolic links are packaged: " + name;
        return 1;
    }
    // Opening the file without following a link shows that this user can read it; nothing is read,
    // and the descriptor is closed at once.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        productFault = SystemError("cannot read", name);
        return 1;
    }
    close(fd);
    productBytes += RoundUpToBlocks(static_cast<unsigned long long>(info->st_size));
    return productRules->Add(name, MEMBER_FILE, "", &productFault) ? 0 : 1;
}

/* Every entry of the product, with the member rules applied across them. */
static bool WalkProduct(const std::string &product, ProductSurvey *survey, std::string *fault)
{
    // The statics are set again for every walk, because nftw's callback takes no user data.
    MemberRules rules("the product");
    productRoot = product;
    productFault.clear();
    productRules = &rules;
    productBytes = 2 * tarBlock;
    // FTW_PHYS reports links as FTW_SL instead of following them; 16 is the most directories nftw
    // may hold open at once.
    if (nftw(product.c_str(), VisitProductEntry, 16, FTW_PHYS) != 0) {
        *fault = productFault.empty() ? SystemError("cannot walk", product) : productFault;
        return false;
    }
    survey->archiveBytes = productBytes;
    // archiveBytes is set even when Finish, which applies the rules across all entries, fails.
    return rules.Finish(fault);
}

/* The names at the product's root, sorted, so that tar is given the same
 * operands in the same order whatever order the directory lists them in. */
static bool ListTopLevel(const std::string &product, std::vector<std::string> *topLevel,
                         std::string *fault)
{
    DIR *directory = opendir(product.c_str());
    if (!directory) {
        *fault = SystemError("cannot read", product);
        return false;
    }
    while (struct dirent *entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            topLevel->push_back(entry->d_name);
    }
    closedir(directory);
    // std::string compares bytes, so the order does not depend on the locale.
    std::sort(topLevel->begin(), topLevel->end());
    return true;
}

bool CheckProduct(const std::string &product, ProductSurvey *survey, std::string *fault)
{
    struct stat info;
    if (stat(product.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *fault = "not a directory: " + product;
        return false;
    }
    std::string launcher = product + "/" + launcherName;
    // lstat does not follow a link, so the launcher must itself be a regular file with its owner's
    // execute bit set.
    if (lstat(launcher.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !(info.st_mode & S_IXUSR)) {
        *fault = "the product has no executable regular file \"vontar\" at its root: " + product;
        return false;
    }
    // The root is listed only after the walk has passed.
    return WalkProduct(product, survey, fault) && ListTopLevel(product, &survey->topLevel, fault);
}
