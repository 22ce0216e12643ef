/* mkpackage.cpp: mkpackage's command line. It makes a package file
 * (installer image, bzip2 payload of the product directory, trailer
 * "\n<size>\n"), and checks, lists and unpacks existing ones without running
 * them; this file reads the options, prints the usage, help and version, and
 * runs the subcommand they name. `mkpackage --help` tells the usage.
 *
 * The rest of mkpackage: MakePackage.cpp makes a package, walking the product
 * with ProductWalk.cpp, archiving it with PayloadWriter.cpp (libarchive) and
 * compressing it on PayloadThreads.cpp's number of threads with
 * SeriesWriter.cpp (libbz2, its memory kept by Bzip2Memory.cpp) into the
 * file of PendingOutput.cpp, behind the installer image that
 * InstallerImage.cpp knows (ImageMachine.cpp names the processor it is
 * for). CheckAndList.cpp
 * is --check and --list, ExtractPackage.cpp is --extract into the directory
 * of ExtractionTarget.cpp through the installer's own extraction, with the
 * messages of its programs kept by ChildPrograms.cpp. PayloadCheck.cpp finds
 * and verifies a payload, which PayloadReader.cpp reads (libarchive) from
 * SeriesReader.cpp's decompression (libbz2) with HeaderScan.cpp reading the
 * raw headers along. MemberRules.cpp judges
 * members on both sides. ErrorOutput.cpp writes the messages and the
 * progress line, with names shown by NameText.cpp; StopSignal.cpp handles
 * the stop signals. */
#include "ErrorOutput.h"
#include "InheritedSignals.h"
#include "InstallerImage.h"
#include "PayloadThreads.h"
#include "StopSignal.h"
#include "Subcommands.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

static const char helpText[] =
    "usage: mkpackage [KEEP...] [INSTALLER] PRODUCT_DIR OUTPUT\n"
    "       mkpackage [KEEP...] --check PACKAGE\n"
    "       mkpackage --list PACKAGE\n"
    "       mkpackage [KEEP...] --extract PACKAGE DIR\n"
    "       mkpackage --help | --version\n"
    "\n"
    "Makes the package file OUTPUT: the installer image INSTALLER, a bzip2-compressed\n"
    "tar archive of PRODUCT_DIR and a trailer with the archive's size; OUTPUT \"-\" is\n"
    "the standard output. PRODUCT_DIR must hold an executable file \"vontar\" at its\n"
    "root; symbolic links must be relative and stay inside it; set-user-ID and\n"
    "set-group-ID files, and files and directories every user may write, are refused.\n"
    "Without INSTALLER the installer image installed with mkpackage\n"
    "(" VONTARO_INSTALLED_IMAGE " from mkpackage's directory) is used.\n"
    "\n"
    "Options:\n"
    "  --check PACKAGE        verify PACKAGE and print its figures\n"
    "  --list PACKAGE         print each payload member: mode, size, name, link target\n"
    "  --extract PACKAGE DIR  unpack the payload into DIR without a window; DIR is\n"
    "                         created when missing and must otherwise be empty\n"
    "KEEP is one or both of:\n"
    "  --keep-set-id          package, check and unpack set-user-ID and\n"
    "                         set-group-ID files instead of refusing them\n"
    "  --keep-world-writable  package, check and unpack files and directories\n"
    "                         (not sticky) that every user may write, but never\n"
    "                         such a \"vontar\"\n"
    "  --threads N            compress the payload, or decompress it, on N threads\n"
    "                         (default: every core mkpackage may use)\n"
    "  --help                 print this help and exit\n"
    "  --version              print the version and exit\n"
    "\n"
    "Environment:\n"
    "  SOURCE_DATE_EPOCH      newest timestamp given to packaged files\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  a fault in the product, the package or the system, told in one line\n"
    "  2  wrong usage\n";
static const char versionText[] = "mkpackage (Vontaro 7 Installer) " VONTARO_VERSION "\n";

/* "--threads N" at the front of the arguments taken into threadsOption;
 * false with the usage fault when N is not a number of threads. */
