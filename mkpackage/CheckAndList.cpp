/* CheckAndList.cpp: --check prints a verified package's figures, --list its
 * members; both read the payload without running the package. */
#include "ChildPrograms.h"
#include "Descriptor.h"
#include "ErrorOutput.h"
#include "PayloadCheck.h"
#include "PayloadFeed.h"
#include "Subcommands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int CheckPackage(const std::string &path)
{
    PayloadFigures figures;
    std::string fault;
    PackageStream package(OpenVerifiedPayload(path, &figures, &fault));
    if (!package.Get())
        return Fail(fault);

    /* tar's own reading of the archive has the last word. */
    static const char *const listArguments[] = {"tar", "--list", "--file=-", nullptr};
    const char *const *const list[] = {bunzip2Command, listArguments};
    const PayloadLocation &location = figures.location;
    Descriptor nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
    ChildPipeline listing;
    ChildMessages messages;
    if (!messages.Start(&listing, list, 2, PIPE_TO_CALLER, nowhere.Get()))
        return Fail(StartError(listing));
    FeedPayload(package.Get(), location, &listing, [](const char *, size_t) {});
    if (!EndPipeline(&listing))
        return Fail(path + ": tar cannot list the payload's archive" + messages.FirstLine());

    std::printf("installer size:    %lld bytes\n"
                "payload offset:    %lld\n"
                "payload size:      %lld bytes\n"
                "uncompressed size: %llu bytes\n"
                "members:           %lu\n",
                static_cast<long long>(location.offset), static_cast<long long>(location.offset),
                static_cast<long long>(location.size), figures.archiveSize, figures.members);
    return 0;
}

/* "drwxr-xr-x" as ls and tar write it. */
static std::string ModeText(char type, unsigned long long mode)
{
    static const char typeLetters[] = "-hlcbdp";
    std::string text(1, type >= '0' && type <= '6' ? typeLetters[type - '0']
                        : type == '\0' || type == '7' ? '-'
                                                      : '?');
    static const char rwx[] = "rwx";
    for (int bit = 8; bit >= 0; bit--)
        text += (mode >> bit & 1) ? rwx[(8 - bit) % 3] : '-';
    if (mode & S_ISUID)
        text[3] = text[3] == 'x' ? 's' : 'S';
    if (mode & S_ISGID)
        text[6] = text[6] == 'x' ? 's' : 'S';
    if (mode & S_ISVTX)
        text[9] = text[9] == 'x' ? 't' : 'T';
    return text;
}

/* A name on one line: backslashes and control characters escaped as tar does. */
static std::string Printable(const std::string &name)
{
    static const char named[] = "\a\b\f\n\r\t\v\\";
    static const char letters[] = "abfnrtv\\";
    std::string text;
    for (char c : name) {
        const char *special = c ? std::strchr(named, c) : nullptr;
        if (special) {
            text += '\\';
            text += letters[special - named];
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            text += octal;
        } else {
            text += c;
        }
    }
    return text;
}

/* A member's line: its mode, size and name, and where a link leads. */
static std::string MemberLine(const TarEntry &entry)
{
    std::string line = ModeText(entry.type, entry.mode) + " " + std::to_string(entry.size) +
                       " " + Printable(entry.name);
    if (entry.type == '2')
        line += " -> " + Printable(entry.linkTarget);
    else if (entry.type == '1')
        line += " link to " + Printable(entry.linkTarget);
    return line + '\n';
}

int ListPackage(const std::string &path)
{
    /* Lines are held back until the whole payload has proved sound. */
    std::string lines;
    TarScanner scanner([&lines](const TarEntry &entry, std::string *) {
        lines += MemberLine(entry);
        return true;
    });
    PayloadLocation location;
    std::string fault;
    PackageStream package(OpenPayload(path, &location, &fault));
    if (!package.Get() || !ScanPayload(path, package.Get(), location, &scanner, &fault))
        return Fail(fault);
    std::fputs(lines.c_str(), stdout);
    return 0;
}
