/* MkpackageTest.cpp: the package producer and its check, run as the real
 * program on real product directories and on damaged package files. */
#include <gtest/gtest.h>

#include "PackageFixtures.h"
#include "PackageReader.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

using fixtures::RunResult;
using fixtures::TarMember;
using fixtures::TempDir;

namespace {

const char launcher[] = "#!/bin/sh\necho installed\n";

/* The value of a "name: value" line of mkpackage --check. */
long long CheckedFigure(const std::string &report, const std::string &name)
{
    std::string::size_type at = report.find(name + ":");
    if (at == std::string::npos)
        return -1;
    return std::stoll(report.substr(report.find_first_not_of(' ', at + name.size() + 1)));
}

/* Names in the payload of a package, as tar lists them. */
std::vector<std::string> PayloadNames(const std::string &package)
{
    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    FILE *stream = LocatePayload(package.c_str(), &location, &fault);
    if (!stream)
        return {};
    std::string payload(size_t(location.size), '\0');
    size_t got = fread(payload.data(), 1, payload.size(), stream);
    fclose(stream);
    fixtures::RunOptions options;
    options.input = payload.substr(0, got);
    std::string archive = fixtures::Run({"bunzip2", "-c"}, options).out;
    options.input = archive;
    std::istringstream listing(fixtures::Run({"tar", "--list", "--file=-"}, options).out);
    std::vector<std::string> names;
    for (std::string line; std::getline(listing, line);)
        names.push_back(line);
    return names;
}

/* Leftovers of a refused run: the output or its temporary file. */
std::vector<std::string> DirectoryEntries(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *directory = opendir(path.c_str())) {
        while (struct dirent *entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
    }
    return names;
}

TEST(Mkpackage, PackagesTheSampleProductAndChecksIt)
{
    TempDir dir("mkpkg");
    std::string image = fixtures::FakeImage(7000);
    fixtures::WriteFile(dir / "image", image, 0755);
    RunResult made = fixtures::MakePackage(dir / "image", fixtures::SampleProductPath(), dir / "pkg");
    ASSERT_EQ(0, made.status) << made.err;

    struct stat info;
    ASSERT_EQ(0, stat((dir / "pkg").c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 07777);
    std::string package = fixtures::ReadFile(dir / "pkg");
    EXPECT_EQ(image, package.substr(0, image.size()));

    RunResult checked = fixtures::Run({fixtures::MkpackagePath(), "--check", dir / "pkg"});
    ASSERT_EQ(0, checked.status) << checked.err;
    long long payloadSize = CheckedFigure(checked.out, "payload size");
    EXPECT_EQ((long long)image.size(), CheckedFigure(checked.out, "installer size"));
    EXPECT_EQ((long long)image.size(), CheckedFigure(checked.out, "payload offset"));
    EXPECT_EQ(fixtures::Trailer((unsigned long long)payloadSize),
              package.substr(image.size() + size_t(payloadSize)));
    EXPECT_EQ(0, CheckedFigure(checked.out, "uncompressed size") % 10240);
    EXPECT_EQ(7, CheckedFigure(checked.out, "members"));

    std::vector<std::string> names = PayloadNames(dir / "pkg");
    std::vector<std::string> expected = {"README", "bin/", "bin/vontaro-hello", "share/",
                                         "share/vontaro/", "share/vontaro/settings.txt", "vontar"};
    EXPECT_EQ(expected, names);
}

/* With SOURCE_DATE_EPOCH the same product gives the same bytes, also after
 * its files were touched; without the installer argument mkpackage packages
 * the installer built beside it. */
TEST(Mkpackage, SameProductGivesByteIdenticalPackages)
{
    TempDir dir("repro");
    std::string product = dir / "product";
    fixtures::WriteProduct(product, {{"vontar", launcher, 0755},
                                     {"lib/data.bin", fixtures::NoiseBytes(50000), 0644},
                                     {"README", "hello\n", 0644}});
    fixtures::RunOptions epoch;
    epoch.setEnv = {{"SOURCE_DATE_EPOCH", "1600000000"}};
    ASSERT_EQ(0, fixtures::Run({fixtures::MkpackagePath(), product, dir / "a"}, epoch).status);
    ASSERT_EQ(0, fixtures::Run({"touch", product + "/README", product + "/lib"}).status);
    ASSERT_EQ(0, fixtures::Run({fixtures::MkpackagePath(), product, dir / "b"}, epoch).status);
    std::string a = fixtures::ReadFile(dir / "a");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == fixtures::ReadFile(dir / "b"));

    std::string installer = fixtures::ReadFile(VONTARO_BUILD_DIR "/installer");
    ASSERT_FALSE(installer.empty());
    EXPECT_EQ(installer, a.substr(0, installer.size()));
}

/* GNU tar writes names over 100 bytes as extra members of their own; the
 * check reads them as the name of the member that follows. */
TEST(Mkpackage, CheckReadsLongMemberNames)
{
    TempDir dir("longname");
    std::string product = dir / "product";
    std::string deep = std::string(120, 'd') + "/" + std::string(90, 'e');
    fixtures::WriteProduct(product, {{"vontar", launcher, 0755}, {deep + "/file", "x\n", 0644}});
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    ASSERT_EQ(0, fixtures::MakePackage(dir / "image", product, dir / "pkg").status);

    RunResult checked = fixtures::Run({fixtures::MkpackagePath(), "--check", dir / "pkg"});
    EXPECT_EQ(0, checked.status) << checked.err;
    EXPECT_EQ(4, CheckedFigure(checked.out, "members"));
    std::vector<std::string> names = PayloadNames(dir / "pkg");
    ASSERT_EQ(4u, names.size());
    EXPECT_EQ(deep + "/file", names[2]);
}

/* ---- Products that are refused, leaving nothing behind ---- */

struct RefusedProduct {
    const char *name;
    std::vector<TarMember> files;
    bool asNobody;
    const char *complaint;
};

/* Test names show the case's name rather than its bytes. */
void PrintTo(const RefusedProduct &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedProductTest : public testing::TestWithParam<RefusedProduct> {};

TEST_P(RefusedProductTest, ExplainsAndLeavesNoOutput)
{
    const RefusedProduct &c = GetParam();
    TempDir dir("refuse");
    std::string product = dir / "product", out = dir / "out";
    fixtures::WriteProduct(product, c.files);
    mkdir(out.c_str(), 0777);
    chmod(out.c_str(), 0777);
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);

    fixtures::RunOptions options;
    options.asNobody = c.asNobody && geteuid() == 0;
    /* The product named with a slash at its end, as a shell completes it. */
    RunResult run = fixtures::Run(
        {fixtures::MkpackagePath(), dir / "image", product + "/", out + "/pkg"}, options);
    EXPECT_NE(0, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.complaint)) << run.err;
    EXPECT_EQ(std::vector<std::string>(), DirectoryEntries(out));
}

