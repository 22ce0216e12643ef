/* InstallChecksTest.cpp: refusals of Finish seen from outside, the installer
 * running as nobody: the message in the error dialog, the destination page
 * still shown with the typed text, nothing created and no launcher started.
 * The cases are those that depend on how the real program was started
 * (through the search path, by a name that a file in the working directory
 * also has, from a file it may execute but not read, with
 * bunzip2 missing from its search path, from a damaged package) and on the
 * user's rights; tests/engine/InstallSequenceTest.cpp reads every message in
 * process. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"
#include "PackageReader.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

using e2e::InstallerRun;
using e2e::StartOptions;

class InstallChecksTest : public e2e::PackageSuite {};

static std::string Expand(std::string text, const std::string &area)
{
    for (size_t at = text.find("{area}"); at != std::string::npos; at = text.find("{area}"))
        text.replace(at, 6, area);
    return text;
}

/* How the package is started for a case. */
enum class Start {
    Normally,
    ThroughSearchPath,
    /* By a bare name from a working directory that holds another file of
     * that name: found on PATH, or named so by exec -a. */
    ByNameBesideNamesake,
    RenamedBesideNamesake,
    ExecuteOnly,
    /* Named by exec -a after a FIFO, which must not hold the window. */
    NamingAFifo,
    WithoutBunzip2,
    Damaged
};

/* {area}/open belongs to nobody; {area}/locked is root's, with {area}/locked/mine
 * belonging to nobody. */
struct CheckCase {
    const char *label;
    Start start;
    const char *typed;        /* {area} replaced */
    const char *message;      /* {area} and {package} replaced */
    const char *mustNotExist; /* {area} replaced; a path the refusal must not create */
};