static bool TakeThreadsOption(std::vector<std::string> *arguments, std::string *fault)
{
    const std::string count = arguments->size() > 1 ? (*arguments)[1] : "";
    unsigned long threads = 0;
    if (!count.empty() && count.size() <= 4 &&
        count.find_first_not_of("0123456789") == std::string::npos)
        threads = std::stoul(count);
    if (threads < 1 || threads > maximumThreads) {
        *fault = "--threads takes a number of threads from 1 to " +
                 std::to_string(maximumThreads);
        return false;
    }
    threadsOption = unsigned(threads);
    arguments->erase(arguments->begin(), arguments->begin() + 2);
    return true;
}

/* Reads the command line and runs the subcommand it names. */
static int RunCommand(std::vector<std::string> arguments)
{
    /* The options that keep what is refused otherwise, and --threads, come
     * first. */
    MemberPolicy policy;
    std::string keepOption, threadsFault;
    bool threadsGiven = false;
    while (!arguments.empty() && (arguments[0] == "--keep-set-id" ||
                                  arguments[0] == "--keep-world-writable" ||
                                  arguments[0] == "--threads")) {
        if (arguments[0] == "--threads") {
            if (!TakeThreadsOption(&arguments, &threadsFault))
                return FailUsage(threadsFault);
            threadsGiven = true;
            continue;
        }
        bool &keep = arguments[0] == "--keep-set-id" ? policy.keepSetId
                                                     : policy.keepWorldWritable;
        keep = true;
        keepOption = arguments[0];
        arguments.erase(arguments.begin());
    }
    if (arguments.empty())
        return FailUsage("no PRODUCT_DIR and OUTPUT given");
    const std::string &first = arguments[0];
    size_t operands = arguments.size() - 1;
    struct Option {
        const char *name;
        size_t operands;
        const char *operandNames;
    };
    static const Option options[] = {{"--help", 0, ""},         {"-h", 0, ""},
                                     {"--version", 0, ""},      {"--check", 1, "PACKAGE"},
                                     {"--list", 1, "PACKAGE"},  {"--extract", 2, "PACKAGE DIR"}};
    if (first.size() > 1 && first[0] == '-') {
        const Option *option = nullptr;
        for (const Option &candidate : options) {
            if (first == candidate.name)
                option = &candidate;
        }
        if (!option)
            return FailUsage("unknown option " + first);
        if (operands != option->operands)
            return FailUsage(first + (option->operands ? " takes " + std::string(option->operandNames)
                                                       : std::string(" takes no operands")));
        if (!keepOption.empty() && option->operands == 0)
            return FailUsage(keepOption + " goes with making, --check and --extract");
        if (threadsGiven && option->operands == 0)
            return FailUsage("--threads goes with making, --check, --list and --extract");
        if (first == "--help" || first == "-h")
            return std::fputs(helpText, stdout) < 0 ? 1 : 0;
        if (first == "--version")
            return std::fputs(versionText, stdout) < 0 ? 1 : 0;
        if (first == "--check")
            return CheckPackage(arguments[1], policy);
        if (first == "--list")
            return ListPackage(arguments[1]);
        return ExtractPackage(arguments[1], arguments[2], policy);
    }
    if (arguments.size() == 3)
        return MakePackage(arguments[0], arguments[1], arguments[2], policy);
    if (arguments.size() == 2)
        return MakePackage(DefaultInstaller(), arguments[0], arguments[1], policy);
    return FailUsage("expected [INSTALLER] PRODUCT_DIR OUTPUT");
}

int main(int argc, char **argv)
{
    /* The programs of --extract get the signals mkpackage was started with,
     * as the installer's do. */
    RecordInheritedSignals();
    /* A closed pipe on the standard output must show as a failed write. */
    signal(SIGPIPE, SIG_IGN);
    CatchStopSignals();
    int status = RunCommand(std::vector<std::string>(argv + 1, argv + argc));
    status = FinishOutput(status);
    EndByStopSignal();
    return status;
}