INSTANTIATE_TEST_SUITE_P(
    Products, RefusedProductTest,
    testing::Values(
        RefusedProduct{"NoLauncher", {{"README", "x\n", 0644}}, false, "no executable regular file"},
        RefusedProduct{"LauncherNotExecutable", {{"vontar", launcher, 0644}}, false,
                       "no executable regular file"},
        RefusedProduct{"LauncherIsADirectory", {{"vontar/inside", "x\n", 0644}}, false,
                       "no executable regular file"},
        RefusedProduct{"LinkOutOfTheProduct",
                       {{"vontar", launcher, 0755}, {"etc", "/etc", 0777, '2'}}, false,
                       "symbolic links are not packaged: etc"},
        RefusedProduct{"LinkWithinTheProduct",
                       {{"vontar", launcher, 0755}, {"doc/readme", "x\n", 0644},
                        {"doc/README", "readme", 0777, '2'}},
                       false, "symbolic links are not packaged: doc/README"},
        RefusedProduct{"LauncherIsALink",
                       {{"real-vontar", launcher, 0755}, {"vontar", "real-vontar", 0777, '2'}},
                       false, "no executable regular file"},
        RefusedProduct{"UnreadableFile",
                       {{"vontar", launcher, 0755}, {"secret/key", "x\n", 0000}}, true,
                       "cannot read secret/key"}),
    [](const testing::TestParamInfo<RefusedProduct> &info) { return std::string(info.param.name); });