TEST_F(InstallChecksTest, RefusedChecksShowTheErrorDialogKeepPage2AndCreateNothing)
{
    static const CheckCase cases[] = {
        {"empty destination", Start::Normally, "", "You must specify a destination directory.",
         "{area}/work/vontar"},
        {"writable destination in a parent nobody may write", Start::Normally,
         "{area}/locked/mine", "You do not have write permission for the destination directory.",
         "{area}/locked/mine/vontar"},
        {"tilde not expanded", Start::Normally, "~/Vontaro7",
         "Can not make directory ~/Vontaro7", "{area}/home/Vontaro7"},
        {"package started through the search path", Start::ThroughSearchPath,
         "{area}/open/Vontaro7",
         "unable to find location of executable vontaro7-setup to self-extract.  Please run \n"
         "vontaro7-setup with an absolute path (e.g. ./vontaro7-setup)\n",
         "{area}/open/Vontaro7"},
        {"package found on the search path, another file of its name in the working directory",
         Start::ByNameBesideNamesake, "{area}/open/Vontaro7",
         "unable to find location of executable vontaro7-setup to self-extract.  Please run \n"
         "vontaro7-setup with an absolute path (e.g. ./vontaro7-setup)\n",
         "{area}/open/Vontaro7"},
        {"package renamed by exec -a, another file of that name in the working directory",
         Start::RenamedBesideNamesake, "{area}/open/Vontaro7",
         "unable to find location of executable vontaro7-setup to self-extract.  Please run \n"
         "vontaro7-setup with an absolute path (e.g. ./vontaro7-setup)\n",
         "{area}/open/Vontaro7"},
        {"package that may be executed but not read", Start::ExecuteOnly, "{area}/open/Vontaro7",
         "unable to read {package}.  Please do chmod 0500 {package} and try again\n",
         "{area}/open/Vontaro7"},
        {"package named after a FIFO", Start::NamingAFifo, "{area}/open/Vontaro7",
         "unable to find location of executable {package} to self-extract.  Please run \n"
         "{package} with an absolute path (e.g. ./{package})\n",
         "{area}/open/Vontaro7"},
        {"bunzip2 missing from the search path", Start::WithoutBunzip2, "{area}/open/Vontaro7",
         "The program bunzip2 was not found on the search path (PATH).\n"
         "It is needed to unpack the installation; please install it and try again.",
         "{area}/open/Vontaro7"},
        {"package whose trailer gives no size", Start::Damaged, "{area}/open/Vontaro7", nullptr,
         "{area}/open/Vontaro7"},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir scratch("e2e-checks");
        std::string area = scratch.Path();
        e2e::MakeNobodyDirectory(area + "/open");
        e2e::MakeNobodyDirectory(area + "/work");
        fixtures::MakeDirectories(area + "/locked", 0755);
        e2e::MakeNobodyDirectory(area + "/locked/mine");

        StartOptions options;
        options.asNobody = true;
        options.workingDirectory = area + "/work";
        options.setEnv = {{"HOME", area + "/home"}};
        e2e::MakeNobodyDirectory(area + "/home");
        std::string packagePath = package_->path;
        switch (c.start) {
        case Start::Normally:
            break;
        case Start::ThroughSearchPath:
            /* What a shell does with a name found on PATH: argument 0 is the bare name. */
            options.argv = {"/bin/bash", "-c", "name=$0; exec -a \"$name\" \"$@\"",
                            "vontaro7-setup", package_->path};
            break;
        case Start::ByNameBesideNamesake:
        case Start::RenamedBesideNamesake:
            /* A package of its own, whose launcher would run if it were unpacked. */
            fixtures::WriteFile(area + "/work/vontaro7-setup", fixtures::ReadFile(package_->path),
                                0755);
            if (c.start == Start::ByNameBesideNamesake)
                options.argv = {"/bin/sh", "-c",
                                "PATH=\"$0:$PATH\"; export PATH; exec vontaro7-setup",
                                package_->dir.Path()};
            else
                options.argv = {"/bin/bash", "-c", "exec -a vontaro7-setup \"$0\"",
                                package_->path};
            break;
        case Start::ExecuteOnly:
            packagePath = area + "/execute-only-setup";
            options.argv = {packagePath};
            fixtures::WriteFile(packagePath, fixtures::ReadFile(package_->path), 0111);
            break;
        case Start::NamingAFifo:
            packagePath = area + "/open/fifo-setup";
            ASSERT_EQ(0, mkfifo(packagePath.c_str(), 0666));
            options.argv = {"/bin/bash", "-c", "exec -a \"$1\" \"$0\"", package_->path,
                            packagePath};
            break;
        case Start::WithoutBunzip2: {
            fixtures::MakeDirectories(area + "/tools", 0755);
            fixtures::RunResult tar = fixtures::Run({"sh", "-c", "command -v tar"});
            std::string tarPath = tar.out.substr(0, tar.out.find('\n'));
            ASSERT_EQ(0, symlink(tarPath.c_str(), (area + "/tools/tar").c_str()));
            options.setEnv.push_back({"PATH", area + "/tools"});
            break;
        }
        case Start::Damaged:
            options.argv = {area + "/damaged-setup"};
            fixtures::WritePackage(options.argv[0],
                                   fixtures::ReadFile(VONTARO_BUILD_DIR "/installer"), "abc",
                                   "\nno size\n");
            break;
        }

        InstallerRun run(*package_, options);
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        std::string typed = Expand(c.typed, area);
        ASSERT_TRUE(run.TypeDestination(typed));
        ASSERT_TRUE(run.Click("page2finish"));

        std::string message = c.message ? Expand(c.message, area) : PackageFaultText(PACKAGE_NO_SIZE);
        for (size_t at = message.find("{package}"); at != std::string::npos;
             at = message.find("{package}"))
            message.replace(at, 9, packagePath);
        EXPECT_TRUE(run.WaitForError(message));
        ASSERT_TRUE(run.DismissError());
        EXPECT_EQ(2, run.ShownPage());
        if (!typed.empty()) { /* an empty field has no selection to read */
            EXPECT_EQ(typed, run.Destination());
        }
        EXPECT_TRUE(run.Process().Running());
        std::string path = Expand(c.mustNotExist, area);
        EXPECT_FALSE(fixtures::PathExists(path)) << path;
        EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
    }
}
