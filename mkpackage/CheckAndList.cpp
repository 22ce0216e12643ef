/* CheckAndList.cpp: --check prints a verified package's figures, --list its
 * members; both read the payload without running anything. */
#include "ErrorOutput.h"
#include "ImageMachine.h"
#include "NameText.h"
#include "PayloadCheck.h"
#include "Subcommands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

int CheckPackage(const std::string &path, const MemberPolicy &policy)
{
    PayloadFigures figures;
    std::string fault;
    PackageStream package(OpenVerifiedPayload(path, policy, &figures, &fault));
    if (!package.Get())
        return Fail(fault);
    const PayloadLocation &location = figures.location;
    std::printf("installer size:    %lld bytes\n"
                "installer arch:    %s\n"
                "payload offset:    %lld\n"
                "payload size:      %lld bytes\n"
                "uncompressed size: %llu bytes\n"
                "members:           %lu\n",
                static_cast<long long>(location.offset),
                ImageMachineName(fileno(package.Get())).c_str(),
                static_cast<long long>(location.offset),
                static_cast<long long>(location.size), figures.archiveSize, figures.members);
    return 0;
}

/* "drwxr-xr-x" as ls and tar write it. */
static std::string ModeText(char type, unsigned long long mode)
{
    static const char typeLetters[] = "-hlcbdp";
    std::string text(1, type >= '0' && type <= '6' ? typeLetters[type - '0'] : '?');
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

/* A member's line: its mode, size and name, and where a link leads. */
static std::string MemberLine(const PayloadMember &member)
{
    std::string line = ModeText(member.type, member.mode) + " " + std::to_string(member.size) +
                       " " + Printable(member.name);
    if (member.type == '2')
        line += " -> " + Printable(member.linkTarget);
    else if (member.type == '1')
        line += " link to " + Printable(member.linkTarget);
    return line + '\n';
}

int ListPackage(const std::string &path)
{
    PayloadFigures figures;
    std::string fault;
    PackageStream package(OpenPayload(path, &figures.location, &fault));
    if (!package.Get())
        return Fail(fault);
    /* Lines are held back, in a file rather than in memory, until the whole
     * payload has proved sound. */
    PackageStream lines(std::tmpfile());
    if (!lines.Get())
        return Fail(SystemError("cannot create a temporary file for", "the listing"));
    MemberVisitor visit = [&lines](const PayloadMember &member, std::string *why) {
        if (std::fputs(MemberLine(member).c_str(), lines.Get()) >= 0)
            return true;
        *why = SystemError("cannot write", "the listing");
        return false;
    };
    if (!ReadPayload(package.Get(), &figures, visit, &fault))
        return Fail(path + ": " + fault);
    std::rewind(lines.Get());
    /* Unbuffered, so that nothing is left to write once a reader has closed
     * the pipe: one that has seen enough, as head has, ends the listing
     * quietly, as it ends tar's. Any other failed write stays on stdout for
     * FinishOutput to tell. */
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    char buffer[8192];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, lines.Get())) > 0;) {
        if (std::fwrite(buffer, 1, got, stdout) == got)
            continue;
        if (errno != EPIPE)
            break;
        std::clearerr(stdout);
        return 0;
    }
    return std::ferror(lines.Get()) ? Fail(SystemError("cannot read", "the listing")) : 0;
}