/* ---- mkpackage --check on damaged and malformed packages ---- */

std::string Payload(const std::vector<TarMember> &members)
{
    return fixtures::Bzip2(fixtures::TarArchive(members));
}

struct DamagedPackage {
    const char *name;
    std::function<std::string()> bytes;  /* the whole package file */
    const char *complaint;
};

/* Test names show the case's name rather than its bytes. */
void PrintTo(const DamagedPackage &c, std::ostream *os)
{
    *os << c.name;
}

std::string Wrap(const std::string &payload)
{
    return fixtures::FakeImage() + payload + fixtures::Trailer(payload.size());
}

const std::vector<TarMember> soundMembers = {{"vontar", launcher, 0775}, {"README", "x\n", 0644}};

class CheckTest : public testing::TestWithParam<DamagedPackage> {};

TEST_P(CheckTest, RefusesWithAClearMessage)
{
    const DamagedPackage &c = GetParam();
    TempDir dir("check");
    fixtures::WriteFile(dir / "pkg", c.bytes(), 0755);
    RunResult run = fixtures::Run({fixtures::MkpackagePath(), "--check", dir / "pkg"});
    EXPECT_NE(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(c.complaint)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, CheckTest,
    testing::Values(
        DamagedPackage{"Truncated", [] { return Wrap(Payload(soundMembers)).substr(0, 3100); },
                       "damaged"},
        DamagedPackage{"BytesAfterTrailer", [] { return Wrap(Payload(soundMembers)) + "junk\n"; },
                       "does not give the size"},
        DamagedPackage{"SizeOneTooLarge",
                       [] {
                           std::string p = Payload(soundMembers);
                           return fixtures::FakeImage() + p + fixtures::Trailer(p.size() + 1);
                       },
                       "not a bzip2 stream"},
        DamagedPackage{"SizeOneTooSmall",
                       [] {
                           std::string p = Payload(soundMembers);
                           return fixtures::FakeImage() + p + fixtures::Trailer(p.size() - 1);
                       },
                       "not a bzip2 stream"},
        DamagedPackage{"StreamCutShort",
                       [] {
                           std::string p = Payload(soundMembers);
                           return Wrap(p.substr(0, p.size() - 20));
                       },
                       "not a sound bzip2 stream"},
        /* bunzip2 stops at the damaged first block while most is unsent. */
        DamagedPackage{"DamagedFirstBlock",
                       [] {
                           std::string p = Payload({{"vontar", launcher, 0775},
                                                    {"noise", fixtures::NoiseBytes(3 << 20), 0644}});
                           p[p.size() / 8] = char(p[p.size() / 8] ^ 0x55);
                           return Wrap(p);
                       },
                       "not a sound bzip2 stream"},
        DamagedPackage{"NotBzip2", [] { return Wrap(fixtures::NoiseBytes(5000)); },
                       "not a bzip2 stream"},
        DamagedPackage{"Bzip2OfNotTar",
                       [] { return Wrap(fixtures::Bzip2(std::string(20000, 'x'))); },
                       "not a tar archive"},
        DamagedPackage{"DotDotMember",
                       [] {
                           return Wrap(Payload({{"vontar", launcher, 0775},
                                                {"data/../../evil", "x", 0644}}));
                       },
                       "outside the destination: data/../../evil"},
        DamagedPackage{"AbsoluteMember",
                       [] { return Wrap(Payload({{"vontar", launcher, 0775}, {"/etc/evil", "x", 0644}})); },
                       "absolute name: /etc/evil"},
        DamagedPackage{"LinkMember",
                       [] { return Wrap(Payload({{"vontar", launcher, 0775}, {"etc", "/etc", 0777, '2'}})); },
                       "not a file or directory: etc"},
        DamagedPackage{"NoLauncher", [] { return Wrap(Payload({{"README", "x\n", 0644}})); },
                       "no file \"vontar\""},
        DamagedPackage{"LauncherNotExecutable",
                       [] { return Wrap(Payload({{"vontar", launcher, 0644}})); },
                       "\"vontar\" is not an executable file"}),
    [](const testing::TestParamInfo<DamagedPackage> &info) { return std::string(info.param.name); });

} // namespace
