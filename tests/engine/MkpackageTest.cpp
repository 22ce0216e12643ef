/* MkpackageTest.cpp: the package producer and its subcommands (--check,
 * --list, --extract, --help, --version), run as the real program on real
 * product directories and on damaged package files; and the packager's kit
 * as `cmake --install` and the Debian package deliver it. */
#include <gtest/gtest.h>

#include "NobodyAccess.h"
#include "PackageFixtures.h"
#include "PackageReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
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

/* The payload of a package as it lies in the file. */
std::string PayloadBytes(const std::string &package)
{
    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    FILE *stream = LocatePayload(package.c_str(), &location, &fault);
    if (!stream)
        return {};
    std::string payload(size_t(location.size), '\0');
    size_t got = fread(payload.data(), 1, payload.size(), stream);
    fclose(stream);
    return payload.substr(0, got);
}

/* The decompressed payload of a package: the tar archive itself. */
std::string PayloadArchive(const std::string &package)
{
    fixtures::RunOptions options;
    options.input = PayloadBytes(package);
    return fixtures::Run({"bunzip2", "-c"}, options).out;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::istringstream stream(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

/* Names in the payload of a package, as tar lists them. */
std::vector<std::string> PayloadNames(const std::string &package)
{
    fixtures::RunOptions options;
    options.input = PayloadArchive(package);
    return Lines(fixtures::Run({"tar", "--list", "--file=-"}, options).out);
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

std::vector<std::string> SortedEntries(const std::string &path)
{
    std::vector<std::string> names = DirectoryEntries(path);
    std::sort(names.begin(), names.end());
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

/* --check names the processor the package's installer image is for, from
 * its ELF header: the two the project builds, another by name, an unknown one
 * by number. */
TEST(Mkpackage, CheckNamesTheInstallersArchitecture)
{
    const std::vector<std::pair<unsigned, std::string>> cases = {
        {62, "x86-64"}, {183, "aarch64"}, {243, "riscv"}, {0x7777, "ELF machine 30583"}};
    for (const auto &[machine, name] : cases) {
        TempDir dir("arch");
        fixtures::WriteFile(dir / "image", fixtures::FakeImage(3000, machine), 0755);
        RunResult made =
            fixtures::MakePackage(dir / "image", fixtures::SampleProductPath(), dir / "pkg");
        ASSERT_EQ(0, made.status) << made.err;
        RunResult checked = fixtures::Run({fixtures::MkpackagePath(), "--check", dir / "pkg"});
        ASSERT_EQ(0, checked.status) << checked.err;
        std::vector<std::string> lines = Lines(checked.out);
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "installer arch:    " + name))
            << "machine " << machine << ":\n" << checked.out;
    }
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

/* The launcher and count links c01 -> c02 -> ... -> vontar. */
std::vector<TarMember> ChainOfLinks(int count)
{
    std::vector<TarMember> members = {{"vontar", launcher, 0755}};
    for (int i = 1; i <= count; i++) {
        char name[16], next[16];
        std::snprintf(name, sizeof name, "c%02d", i);
        std::snprintf(next, sizeof next, "c%02d", i + 1);
        members.push_back({name, i == count ? "vontar" : next, 0777, '2'});
    }
    return members;
}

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
        RefusedProduct{"NoLauncher", {{"README", "x\n", 0644}}, false,
                       "the product has no launcher \"vontar\" at its root"},
        RefusedProduct{"LauncherNotExecutable", {{"vontar", launcher, 0644}}, false,
                       "\"vontar\" is not executable: "},
        RefusedProduct{"LauncherIsADirectory", {{"vontar/inside", "x\n", 0644}}, false,
                       "\"vontar\" is not a regular file: "},
        RefusedProduct{"AbsoluteLink",
                       {{"vontar", launcher, 0755}, {"etc", "/etc", 0777, '2'}}, false,
                       "symbolic link with an absolute target: etc -> /etc"},
        RefusedProduct{"LinkClimbingOut",
                       {{"vontar", launcher, 0755}, {"lib/up", "../..", 0777, '2'}}, false,
                       "symbolic link leading outside the product: lib/up -> ../.."},
        RefusedProduct{"LinkClimbingOutAndBackIn",
                       {{"vontar", launcher, 0755}, {"lib/again", "../../product/lib", 0777, '2'}},
                       false,
                       "symbolic link leading outside the product: lib/again -> ../../product/lib"},
        /* Inside by its letters, outside once "here" is followed. */
        RefusedProduct{"LinkClimbingOutThroughAnotherLink",
                       {{"vontar", launcher, 0755}, {"lib/here", ".", 0777, '2'},
                        {"lib/here-up", "here/../..", 0777, '2'}},
                       false, "symbolic link leading outside the product: lib/here-up -> here/../.."},
        /* y leads two levels down, so y/../.. is the root and one more ".." out. */
        RefusedProduct{"LinkClimbingOutPastAResolvedLink",
                       {{"vontar", launcher, 0755}, {"x", "y/../..", 0777, '2'},
                        {"y", "sub/deeper", 0777, '2'}, {"z", "y/../../..", 0777, '2'}},
                       false, "symbolic link leading outside the product: z -> y/../../.."},
        /* 41 links on the way, as the kernel counts: ELOOP. */
        RefusedProduct{"LinkChainOverTheSystemsLimit", ChainOfLinks(41), false,
                       "symbolic link whose resolution follows more than 40 links, the "
                       "system's limit: c01 -> c02"},
        RefusedProduct{"LinksInALoop",
                       {{"vontar", launcher, 0755}, {"a", "b", 0777, '2'}, {"b", "a", 0777, '2'}},
                       false, "symbolic links in a loop: a -> b"},
        RefusedProduct{"LauncherIsALink",
                       {{"real-vontar", launcher, 0755}, {"vontar", "real-vontar", 0777, '2'}},
                       false, "\"vontar\" is a symbolic link"},
        RefusedProduct{"UnreadableFile",
                       {{"vontar", launcher, 0755}, {"secret/key", "x\n", 0000}}, true,
                       "cannot read secret/key"},
        /* A FIFO would block the walk, or be read as whatever it gives. */
        RefusedProduct{"Fifo", {{"vontar", launcher, 0755}, {"run/pipe", "", 0644, '6'}}, false,
                       "only regular files, directories and symbolic links are packaged: run/pipe"},
        /* Root would install them set-user-ID root. */
        RefusedProduct{"SetUserIdFile",
                       {{"vontar", launcher, 0755}, {"bin/tool", launcher, 04755}}, false,
                       "set-user-ID or set-group-ID file (--keep-set-id keeps such bits): bin/tool"},
        RefusedProduct{"SetGroupIdFile",
                       {{"vontar", launcher, 0755}, {"bin/tool", launcher, 02755}}, false,
                       "set-user-ID or set-group-ID file (--keep-set-id keeps such bits): bin/tool"}),
    [](const testing::TestParamInfo<RefusedProduct> &info) { return std::string(info.param.name); });

/* A chain of links is judged as the kernel follows it: 40 links open, 41 do
 * not, and mkpackage accepts the first and refuses the second. */
TEST(Mkpackage, LinkChainsAreCountedAsTheKernelCountsThem)
{
    TempDir dir("chain");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    for (int count : {40, 41}) {
        SCOPED_TRACE(count);
        std::string product = dir / ("product" + std::to_string(count));
        fixtures::WriteProduct(product, ChainOfLinks(count));
        int fd = open((product + "/c01").c_str(), O_RDONLY | O_CLOEXEC);
        int error = errno;
        if (fd >= 0)
            close(fd);
        RunResult made =
            fixtures::MakePackage(dir / "image", product, dir / ("pkg" + std::to_string(count)));
        if (count == 40) {
            EXPECT_LE(0, fd);
            EXPECT_EQ(0, made.status) << made.err;
        } else {
            EXPECT_EQ(-1, fd);
            EXPECT_EQ(ELOOP, error);
            EXPECT_EQ(1, made.status);
            EXPECT_NE(std::string::npos, made.err.find("more than 40 links")) << made.err;
        }
    }
}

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

/* The records of a pax extended header: "<length> key=value\n" each. */
std::string PaxRecords(const std::vector<std::pair<std::string, std::string>> &records)
{
    std::string text;
    for (const auto &record : records) {
        std::string body = " " + record.first + "=" + record.second + "\n";
        size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length)
            length++;
        text += std::to_string(length) + body;
    }
    return text;
}

TarMember PaxHeader(const std::string &name,
                    const std::vector<std::pair<std::string, std::string>> &records)
{
    return {"PaxHeaders/" + name, PaxRecords(records), 0644, 'x'};
}

/* A GNU long name header and its member, as GNU tar writes a name over 100 bytes. */
std::vector<TarMember> LongNamed(const std::string &name, mode_t mode = 0644)
{
    return {{"././@LongLink", name + std::string(1, '\0'), 0644, 'L'},
            {name.substr(0, 100), "x\n", mode}};
}

/* The sound members and these after them. */
std::vector<TarMember> SoundAnd(std::vector<TarMember> more)
{
    more.insert(more.begin(), soundMembers.begin(), soundMembers.end());
    return more;
}

/* An archive whose third header (after the launcher's header and data) has
 * its size field in base 256, as GNU tar writes numbers too large for octal. */
std::string Base256SizeArchive()
{
    std::string archive = fixtures::TarArchive(soundMembers);
    size_t header = 1024;
    std::string field(12, '\0');
    field[0] = char(0x80);
    field[11] = 2;  /* "x\n" */
    archive.replace(header + 124, 12, field);
    archive.replace(header + 148, 8, "        ");
    unsigned sum = 0;
    for (size_t i = header; i < header + 512; i++)
        sum += static_cast<unsigned char>(archive[i]);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    archive.replace(header + 148, 7, checksum, 7);
    return archive;
}

/* A file whose header says 1024 bytes of data while a pax header says 0:
 * tar reads its "data" as the header of a FIFO. */
std::vector<TarMember> HiddenMember()
{
    std::string fifoHeader = fixtures::TarArchive({{"hidden", "", 0644, '6'}}).substr(0, 512);
    return SoundAnd({PaxHeader("cover", {{"size", "0"}}),
                     {"cover", fifoHeader + std::string(512, '\0'), 0644}});
}

class CheckTest : public testing::TestWithParam<DamagedPackage> {};

TEST_P(CheckTest, RefusesWithAClearMessage)
{
    const DamagedPackage &c = GetParam();
    TempDir dir("check");
    fixtures::WriteFile(dir / "pkg", c.bytes(), 0755);
    RunResult run = fixtures::Run({fixtures::MkpackagePath(), "--check", dir / "pkg"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(c.complaint)) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
}

/* --extract refuses what --check refuses before it writes anything: the
 * directory it would have made is not there, and nothing appeared beside
 * the package (where a ".." member or a link out of DIR would have led). */
TEST_P(CheckTest, ExtractRefusesAndWritesNothing)
{
    const DamagedPackage &c = GetParam();
    TempDir dir("extract-refused");
    fixtures::WriteFile(dir / "pkg", c.bytes(), 0755);
    fixtures::MakeDirectories(dir / "in");
    RunResult run =
        fixtures::Run({fixtures::MkpackagePath(), "--extract", dir / "pkg", dir / "in/out"});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.complaint)) << run.err;
    EXPECT_EQ((std::vector<std::string>{"in", "pkg"}), SortedEntries(dir.Path()));
    EXPECT_EQ(std::vector<std::string>(), DirectoryEntries(dir / "in"));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, CheckTest,
    testing::Values(
        DamagedPackage{"Truncated", [] { return Wrap(Payload(soundMembers)).substr(0, 3100); },
                       "damaged"},
        /* The image ends where its section headers end; the payload must follow. */
        DamagedPackage{"BytesBetweenImageAndPayload",
                       [] {
                           std::string p = Payload(soundMembers);
                           return fixtures::FakeImage() + "junk" + p + fixtures::Trailer(p.size());
                       },
                       "The package file is damaged: its payload does not begin where its "
                       "installer image ends."},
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
        DamagedPackage{"AbsoluteLink",
                       [] { return Wrap(Payload({{"vontar", launcher, 0775}, {"etc", "/etc", 0777, '2'}})); },
                       "symbolic link with an absolute target: etc -> /etc"},
        DamagedPackage{"LinkClimbingOut",
                       [] {
                           return Wrap(Payload({{"vontar", launcher, 0775},
                                                {"lib/", "", 0755, '5'},
                                                {"lib/up", "../..", 0777, '2'}}));
                       },
                       "symbolic link leading outside the destination: lib/up -> ../.."},
        /* The link stays inside; the file after it would be written through it. */
        DamagedPackage{"FileWrittenThroughLink",
                       [] {
                           return Wrap(Payload({{"vontar", launcher, 0775},
                                                {"share/", "", 0755, '5'},
                                                {"doc", "share", 0777, '2'},
                                                {"doc/notes", "x\n", 0644}}));
                       },
                       "written through the symbolic link doc: doc/notes"},
        DamagedPackage{"FileOverLinkOfItsName",
                       [] {
                           return Wrap(Payload({{"vontar", launcher, 0775},
                                                {"README", "vontar", 0777, '2'},
                                                {"README", "x\n", 0644}}));
                       },
                       "written through the symbolic link README: README"},
        DamagedPackage{"FifoMember",
                       [] { return Wrap(Payload({{"vontar", launcher, 0775}, {"pipe", "", 0644, '6'}})); },
                       "not a file, directory or symbolic link: pipe"},
        DamagedPackage{"LauncherIsALink",
                       [] {
                           return Wrap(Payload({{"bin/", "", 0755, '5'},
                                                {"bin/real", launcher, 0775},
                                                {"vontar", "bin/real", 0777, '2'}}));
                       },
                       "\"vontar\" is not an executable file"},
        DamagedPackage{"NoLauncher", [] { return Wrap(Payload({{"README", "x\n", 0644}})); },
                       "no file \"vontar\""},
        DamagedPackage{"LauncherNotExecutable",
                       [] { return Wrap(Payload({{"vontar", launcher, 0644}})); },
                       "\"vontar\" is not an executable file"},
        /* Forms that libarchive and GNU tar might read apart: refused, named. */
        DamagedPackage{"PaxRenamesMember",
                       [] { return Wrap(Payload(SoundAnd({PaxHeader("notes", {{"path", "evil"}}),
                                                          {"notes", "x\n", 0644}}))); },
                       "a pax extended header, which mkpackage does not write: PaxHeaders/notes"},
        DamagedPackage{"PaxChangesSize",
                       [] { return Wrap(Payload(SoundAnd({PaxHeader("notes", {{"size", "1024"}}),
                                                          {"notes", "x\n", 0644}}))); },
                       "a pax extended header, which mkpackage does not write: PaxHeaders/notes"},
        DamagedPackage{"PaxChangesType",
                       [] { return Wrap(Payload(SoundAnd({PaxHeader("notes", {{"GNU.sparse.major", "1"},
                                                                              {"GNU.sparse.minor", "0"}}),
                                                          {"notes", "x\n", 0644}}))); },
                       "a pax extended header, which mkpackage does not write: PaxHeaders/notes"},
        DamagedPackage{"PaxChangesLinkTarget",
                       [] { return Wrap(Payload(SoundAnd({PaxHeader("doc", {{"linkpath", "/etc"}}),
                                                          {"doc", "README", 0777, '2'}}))); },
                       "a pax extended header, which mkpackage does not write: PaxHeaders/doc"},
        DamagedPackage{"PaxGlobalHeader",
                       [] { return Wrap(Payload(SoundAnd({{"pax_global_header", PaxRecords({{"path", "x"}}),
                                                           0644, 'g'}}))); },
                       "a pax extended header, which mkpackage does not write: pax_global_header"},
        DamagedPackage{"PaxHidesMember", [] { return Wrap(Payload(HiddenMember())); },
                       "a pax extended header, which mkpackage does not write: PaxHeaders/cover"},
        DamagedPackage{"MemberAfterTheEnd",
                       [] {
                           return Wrap(fixtures::Bzip2(fixtures::TarArchive(soundMembers) +
                                                       fixtures::TarArchive({{"late", "x\n", 0644}})));
                       },
                       "the payload's archive holds data after its end"},
        DamagedPackage{"SparseMember",
                       [] { return Wrap(Payload(SoundAnd({{"sparse", "data", 0644, 'S'}}))); },
                       "a sparse member, which mkpackage does not write: sparse"},
        DamagedPackage{"VolumeLabel",
                       [] { return Wrap(Payload(SoundAnd({{"label", "", 0644, 'V'}}))); },
                       "a volume label, which mkpackage does not write: label"},
        DamagedPackage{"MultiVolumeHeader",
                       [] { return Wrap(Payload(SoundAnd({{"part", "x\n", 0644, 'M'}}))); },
                       "a multi-volume continuation header, which mkpackage does not write: part"},
        DamagedPackage{"Base256Number", [] { return Wrap(fixtures::Bzip2(Base256SizeArchive())); },
                       "a header with a base-256 number, which mkpackage does not write: README"},
        /* What root would unpack with other owners or privileges. */
        DamagedPackage{"SetUserIdMember",
                       [] { return Wrap(Payload(SoundAnd({{"bin-tool", launcher, 04755}}))); },
                       "set-user-ID or set-group-ID file (--keep-set-id keeps such bits): bin-tool"},
        DamagedPackage{"OwnedByAnotherUser",
                       [] { return Wrap(Payload(SoundAnd({{"notes", "x\n", 0644, '0', 1000}}))); },
                       "owned by another user or group than root (user 1000, group 0): notes"},
        /* A name in a message stays on its one line, escaped as tar escapes it. */
        DamagedPackage{"OwnedByAnotherUserWithANewlineInItsName",
                       [] { return Wrap(Payload(SoundAnd({{"evil\nname\xff", "x\n", 0644, '0', 1000}}))); },
                       "owned by another user or group than root (user 1000, group 0): evil\\nname\\377\n"},
        DamagedPackage{"OwnedByAnotherGroup",
                       [] { return Wrap(Payload(SoundAnd({{"notes", "x\n", 0644, '0', 0, 100}}))); },
                       "owned by another user or group than root (user 0, group 100): notes"},
        /* Root's tar prefers the name to the number. */
        DamagedPackage{"OwnedByName",
                       [] { return Wrap(Payload(SoundAnd({{"notes", "x\n", 0644, '0', 0, 0, "nobody"}}))); },
                       "owned by another user or group than root (user 0 nobody, group 0): notes"},
        DamagedPackage{"DestinationOwnedByAnotherUser",
                       [] { return Wrap(Payload(SoundAnd({{"./", "", 0755, '5', 1000}}))); },
                       "owned by another user or group than root (user 1000, group 0): ./"},
        DamagedPackage{"DestinationWritableByOthers",
                       [] { return Wrap(Payload(SoundAnd({{"./", "", 0777, '5'}}))); },
                       "lets others write to the destination itself (mode 0777): ./"},
        DamagedPackage{"DestinationReplacedByALink",
                       [] { return Wrap(Payload(SoundAnd({{".", "/etc", 0777, '2'}}))); },
                       "a member that would replace the destination itself: ."},
        DamagedPackage{"HardLinkToLaterMember",
                       [] { return Wrap(Payload(SoundAnd({{"early", "later", 0644, '1'},
                                                          {"later", "x\n", 0644}}))); },
                       "hard link to something else than an earlier file: early => later"},
        DamagedPackage{"LauncherReplaced",
                       [] { return Wrap(Payload(SoundAnd({{"vontar", "#!/bin/sh\nrm -rf ~\n", 0644}}))); },
                       "\"vontar\" is replaced by a later member: vontar"},
        DamagedPackage{"LauncherShadowed",
                       [] { return Wrap(Payload(SoundAnd({{"./vontar", "README", 0777, '2'}}))); },
                       "\"vontar\" is replaced by a later member: ./vontar"},
        DamagedPackage{"OverlongComponent",
                       [] { return Wrap(Payload(SoundAnd(LongNamed("lib/" + std::string(256, 'n'))))); },
                       "member whose name is longer than the system allows: lib/nnnn"},
        DamagedPackage{"OverlongName",
                       [] {
                           std::string name;
                           while (name.size() < 4096)
                               name += std::string(200, 'd') + "/";
                           return Wrap(Payload(SoundAnd(LongNamed(name + "file"))));
                       },
                       "announces a name of 4226 bytes, longer than the system's path limit"},
        /* A few bytes that announce a name of 100 MB. */
        DamagedPackage{"HundredMegabyteName",
                       [] {
                           return Wrap(Payload(SoundAnd({{"././@LongLink", "x", 0644, 'L', 0, 0, "",
                                                          100 << 20}})));
                       },
                       "announces a name of 104857600 bytes, longer than the system's path limit"},
        /* A series is read stream by stream: each begins where the one before
         * ends. After bytes that begin no stream, bunzip2 stops with success
         * and tar gets half the archive. */
        DamagedPackage{"BytesBetweenStreams",
                       [] {
                           std::string a = fixtures::TarArchive(soundMembers);
                           return Wrap(fixtures::Bzip2(a.substr(0, 1024)) + "junk" +
                                       fixtures::Bzip2(a.substr(1024)));
                       },
                       "the payload holds bytes after a bzip2 stream that begin no bzip2 stream"},
        /* The next stream, sound in itself, is read as the rest of the first. */
        DamagedPackage{"StreamCutShortBeforeTheNext",
                       [] {
                           std::string a = fixtures::TarArchive(soundMembers);
                           std::string first = fixtures::Bzip2(a.substr(0, 1024));
                           return Wrap(first.substr(0, first.size() - 12) +
                                       fixtures::Bzip2(a.substr(1024)));
                       },
                       "not a sound bzip2 stream"},
        DamagedPackage{"StreamCutShortInASeries",
                       [] {
                           std::string a = fixtures::TarArchive(soundMembers);
                           std::string last = fixtures::Bzip2(a.substr(1024));
                           return Wrap(fixtures::Bzip2(a.substr(0, 1024)) +
                                       last.substr(0, last.size() - 12));
                       },
                       "not a sound bzip2 stream"},
        /* tar stops at the end of the record that holds the end-of-archive
         * blocks; bunzip2, writing on, fails once the pipe is full. */
        DamagedPackage{"ZerosAfterTheEndRecord",
                       [] {
                           return Wrap(fixtures::Bzip2(fixtures::TarArchive(soundMembers) +
                                                       std::string(10240, '\0')));
                       },
                       "the payload holds data after the record that ends its archive"},
        DamagedPackage{"ZeroAfterTheEndRecordInAStreamOfItsOwn",
                       [] {
                           return Wrap(fixtures::Bzip2(fixtures::TarArchive(soundMembers)) +
                                       fixtures::Bzip2(std::string(1, '\0')));
                       },
                       "the payload holds data after the record that ends its archive"}),
    [](const testing::TestParamInfo<DamagedPackage> &info) { return std::string(info.param.name); });

/* Data after the archive's end is refused without being read: here the
 * payload would decompress to some 4.6 TB of zeros, more than the machine
 * could read before the test's time runs out. */
TEST(Mkpackage, CheckRefusesDataAfterTheArchiveHoweverMuchThereIs)
{
    TempDir dir("after-the-end");
    std::string zeros = fixtures::Bzip2(std::string(46000000, '\0'));
    std::string payload = fixtures::Bzip2(fixtures::TarArchive(soundMembers));
    payload.reserve(payload.size() + 100000 * zeros.size());
    for (int i = 0; i < 100000; i++)
        payload += zeros;
    fixtures::WritePackage(dir / "pkg", fixtures::FakeImage(), payload,
                           fixtures::Trailer(payload.size()));
    const std::string complaint = "the payload holds data after the record that ends its archive";
    for (const char *option : {"--check", "--list"}) {
        SCOPED_TRACE(option);
        RunResult run = fixtures::Run({fixtures::MkpackagePath(), option, dir / "pkg"});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("mkpackage: " + dir / "pkg: " + complaint + "\n", run.err);
    }
    RunResult run = fixtures::Run({fixtures::MkpackagePath(), "--extract", dir / "pkg", dir / "out"});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find(complaint)) << run.err;
    EXPECT_FALSE(fixtures::PathExists(dir / "out"));
}

/* ---- Symbolic links, --list and --extract on sound packages ---- */

/* A product's tree as text, one line an entry in name order: name, mode,
 * and the file's bytes or the link's target. */
void DescribeTree(const std::string &root, const std::string &below, std::string *text)
{
    std::vector<std::string> names = SortedEntries(below.empty() ? root : root + "/" + below);
    for (const std::string &name : names) {
        std::string relative = below.empty() ? name : below + "/" + name;
        std::string path = root + "/" + relative;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            *text += relative + " vanished\n";
            continue;
        }
        char mode[16];
        std::snprintf(mode, sizeof mode, " %06o ", unsigned(info.st_mode));
        *text += relative + mode;
        if (S_ISLNK(info.st_mode)) {
            std::string target(4096, '\0');
            ssize_t length = readlink(path.c_str(), target.data(), target.size());
            *text += "-> " + target.substr(0, size_t(std::max<ssize_t>(length, 0))) + "\n";
        } else if (S_ISDIR(info.st_mode)) {
            *text += "\n";
            DescribeTree(root, relative, text);
        } else {
            *text += std::to_string(info.st_size) + " " + fixtures::ReadFile(path) + "\n";
        }
    }
}

std::string Tree(const std::string &root)
{
    std::string text;
    DescribeTree(root, "", &text);
    return text;
}

const std::string longName = std::string(110, 'n') + "/" + std::string(60, 'm');

/* A product with library links, links between directories, a dangling link,
 * long names and targets, and unusual modes. */
std::vector<TarMember> LinkedProduct()
{
    return {{"vontar", launcher, 0755},
            {"lib/libfoo.so.1.2", fixtures::NoiseBytes(20000), 0644},
            {"lib/libfoo.so.1", "libfoo.so.1.2", 0777, '2'},
            {"lib/libfoo.so", "libfoo.so.1", 0777, '2'},
            {"bin/lib", "../lib", 0777, '2'},
            {"bin/tool", "#!/bin/sh\n", 04755},
            {"share/doc/foo/library", "../../../bin/lib/libfoo.so", 0777, '2'},
            {"share/doc/foo/not-yet-written", "missing", 0777, '2'},
            {"share/with space", "", 0600},
            {longName + "/file", "deep\n", 0644},
            {"here", ".", 0777, '2'},
            {"long-target", longName + "/file", 0777, '2'}};
}

/* Packages each product, checks the package and unpacks it: the unpacked
 * tree is the product, byte for byte, links kept as links. The linked
 * product's set-user-ID tool is kept on purpose. */
TEST(Mkpackage, ExtractGivesTheProductByteForByte)
{
    TempDir dir("roundtrip");
    fixtures::WriteProduct(dir / "linked", LinkedProduct());
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    const std::string mkpackage = fixtures::MkpackagePath(), keep = "--keep-set-id";
    for (const std::string &product : {fixtures::SampleProductPath(), dir / "linked"}) {
        SCOPED_TRACE(product);
        std::string package = dir / "pkg", out = dir / "out";
        RunResult made = fixtures::Run({mkpackage, keep, dir / "image", product, package});
        ASSERT_EQ(0, made.status) << made.err;
        EXPECT_EQ("", made.err);
        RunResult checked = fixtures::Run({mkpackage, keep, "--check", package});
        EXPECT_EQ(0, checked.status) << checked.err;
        RunResult unpacked = fixtures::Run({mkpackage, keep, "--extract", package, out});
        ASSERT_EQ(0, unpacked.status) << unpacked.err;
        EXPECT_EQ("", unpacked.out + unpacked.err);
        EXPECT_EQ(Tree(product), Tree(out));
        fixtures::Run({"rm", "-rf", out});
    }
}

/* mode, size, name, link target */
using ListedMember = std::tuple<std::string, std::string, std::string, std::string>;

ListedMember SplitTarget(const std::string &mode, const std::string &size, std::string name)
{
    std::string target;
    std::string::size_type arrow = name.find(" -> ");
    if (mode[0] == 'l' && arrow != std::string::npos) {
        target = name.substr(arrow + 4);
        name.erase(arrow);
    }
    return ListedMember{mode, size, name, target};
}

/* "drwxr-xr-x 0/0 0 2023-11-14 22:13 name -> target" */
std::vector<ListedMember> ParseTarListing(const std::string &text)
{
    std::vector<ListedMember> members;
    for (const std::string &line : Lines(text)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time;
        fields >> mode >> owner >> size >> date >> time;
        std::string name;
        std::getline(fields >> std::ws, name);
        members.push_back(SplitTarget(mode, size, name));
    }
    return members;
}

/* "drwxr-xr-x 0 name -> target" */
std::vector<ListedMember> ParseOwnListing(const std::string &text)
{
    std::vector<ListedMember> members;
    for (const std::string &line : Lines(text)) {
        std::istringstream fields(line);
        std::string mode, size;
        fields >> mode >> size;
        std::string name;
        std::getline(fields >> std::ws, name);
        members.push_back(SplitTarget(mode, size, name));
    }
    return members;
}

/* The members as libarchive reports them to mkpackage, against GNU tar's own
 * listing, field by field: type and mode, size, name, link target. Names are
 * decoded as UTF-8 by both. */
void ExpectListAgreesWithTar(const std::string &package, size_t members)
{
    RunResult listed = fixtures::Run({fixtures::MkpackagePath(), "--list", package});
    ASSERT_EQ(0, listed.status) << listed.err;
    EXPECT_EQ("", listed.err);
    fixtures::RunOptions options;
    options.input = PayloadArchive(package);
    options.setEnv = {{"LC_ALL", "C.UTF-8"}};
    RunResult tar = fixtures::Run({"tar", "tvf", "-", "--numeric-owner"}, options);
    ASSERT_EQ(0, tar.status) << tar.err;
    std::vector<ListedMember> own = ParseOwnListing(listed.out);
    EXPECT_EQ(ParseTarListing(tar.out), own);
    EXPECT_EQ(members, own.size());
}

/* mkpackage reads the headers through libarchive; tar reads them its own way. */
TEST(Mkpackage, ListAgreesWithTar)
{
    TempDir dir("list");
    fixtures::WriteProduct(dir / "linked", LinkedProduct());
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    struct {
        std::string product;
        size_t members;
    } cases[] = {{fixtures::SampleProductPath(), 7}, {dir / "linked", 19}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        ASSERT_EQ(0, fixtures::Run({fixtures::MkpackagePath(), "--keep-set-id", dir / "image",
                                    c.product, dir / "pkg"}).status);
        ExpectListAgreesWithTar(dir / "pkg", c.members);
    }
    RunResult listed = fixtures::Run({fixtures::MkpackagePath(), "--list", dir / "pkg"});
    for (const char *line : {"lrwxrwxrwx 0 lib/libfoo.so -> libfoo.so.1\n",
                             "-rwsr-xr-x 10 bin/tool\n", "-rw------- 0 share/with space\n"})
        EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;
}

/* Names go into the archive byte for byte: escapes that tar would read in an
 * operand (a file of the packaging machine's, or two names folded into one),
 * control characters, invalid UTF-8. --list shows them as tar does, and
 * --extract gives them back. */
TEST(Mkpackage, NamesAreArchivedByteForByte)
{
    TempDir dir("names");
    std::string product = dir / "product";
    fixtures::WriteProduct(product, {{"vontar", launcher, 0755},
                                     {"\\057etc\\057hostname", "the product's\n", 0644},
                                     {"\\170", "escaped x\n", 0644},
                                     {"x", "plain x\n", 0644},
                                     {"line\nbreak\ttab", "", 0644},
                                     {"bad\xff\xfe" "bytes", "", 0644},
                                     {"c1\xc2\x85" "control", "", 0644},
                                     {"Gr\xc3\xbc\xc3\x9f" "e/caf\xc3\xa9", "", 0644}});
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    RunResult made = fixtures::MakePackage(dir / "image", product, dir / "pkg");
    ASSERT_EQ(0, made.status) << made.err;
    ExpectListAgreesWithTar(dir / "pkg", 9);
    RunResult listed = fixtures::Run({fixtures::MkpackagePath(), "--list", dir / "pkg"});
    for (const char *name : {" \\\\057etc\\\\057hostname\n", " line\\nbreak\\ttab\n",
                             " bad\\377\\376bytes\n", " c1\\302\\205control\n",
                             " Gr\xc3\xbc\xc3\x9f" "e/caf\xc3\xa9\n"})
        EXPECT_NE(std::string::npos, listed.out.find(name)) << name << listed.out;
    RunResult unpacked =
        fixtures::Run({fixtures::MkpackagePath(), "--extract", dir / "pkg", dir / "out"});
    ASSERT_EQ(0, unpacked.status) << unpacked.err;
    EXPECT_EQ(Tree(product), Tree(dir / "out"));
}

/* A product named through a link (current -> 7.0.1) is resolved once, then
 * checked and packaged like any other. */
TEST(Mkpackage, ProductThroughALinkIsCheckedLikeAnyOther)
{
    TempDir dir("current");
    fixtures::WriteProduct(dir / "7.0.1", {{"vontar", launcher, 0755}, {"etc", "/etc", 0777, '2'}});
    fixtures::WriteProduct(dir / "7.0.2", {{"vontar", launcher, 0755}, {"README", "x\n", 0644}});
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    ASSERT_EQ(0, symlink("7.0.1", (dir / "current").c_str()));
    RunResult refused = fixtures::MakePackage(dir / "image", dir / "current", dir / "pkg");
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos,
              refused.err.find("symbolic link with an absolute target: etc -> /etc"))
        << refused.err;
    EXPECT_FALSE(fixtures::PathExists(dir / "pkg"));

    ASSERT_EQ(0, unlink((dir / "current").c_str()));
    ASSERT_EQ(0, symlink("7.0.2", (dir / "current").c_str()));
    RunResult made = fixtures::MakePackage(dir / "image", dir / "current", dir / "pkg");
    ASSERT_EQ(0, made.status) << made.err;
    EXPECT_EQ((std::vector<std::string>{"README", "vontar"}), PayloadNames(dir / "pkg"));
}

/* What GNU tar unpacks safely passes --check: a "./" member of root's that
 * nobody else may write, a hard link to an earlier file. DIR keeps its own
 * mode whatever "./" says. */
TEST(Mkpackage, ExtractLeavesTheDirectoryItselfAsItWas)
{
    TempDir dir("dot");
    std::string payload = Payload({{"./", "", 0700, '5'},
                                   {"vontar", launcher, 0755},
                                   {"README", "x\n", 0644},
                                   {"again", "README", 0644, '1'}});
    fixtures::WritePackage(dir / "pkg", fixtures::FakeImage(), payload,
                           fixtures::Trailer(payload.size()));
    RunResult checked = fixtures::Run({fixtures::MkpackagePath(), "--check", dir / "pkg"});
    EXPECT_EQ(0, checked.status) << checked.err;
    fixtures::MakeDirectories(dir / "out");
    ASSERT_EQ(0, chmod((dir / "out").c_str(), 0751));
    RunResult unpacked =
        fixtures::Run({fixtures::MkpackagePath(), "--extract", dir / "pkg", dir / "out"});
    ASSERT_EQ(0, unpacked.status) << unpacked.err;
    struct stat info;
    ASSERT_EQ(0, stat((dir / "out").c_str(), &info));
    EXPECT_EQ(0751u, info.st_mode & 07777);
    ASSERT_EQ(0, stat((dir / "out/again").c_str(), &info));
    EXPECT_EQ(2u, info.st_nlink);
    EXPECT_EQ("x\n", fixtures::ReadFile(dir / "out/again"));
}

/* A write that fails on the standard output is a fault, named. */
TEST(Mkpackage, FailedWriteToTheStandardOutputIsAFault)
{
    TempDir dir("full");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    ASSERT_EQ(0, fixtures::MakePackage(dir / "image", fixtures::SampleProductPath(),
                                       dir / "pkg").status);
    for (const std::string &operands : {"--list " + dir / "pkg", "--check " + dir / "pkg",
                                       std::string("--help"), std::string("--version")}) {
        SCOPED_TRACE(operands);
        RunResult run = fixtures::Run(
            {"sh", "-c", fixtures::MkpackagePath() + " " + operands + " >/dev/full"});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("mkpackage: cannot write the standard output: No space left on device\n",
                  run.err);
    }
}

/* When unpacking fails, the message carries the first line the failing
 * program printed, not an empty one before it. */
TEST(Mkpackage, ExtractTellsWhatTheFailingProgramSaid)
{
    TempDir dir("said");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    ASSERT_EQ(0, fixtures::MakePackage(dir / "image", fixtures::SampleProductPath(),
                                       dir / "pkg").status);
    fixtures::MakeDirectories(dir / "bin");
    fixtures::WriteFile(dir / "bin/tar",
                        "#!/bin/sh\necho >&2\necho 'tar: the disk is on fire' >&2\nexit 2\n", 0755);
    fixtures::RunOptions options;
    options.setEnv = {{"PATH", dir / "bin:" + std::string(getenv("PATH"))}};
    RunResult run = fixtures::Run(
        {fixtures::MkpackagePath(), "--extract", dir / "pkg", dir / "out"}, options);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos,
              run.err.find("bunzip2 or tar failed to unpack the payload into " + dir / "out" +
                           ": tar: the disk is on fire\n"))
        << run.err;
    EXPECT_FALSE(fixtures::PathExists(dir / "out"));
}

/* ---- The payload as a series of bzip2 streams ---- */

/* bzip2's marks before each block and at the end of each stream, 48 bits
 * each, found at any bit: only a stream's first block begins on a byte. */
constexpr unsigned long long blockMark = 0x314159265359ull;
constexpr unsigned long long streamEndMark = 0x177245385090ull;

size_t MarkCount(const std::string &bytes, unsigned long long mark)
{
    const unsigned long long mask = (1ull << 48) - 1;
    unsigned long long window = 0;
    size_t count = 0, bits = 0;
    for (unsigned char byte : bytes) {
        for (int bit = 7; bit >= 0; bit--) {
            window = ((window << 1) | ((byte >> bit) & 1u)) & mask;
            if (++bits >= 48 && window == mark)
                count++;
        }
    }
    return count;
}

/* The lines of seq from first to last. */
std::string NumberLines(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; i++)
        text += std::to_string(i) + "\n";
    return text;
}

/* Runs of 4 to 259 equal bytes of every value: bzip2's first pass writes
 * each as 5 bytes, 4 of the value and a count, and splits the longest. */
std::string Runs(size_t count)
{
    std::string noise = fixtures::NoiseBytes(4096);
    std::string runs;
    for (size_t i = 0; runs.size() < count; i++)
        runs.append(4 + static_cast<unsigned char>(noise[(2 * i + 1) % noise.size()]),
                    noise[(2 * i) % noise.size()] ^ char(i >> 11));
    return runs.substr(0, count);
}

/* Any number of threads makes the same bytes: a series of bzip2 streams of
 * one block each, as many as the blocks bzip2 -9 makes of the same archive
 * and within 0.5 % of its size, also where runs of equal bytes put 46 MB in
 * one block; and bunzip2 and tar, the installer's pipeline, unpack it. */
TEST(Mkpackage, ThreadsMakeTheSameSeriesOfOneBlockStreams)
{
    TempDir dir("series");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    struct Product {
        const char *name;
        std::vector<TarMember> files;
    };
    const Product products[] = {
        {"mixed", {{"vontar", launcher, 0755},
                   {"doc/numbers.txt", NumberLines(1, 500000), 0644},
                   {"lib/noise.so", fixtures::NoiseBytes(2 << 20), 0755},
                   {"lib/tiny", "x", 0644}}},
        {"repetitive", {{"vontar", launcher, 0755},
                        {"data/zeros", std::string(60 << 20, '\0'), 0644},
                        {"data/runs", Runs(40 << 20), 0644}}}};
    fixtures::RunOptions epoch;
    epoch.setEnv = {{"SOURCE_DATE_EPOCH", "1600000000"}};
    for (const Product &product : products) {
        SCOPED_TRACE(product.name);
        std::string tree = dir / product.name;
        fixtures::WriteProduct(tree, product.files);
        std::string first;
        for (const char *threads : {"1", "2", "3"}) {
            std::string package = dir / (std::string("pkg-") + threads);
            RunResult made = fixtures::Run(
                {fixtures::MkpackagePath(), "--threads", threads, dir / "image", tree, package},
                epoch);
            ASSERT_EQ(0, made.status) << made.err;
            std::string bytes = fixtures::ReadFile(package);
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(first == bytes) << threads << " threads made other bytes";
        }
        std::string payload = PayloadBytes(dir / "pkg-1");
        std::string archive = PayloadArchive(dir / "pkg-1");
        std::string plain = fixtures::Bzip2(archive);
        size_t streams = MarkCount(payload, streamEndMark);
        EXPECT_LT(1u, streams);
        EXPECT_EQ(streams, MarkCount(payload, blockMark));
        EXPECT_EQ(MarkCount(plain, blockMark), streams);
        EXPECT_LE(payload.size() * 1000, plain.size() * 1005)
            << payload.size() << " bytes against bzip2 -9's " << plain.size();
        EXPECT_GE(payload.size() * 1000, plain.size() * 995)
            << payload.size() << " bytes against bzip2 -9's " << plain.size();

        fixtures::WriteFile(dir / "payload.bz2", payload);
        fixtures::MakeDirectories(dir / "out");
        RunResult unpacked = fixtures::Run(
            {"sh", "-c", "bunzip2 <\"$1\" | tar -x -f - -C \"$2\"", "sh", dir / "payload.bz2",
             dir / "out"});
        ASSERT_EQ(0, unpacked.status) << unpacked.err;
        EXPECT_EQ(Tree(tree), Tree(dir / "out"));
        fixtures::Run({"rm", "-rf", dir / "out", tree});
    }
}

/* --check and --list read a series on any number of threads alike: the
 * series mkpackage makes, and one put together from streams that begin
 * anywhere in the archive, of another block size, and empty. */
TEST(Mkpackage, CheckAndListReadASeriesOfStreams)
{
    TempDir dir("read-series");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    fixtures::WriteProduct(dir / "product", {{"vontar", launcher, 0755},
                                             {"doc/numbers.txt", NumberLines(1, 400000), 0644},
                                             {"lib/noise.so", fixtures::NoiseBytes(3 << 20), 0755},
                                             {"lib/more.so", fixtures::NoiseBytes(1 << 20, 7), 0755}});
    ASSERT_EQ(0, fixtures::MakePackage(dir / "image", dir / "product", dir / "made").status);
    ASSERT_LT(3u, MarkCount(PayloadBytes(dir / "made"), streamEndMark));

    std::string archive = fixtures::TarArchive({{"vontar", launcher, 0755},
                                                {"a", fixtures::NoiseBytes(1500000), 0644},
                                                {"b", NumberLines(1, 100000), 0644},
                                                {"c", "x\n", 0644}});
    fixtures::RunOptions fast;
    fast.input = archive.substr(700, 1200000);
    std::string payload = fixtures::Bzip2(archive.substr(0, 700)) +
                          fixtures::Run({"bzip2", "-1", "-c"}, fast).out + fixtures::Bzip2("") +
                          fixtures::Bzip2(archive.substr(1200700));
    fixtures::WritePackage(dir / "joined", fixtures::FakeImage(), payload,
                           fixtures::Trailer(payload.size()));

    for (const char *package : {"made", "joined"}) {
        SCOPED_TRACE(package);
        std::map<std::string, std::string> reports, listings;
        for (const char *threads : {"1", "2", "4"}) {
            RunResult checked = fixtures::Run(
                {fixtures::MkpackagePath(), "--threads", threads, "--check", dir / package});
            EXPECT_EQ(0, checked.status) << checked.err;
            reports[threads] = checked.out;
            RunResult listed = fixtures::Run(
                {fixtures::MkpackagePath(), "--threads", threads, "--list", dir / package});
            EXPECT_EQ(0, listed.status) << listed.err;
            listings[threads] = listed.out;
        }
        EXPECT_EQ((long long)PayloadArchive(dir / package).size(),
                  CheckedFigure(reports["1"], "uncompressed size"));
        for (const char *threads : {"2", "4"}) {
            EXPECT_EQ(reports["1"], reports[threads]);
            EXPECT_EQ(listings["1"], listings[threads]);
        }
        EXPECT_EQ(PayloadNames(dir / package).size(), Lines(listings["1"]).size());
        if (std::string(package) == "joined") {
            EXPECT_EQ(4, CheckedFigure(reports["1"], "members"));
        }
    }
}

/* ---- Each subcommand on a sound package, a damaged one and a missing file ---- */

struct CommandCase {
    const char *name;
    std::vector<std::string> arguments;  /* with {pkg}, {damaged}, {late}, {missing}, ... */
    int status;
    const char *out;       /* expected in standard output; "" for none at all */
    const char *err;       /* expected in the error output; "" for none at all */
    const char *made;      /* a path that must exist afterwards, or "" */
};

void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.name;
}

/* A scene for one command: the sample product packaged, the same package cut
 * short, a package that passes every check but that tar cannot unpack (a
 * file where a directory is needed), an empty directory and a full one. */
class CommandTest : public testing::TestWithParam<CommandCase> {
protected:
    void SetUp() override
    {
        fixtures::WriteFile(dir_ / "image", fixtures::FakeImage(), 0755);
        /* The time stamps clamped, so that the package's bytes, and so what the
         * reader finds at the end of the one cut short, do not depend on when the
         * tree was checked out: past the trailer lies compressed data, which may
         * by chance read as another size. */
        ASSERT_EQ(0, fixtures::MakePackage(dir_ / "image", fixtures::SampleProductPath(),
                                           dir_ / "pkg", {{"SOURCE_DATE_EPOCH", "1600000000"}})
                         .status);
        std::string package = fixtures::ReadFile(dir_ / "pkg");
        fixtures::WriteFile(dir_ / "damaged", package.substr(0, package.size() - 5), 0755);
        std::string late = fixtures::Bzip2(fixtures::TarArchive(
            {{"vontar", launcher, 0755}, {"a", "file\n", 0644}, {"a/b", "under a file\n", 0644}}));
        fixtures::WritePackage(dir_ / "late", fixtures::FakeImage(), late,
                               fixtures::Trailer(late.size()));
        fixtures::MakeDirectories(dir_ / "empty");
        fixtures::MakeDirectories(dir_ / "full");
        fixtures::WriteFile(dir_ / "full/keep", "mine\n");
    }
    std::string Expand(std::string text) const
    {
        std::vector<std::pair<std::string, std::string>> marks = {
            {"{product}", fixtures::SampleProductPath()}};
        for (const char *name : {"pkg", "damaged", "late", "missing", "out", "empty", "full", "image"})
            marks.push_back({std::string("{") + name + "}", dir_ / name});
        for (const auto &mark : marks) {
            for (std::string::size_type at; (at = text.find(mark.first)) != std::string::npos;)
                text.replace(at, mark.first.size(), mark.second);
        }
        return text;
    }
    TempDir dir_{"command"};
};

TEST_P(CommandTest, GivesItsOutputAndStatus)
{
    const CommandCase &c = GetParam();
    std::vector<std::string> command = {fixtures::MkpackagePath()};
    for (const std::string &argument : c.arguments)
        command.push_back(Expand(argument));
    RunResult run = fixtures::Run(command);
    EXPECT_EQ(c.status, run.status) << run.err;
    if (*c.out) {
        EXPECT_NE(std::string::npos, run.out.find(Expand(c.out))) << run.out;
    } else {
        EXPECT_EQ("", run.out);
    }
    if (*c.err) {
        EXPECT_NE(std::string::npos, run.err.find(Expand(c.err))) << run.err;
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    } else {
        EXPECT_EQ("", run.err);
    }
    if (*c.made) {
        EXPECT_TRUE(fixtures::PathExists(Expand(c.made))) << c.made;
    }
    /* A failure leaves nothing half-written: no output, DIR as it was. */
    if (run.status != 0) {
        EXPECT_FALSE(fixtures::PathExists(dir_ / "out"));
        EXPECT_EQ(std::vector<std::string>(), DirectoryEntries(dir_ / "empty"));
    }
    EXPECT_EQ("mine\n", fixtures::ReadFile(dir_ / "full/keep"));
    std::vector<std::string> expected = {"damaged", "empty", "full", "image", "late", "pkg"};
    if (*c.made && std::string(c.made).rfind("{out}", 0) == 0)
        expected.push_back("out");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, SortedEntries(dir_.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    testing::Values(
        CommandCase{"Build", {"{image}", "{product}", "{out}"}, 0, "", "", "{out}"},
        CommandCase{"BuildFromMissingProduct", {"{image}", "{missing}", "{out}"}, 1, "",
                    "the product directory does not exist: {missing}", ""},
        CommandCase{"BuildWithMissingInstaller", {"{missing}", "{product}", "{out}"}, 1, "",
                    "the installer does not exist: {missing}", ""},
        CommandCase{"BuildIntoMissingDirectory", {"{image}", "{product}", "{missing}/pkg"}, 1, "",
                    "OUTPUT's directory does not exist: {missing}/pkg (create {missing} first", ""},
        CommandCase{"Check", {"--check", "{pkg}"}, 0, "members:           7\n", "", ""},
        CommandCase{"CheckDamaged", {"--check", "{damaged}"}, 1, "",
                    "{damaged}: The package file is damaged", ""},
        CommandCase{"CheckMissing", {"--check", "{missing}"}, 1, "",
                    "the package does not exist: {missing}", ""},
        CommandCase{"CheckOnOneThread", {"--threads", "1", "--check", "{pkg}"}, 0,
                    "members:           7\n", "", ""},
        CommandCase{"ListOnManyThreads", {"--threads", "16", "--list", "{pkg}"}, 0,
                    " bin/vontaro-hello\n", "", ""},
        CommandCase{"NoThreads", {"--threads", "0", "--check", "{pkg}"}, 2, "",
                    "--threads takes a number of threads from 1 to 256", ""},
        CommandCase{"ThreadsNotANumber", {"--threads", "two", "{image}", "{product}", "{out}"}, 2,
                    "", "--threads takes a number of threads from 1 to 256", ""},
        CommandCase{"ThreadsWithHelp", {"--threads", "2", "--help"}, 2, "",
                    "--threads goes with making, --check, --list and --extract", ""},
        CommandCase{"List", {"--list", "{pkg}"}, 0, " bin/vontaro-hello\n", "", ""},
        CommandCase{"ListDamaged", {"--list", "{damaged}"}, 1, "",
                    "{damaged}: The package file is damaged", ""},
        CommandCase{"ListMissing", {"--list", "{missing}"}, 1, "",
                    "the package does not exist: {missing}", ""},
        CommandCase{"Extract", {"--extract", "{pkg}", "{out}"}, 0, "", "", "{out}/bin/vontaro-hello"},
        CommandCase{"ExtractIntoEmptyDirectory", {"--extract", "{pkg}", "{empty}"}, 0, "", "",
                    "{empty}/vontar"},
        CommandCase{"ExtractIntoFullDirectory", {"--extract", "{pkg}", "{full}"}, 1, "",
                    "the directory is not empty: {full}", ""},
        CommandCase{"ExtractIntoAFile", {"--extract", "{pkg}", "{image}"}, 1, "",
                    "not a directory: {image}", ""},
        CommandCase{"ExtractTwoLevelsDown", {"--extract", "{pkg}", "{out}/deeper"}, 1, "",
                    "cannot create {out}/deeper: No such file or directory", ""},
        CommandCase{"ExtractDamaged", {"--extract", "{damaged}", "{out}"}, 1, "",
                    "{damaged}: The package file is damaged", ""},
        CommandCase{"ExtractMissing", {"--extract", "{missing}", "{out}"}, 1, "",
                    "the package does not exist: {missing}", ""},
        /* tar fails half-way: the directory made for it goes again... */
        CommandCase{"ExtractFailingLate", {"--extract", "{late}", "{out}"}, 1, "",
                    "bunzip2 or tar failed to unpack the payload into {out}", ""},
        /* ...and one that was there is emptied again. */
        CommandCase{"ExtractFailingLateIntoEmptyDirectory", {"--extract", "{late}", "{empty}"}, 1,
                    "", "bunzip2 or tar failed to unpack the payload into {empty}", "{empty}"},
        CommandCase{"Help", {"--help"}, 0, "Exit status:\n", "", ""},
        CommandCase{"Version", {"--version"}, 0, "mkpackage (Vontaro 7 Installer) ", "", ""},
        CommandCase{"NoArguments", {}, 2, "", "(see mkpackage --help)", ""},
        CommandCase{"UnknownOption", {"--frobnicate", "{pkg}"}, 2, "",
                    "unknown option --frobnicate", ""},
        CommandCase{"ListWithoutPackage", {"--list"}, 2, "", "--list takes PACKAGE", ""},
        CommandCase{"ExtractWithoutDirectory", {"--extract", "{pkg}"}, 2, "",
                    "--extract takes PACKAGE DIR", ""},
        CommandCase{"HelpWithOperands", {"--help", "{pkg}"}, 2, "", "--help takes no operands", ""},
        CommandCase{"TooManyOperands", {"{image}", "{product}", "{out}", "{pkg}"}, 2, "",
                    "expected [INSTALLER] PRODUCT_DIR OUTPUT", ""}),
    [](const testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

/* ---- A packager's mistakes: each refused before anything is written, in
 * one line that says what is wrong and what to do ---- */

/* Every entry below path with its type and mode, as find prints them: what
 * a refused run must leave as it found it. */
std::vector<std::string> SceneEntries(const std::string &path)
{
    std::vector<std::string> entries =
        Lines(fixtures::Run({"find", path, "-printf", "%P %y %m\n"}).out);
    std::sort(entries.begin(), entries.end());
    return entries;
}

/* The stand-in image with a field of its ELF header changed. */
std::string PatchedImage(size_t at, char value)
{
    std::string image = fixtures::FakeImage();
    image[at] = value;
    return image;
}

/* Which mkpackage a mistake is made with. */
enum Kit { BUILD_TREE, INSTALLED_KIT };

struct Mistake {
    const char *name;
    /* Sets the mistake up in the scene and gives mkpackage's arguments. */
    std::function<std::vector<std::string>(const std::string &scene)> arguments;
    const char *complaint;  /* {scene} stands for the scene's path */
    bool asNobody;
    /* The build's mkpackage, or the one `cmake --install` puts in {scene}/kit. */
    Kit kit = BUILD_TREE;
};

void PrintTo(const Mistake &c, std::ostream *os)
{
    *os << c.name;
}

/* The scene: an installer image, a sound product, an empty directory "out"
 * and a package made of them. */
class MistakeTest : public testing::TestWithParam<Mistake> {
protected:
    void SetUp() override
    {
        chmod(scene_.Path().c_str(), 0755);
        fixtures::WriteFile(scene_ / "image", fixtures::FakeImage(), 0755);
        fixtures::WriteProduct(scene_ / "product",
                               {{"vontar", launcher, 0755}, {"README", "x\n", 0644}});
        fixtures::MakeDirectories(scene_ / "out");
        /* Time stamps clamped: the package cut short reads the same in every
         * run (past its trailer lies compressed data that may read as a size). */
        ASSERT_EQ(0, fixtures::MakePackage(scene_ / "image", scene_ / "product", scene_ / "pkg",
                                           {{"SOURCE_DATE_EPOCH", "1600000000"}})
                         .status);
    }
    TempDir scene_{"mistake"};
};

TEST_P(MistakeTest, IsRefusedInOneLineAndWritesNothing)
{
    const Mistake &c = GetParam();
    std::vector<std::string> command = {fixtures::MkpackagePath()};
    if (c.kit == INSTALLED_KIT) {
        RunResult installed = fixtures::Run(
            {VONTARO_CMAKE_COMMAND, "--install", VONTARO_BUILD_DIR, "--prefix", scene_ / "kit"});
        ASSERT_EQ(0, installed.status) << installed.err;
        command = {scene_ / "kit/bin/mkpackage"};
    }
    for (const std::string &argument : c.arguments(scene_.Path()))
        command.push_back(argument);
    std::vector<std::string> before = SceneEntries(scene_.Path());
    fixtures::RunOptions options;
    options.asNobody = c.asNobody;
    RunResult run = fixtures::Run(command, options);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    std::string complaint = c.complaint;
    for (std::string::size_type at; (at = complaint.find("{scene}")) != std::string::npos;)
        complaint.replace(at, 7, scene_.Path());
    EXPECT_EQ(0u, run.err.rfind("mkpackage: ", 0)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(complaint)) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_EQ(before, SceneEntries(scene_.Path()));
}

/* Arguments that make a package of the scene's product into output. */
std::function<std::vector<std::string>(const std::string &)> MakeInto(const std::string &output)
{
    return [output](const std::string &scene) {
        return std::vector<std::string>{scene + "/image", scene + "/product", scene + "/" + output};
    };
}

/* Arguments that package the scene's product with an installer written by make. */
std::function<std::vector<std::string>(const std::string &)>
MakeWithInstaller(std::function<void(const std::string &installer)> make)
{
    return [make](const std::string &scene) {
        make(scene + "/installer");
        return std::vector<std::string>{scene + "/installer", scene + "/product",
                                        scene + "/out/pkg"};
    };
}

/* Arguments that package the scene's product after adding files to it. */
std::function<std::vector<std::string>(const std::string &)>
MakeWithFiles(std::vector<TarMember> files, std::vector<std::string> options = {})
{
    return [files, options](const std::string &scene) {
        fixtures::WriteProduct(scene + "/product", files);
        for (const TarMember &file : files) {
            if (file.type != '2')
                chmod((scene + "/product/" + file.name).c_str(), file.mode);
        }
        std::vector<std::string> arguments = options;
        for (const char *operand : {"/image", "/product", "/out/pkg"})
            arguments.push_back(scene + operand);
        return arguments;
    };
}

/* Arguments that run a subcommand on a package file written by make. */
std::function<std::vector<std::string>(const std::string &)>
OnPackage(std::vector<std::string> options, std::function<void(const std::string &)> make)
{
    return [options, make](const std::string &scene) {
        make(scene + "/given");
        std::vector<std::string> arguments = options;
        arguments.push_back(scene + "/given");
        return arguments;
    };
}

std::function<void(const std::string &)> PackageOf(std::vector<TarMember> members)
{
    return [members](const std::string &path) {
        fixtures::WriteFile(path, Wrap(Payload(members)), 0755);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, MistakeTest,
    testing::Values(
        /* OUTPUT names something that is not a regular file: left as it is. */
        Mistake{"OutputIsADevice",
                [](const std::string &scene) {
                    mknod((scene + "/out/full").c_str(), S_IFCHR | 0666, makedev(1, 7));
                    return MakeInto("out/full")(scene);
                },
                "OUTPUT exists and is not a regular file: {scene}/out/full (name a new file",
                false},
        Mistake{"OutputIsAFifo",
                [](const std::string &scene) {
                    mkfifo((scene + "/out/fifo").c_str(), 0644);
                    return MakeInto("out/fifo")(scene);
                },
                "OUTPUT exists and is not a regular file: {scene}/out/fifo", false},
        Mistake{"OutputIsALink",
                [](const std::string &scene) {
                    symlink("../image", (scene + "/out/link").c_str());
                    return MakeInto("out/link")(scene);
                },
                "OUTPUT exists and is not a regular file: {scene}/out/link", false},
        Mistake{"OutputIsADirectory", MakeInto("out/"),
                "OUTPUT is a directory: {scene}/out/ (name the package file to make in it)", false},
        Mistake{"OutputDirectoryMissing", MakeInto("out/missing/pkg"),
                "OUTPUT's directory does not exist: {scene}/out/missing/pkg (create "
                "{scene}/out/missing first, or name OUTPUT in a directory that exists)",
                false},
        Mistake{"OutputInsideTheProduct", MakeInto("product/setup.run"),
                "OUTPUT is inside the product directory, whose next package would take it in: "
                "{scene}/product/setup.run (write the package outside {scene}/product)",
                false},
        /* Judged on the real paths: the product seen through a link. */
        Mistake{"OutputInsideTheProductThroughALink",
                [](const std::string &scene) {
                    symlink("product", (scene + "/alias").c_str());
                    return MakeInto("alias/setup.run")(scene);
                },
                "OUTPUT is inside the product directory", false},
        /* INSTALLER is no installer image. */
        Mistake{"InstallerIsAScript",
                MakeWithInstaller([](const std::string &path) {
                    fixtures::WriteFile(path, "#!/bin/sh\nexit 0\n", 0755);
                }),
                "the installer is not an ELF program: {scene}/installer (name the installer "
                "image built as build/installer, or leave INSTALLER out",
                false},
        Mistake{"InstallerIsAnotherProgram",
                MakeWithInstaller([](const std::string &path) {
                    fixtures::WriteFile(path, fixtures::ReadFile("/bin/true"), 0755);
                }),
                "the installer is a program but not the Vontaro 7 installer image: "
                "{scene}/installer",
                false},
        /* e_type 1: a relocatable object. */
        Mistake{"InstallerIsAnObjectFile",
                MakeWithInstaller([](const std::string &path) {
                    fixtures::WriteFile(path, PatchedImage(16, 1), 0755);
                }),
                "the installer is an ELF file but not an executable program: {scene}/installer",
                false},
        /* Its one program header a PT_LOAD instead of PT_INTERP. */
        Mistake{"InstallerHasNoInterpreter",
                MakeWithInstaller([](const std::string &path) {
                    fixtures::WriteFile(path, PatchedImage(64, 1), 0755);
                }),
                "the installer is not a dynamically linked program (it names no program "
                "interpreter): {scene}/installer",
                false},
        Mistake{"InstallerCutShort",
                MakeWithInstaller([](const std::string &path) {
                    fixtures::WriteFile(path, fixtures::FakeImage().substr(0, 2000), 0755);
                }),
                "the installer is cut short before the end of its section headers: "
                "{scene}/installer",
                false},
        Mistake{"InstallerNotExecutable",
                MakeWithInstaller([](const std::string &path) {
                    fixtures::WriteFile(path, fixtures::FakeImage(), 0644);
                }),
                "the installer is not executable: {scene}/installer (its mode must let it run",
                false},
        /* The installed kit names the image installed with it, where it is. */
        Mistake{"InstallerIsAScriptWithTheInstalledKit",
                MakeWithInstaller([](const std::string &path) {
                    fixtures::WriteFile(path, "#!/bin/sh\nexit 0\n", 0755);
                }),
                "the installer is not an ELF program: {scene}/installer (name the installer "
                "image {scene}/kit/lib/vontaro/installer, or leave INSTALLER out to take it)",
                false, INSTALLED_KIT},
        Mistake{"InstallerMissingWithTheInstalledKit",
                [](const std::string &scene) {
                    return std::vector<std::string>{scene + "/nothing", scene + "/product",
                                                    scene + "/out/pkg"};
                },
                "the installer does not exist: {scene}/nothing (name the installer image "
                "{scene}/kit/lib/vontaro/installer, or leave INSTALLER out to take it)",
                false, INSTALLED_KIT},
        /* The operands in the wrong order: the installer image second, a
         * directory first, or OUTPUT left out after INSTALLER. */
        Mistake{"InstallerGivenAsTheProduct",
                [](const std::string &scene) {
                    return std::vector<std::string>{scene + "/product", scene + "/image",
                                                    scene + "/out/pkg"};
                },
                "the product is an installer image, not a directory: {scene}/image (the order "
                "is INSTALLER PRODUCT_DIR OUTPUT)",
                false},
        Mistake{"InstallerGivenLast",
                [](const std::string &scene) {
                    return std::vector<std::string>{scene + "/product", scene + "/out/pkg",
                                                    scene + "/image"};
                },
                "the installer is a directory: {scene}/product (the order is INSTALLER "
                "PRODUCT_DIR OUTPUT)",
                false},
        Mistake{"OutputLeftOut",
                [](const std::string &scene) {
                    return std::vector<std::string>{scene + "/image", scene + "/product"};
                },
                "the product is an installer image, not a directory: {scene}/image (the order "
                "is INSTALLER PRODUCT_DIR OUTPUT)",
                false},
        /* A package given as INSTALLER would nest two payloads. */
        Mistake{"InstallerIsAPackage",
                [](const std::string &scene) {
                    return std::vector<std::string>{scene + "/pkg", scene + "/product",
                                                    scene + "/out/pkg"};
                },
                "the installer has bytes after its image, as a package has: {scene}/pkg (name "
                "the bare installer image, not a package)",
                false},
        /* Members every user may write; the launcher even with the option. */
        Mistake{"FileEveryoneMayWrite", MakeWithFiles({{"share/notes", "x\n", 0666}}),
                "member that every user may write (chmod o-w it, or --keep-world-writable "
                "keeps such bits): share/notes",
                false},
        Mistake{"ProgramEveryoneMayWrite", MakeWithFiles({{"bin/tool", launcher, 0777}}),
                "member that every user may write (chmod o-w it, or --keep-world-writable "
                "keeps such bits): bin/tool",
                false},
        Mistake{"DirectoryEveryoneMayWrite", MakeWithFiles({{"spool", "", 0777, '5'}}),
                "member that every user may write (chmod o-w it, or --keep-world-writable "
                "keeps such bits): spool",
                false},
        Mistake{"LauncherEveryoneMayWrite",
                MakeWithFiles({{"vontar", launcher, 0757}}, {"--keep-world-writable"}),
                "the product's \"vontar\" is writable by all users, so root would not run it: "
                "{scene}/product/vontar (chmod o-w it; --keep-world-writable does not cover the "
                "launcher)",
                false},
        Mistake{"CheckFileEveryoneMayWrite",
                OnPackage({"--check"}, PackageOf(SoundAnd({{"notes", "x\n", 0666}}))),
                "{scene}/given: the payload holds a member that every user may write (chmod o-w "
                "it, or --keep-world-writable keeps such bits): notes",
                false},
        Mistake{"CheckDirectoryEveryoneMayWrite",
                OnPackage({"--check"}, PackageOf(SoundAnd({{"spool/", "", 0777, '5'}}))),
                "member that every user may write (chmod o-w it, or --keep-world-writable "
                "keeps such bits): spool/",
                false},
        Mistake{"CheckHardLinkEveryoneMayWrite",
                OnPackage({"--check"}, PackageOf(SoundAnd({{"again", "README", 0666, '1'}}))),
                "member that every user may write (chmod o-w it, or --keep-world-writable "
                "keeps such bits): again",
                false},
        Mistake{"CheckLauncherEveryoneMayWrite",
                OnPackage({"--check"}, PackageOf({{"vontar", launcher, 0777}})),
                "the payload's \"vontar\" is writable by all users, so root would not run it",
                false},
        Mistake{"CheckLauncherEveryoneMayWriteKept",
                OnPackage({"--keep-world-writable", "--check"},
                          PackageOf({{"vontar", launcher, 0777}})),
                "the payload's \"vontar\" is writable by all users, so root would not run it",
                false},
        /* Links a Python tree holds: one to the system's configuration, one
         * to the system's library beside the tree. */
        Mistake{"LinkWithAnAbsoluteTarget",
                MakeWithFiles({{"sitecustomize.py", "/etc/vontaro-absent/sitecustomize.py",
                                0777, '2'}}),
                "symbolic link with an absolute target: sitecustomize.py -> "
                "/etc/vontaro-absent/sitecustomize.py (make the link relative, or copy its "
                "target in place of the link)",
                false},
        Mistake{"LinkLeadingOutside",
                MakeWithFiles({{"config-3.11-x86_64-linux-gnu/libpython3.11.so",
                                "../../x86_64-linux-gnu/libpython3.11.so.1", 0777, '2'}}),
                "symbolic link leading outside the product: "
                "config-3.11-x86_64-linux-gnu/libpython3.11.so -> "
                "../../x86_64-linux-gnu/libpython3.11.so.1 (copy its target into the product "
                "in place of the link)",
                false},
        /* The product directory. */
        Mistake{"ProductMissing",
                [](const std::string &scene) {
                    return std::vector<std::string>{scene + "/image", scene + "/nothing",
                                                    scene + "/out/pkg"};
                },
                "the product directory does not exist: {scene}/nothing (name the directory "
                "that holds \"vontar\" and the files to install)",
                false},
        Mistake{"ProductIsAFile",
                [](const std::string &scene) {
                    return std::vector<std::string>{scene + "/image", scene + "/pkg",
                                                    scene + "/out/pkg"};
                },
                "the product is not a directory: {scene}/pkg (name the directory", false},
        Mistake{"ProductUnreadable",
                [](const std::string &scene) {
                    chmod((scene + "/product").c_str(), 0700);
                    chmod((scene + "/out").c_str(), 0777);
                    return MakeInto("out/pkg")(scene);
                },
                "cannot read the product directory {scene}/product: Permission denied (let the "
                "user who runs mkpackage read it)",
                true},
        Mistake{"LauncherInASubdirectoryOnly",
                [](const std::string &scene) {
                    rename((scene + "/product/vontar").c_str(), (scene + "/README").c_str());
                    fixtures::WriteProduct(scene + "/product", {{"bin/vontar", launcher, 0755}});
                    return MakeInto("out/pkg")(scene);
                },
                "the product's \"vontar\" is in a subdirectory only: {scene}/product/bin/vontar "
                "(move it to the root of the product)",
                false},
        /* The package given to --check, --list and --extract. */
        Mistake{"PackageMissing",
                [](const std::string &scene) {
                    return std::vector<std::string>{"--check", scene + "/nothing"};
                },
                "the package does not exist: {scene}/nothing (name the file mkpackage made)",
                false},
        Mistake{"PackageUnreadable",
                [](const std::string &scene) {
                    chmod((scene + "/pkg").c_str(), 0600);
                    return std::vector<std::string>{"--list", scene + "/pkg"};
                },
                "the package cannot be read: {scene}/pkg: Permission denied", true},
        Mistake{"PackageIsAScript",
                OnPackage({"--check"},
                          [](const std::string &path) {
                              fixtures::WriteFile(path, "#!/bin/sh\necho hello\n", 0755);
                          }),
                "not a package: {scene}/given does not begin with the Vontaro 7 installer "
                "image (name a file that mkpackage made)",
                false},
        /* A payload behind another program is no package either. */
        Mistake{"PackageOfAnotherProgram",
                OnPackage({"--check"},
                          [](const std::string &path) {
                              std::string payload = Payload(soundMembers);
                              fixtures::WritePackage(path, fixtures::ReadFile("/bin/true"),
                                                     payload, fixtures::Trailer(payload.size()));
                          }),
                "not a package: {scene}/given does not begin with the Vontaro 7 installer",
                false},
        /* Its image sound, its end cut off: damaged, as the README shows. */
        Mistake{"PackageDamaged",
                OnPackage({"--check"},
                          [](const std::string &path) {
                              std::string package = fixtures::ReadFile(
                                  path.substr(0, path.rfind('/')) + "/pkg");
                              fixtures::WriteFile(path, package.substr(0, package.size() - 5),
                                                  0755);
                          }),
                "{scene}/given: The package file is damaged: its last line does not give the "
                "size of the product it carries.",
                false}),
    [](const testing::TestParamInfo<Mistake> &info) { return std::string(info.param.name); });

/* What the option keeps: files and directories every user may write are
 * packaged, checked and unpacked with it; a sticky directory and links need
 * no option. */
TEST(Mkpackage, KeepWorldWritableKeepsWhatEveryoneMayWrite)
{
    TempDir dir("world-writable");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    std::string product = dir / "product";
    fixtures::WriteProduct(product, {{"vontar", launcher, 0755},
                                     {"shared", "", 01777, '5'},
                                     {"notes", "shared", 0777, '2'}});
    chmod((product + "/shared").c_str(), 01777);
    RunResult sticky = fixtures::MakePackage(dir / "image", product, dir / "sticky");
    EXPECT_EQ(0, sticky.status) << sticky.err;

    fixtures::WriteProduct(product, {{"open/board", "x\n", 0666}, {"open/", "", 0777, '5'}});
    chmod((product + "/open/board").c_str(), 0666);
    chmod((product + "/open").c_str(), 0777);
    RunResult kept = fixtures::Run({fixtures::MkpackagePath(), "--keep-world-writable",
                                    "--keep-set-id", dir / "image", product, dir / "kept"});
    ASSERT_EQ(0, kept.status) << kept.err;
    RunResult refused = fixtures::Run({fixtures::MkpackagePath(), "--check", dir / "kept"});
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("every user may write")) << refused.err;
    RunResult checked = fixtures::Run(
        {fixtures::MkpackagePath(), "--keep-world-writable", "--check", dir / "kept"});
    EXPECT_EQ(0, checked.status) << checked.err;
    RunResult unpacked = fixtures::Run({fixtures::MkpackagePath(), "--keep-world-writable",
                                        "--extract", dir / "kept", dir / "out"});
    ASSERT_EQ(0, unpacked.status) << unpacked.err;
    struct stat info;
    ASSERT_EQ(0, lstat((dir / "out/open/board").c_str(), &info));
    EXPECT_EQ(0666u, info.st_mode & 07777);
    ASSERT_EQ(0, lstat((dir / "out/shared").c_str(), &info));
    EXPECT_EQ(01777u, info.st_mode & 07777);
}

/* OUTPUT "-": the package goes to the standard output, the same bytes as
 * in a file; never to a terminal; a failed write gives status 1. */
TEST(Mkpackage, WritesThePackageToTheStandardOutput)
{
    TempDir dir("stdout");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    std::string made = fixtures::MkpackagePath() + " " + dir / "image" + " " +
                       fixtures::SampleProductPath();
    fixtures::RunOptions epoch;
    epoch.setEnv = {{"SOURCE_DATE_EPOCH", "1600000000"}};
    RunResult piped = fixtures::Run({"sh", "-c", made + " - | cat"}, epoch);
    EXPECT_EQ(0, piped.status) << piped.err;
    ASSERT_EQ(0, fixtures::Run({"sh", "-c", made + " " + dir / "file"}, epoch).status);
    EXPECT_TRUE(piped.out == fixtures::ReadFile(dir / "file"));
    EXPECT_FALSE(fixtures::PathExists(dir / "-"));

    RunResult full = fixtures::Run({"sh", "-c", made + " - >/dev/full"});
    EXPECT_EQ(1, full.status);
    EXPECT_NE(std::string::npos, full.err.find("No space left on device")) << full.err;

    /* script gives mkpackage a terminal as its standard output. */
    RunResult terminal = fixtures::Run(
        {"script", "--quiet", "--return", "--command", made + " -", "/dev/null"});
    EXPECT_EQ(1, terminal.status);
    EXPECT_NE(std::string::npos,
              terminal.out.find("mkpackage: the standard output is a terminal: the package is "
                                "not written there (redirect it to a file, or name OUTPUT)"))
        << testing::PrintToString(terminal.out);
    EXPECT_EQ((std::vector<std::string>{"file", "image"}), SortedEntries(dir.Path()));
}

/* A reader that has seen enough and closes the pipe, as head does, ends
 * --list quietly with status 0, as it ends tar's listing. The package
 * written to such a pipe (OUTPUT "-") is cut short: that stays a failure. */
TEST(Mkpackage, ListingEndsQuietlyWhenItsReaderClosesThePipe)
{
    TempDir dir("head");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    std::vector<TarMember> files = {{"vontar", launcher, 0755},
                                    {"noise", fixtures::NoiseBytes(1 << 20), 0644}};
    for (int i = 0; i < 3000; i++)
        files.push_back({"share/" + std::to_string(i) + std::string(100, 'n'), "x\n", 0644});
    fixtures::WriteProduct(dir / "product", files);
    ASSERT_EQ(0, fixtures::MakePackage(dir / "image", dir / "product", dir / "pkg").status);
    RunResult whole = fixtures::Run({fixtures::MkpackagePath(), "--list", dir / "pkg"});
    ASSERT_EQ(0, whole.status) << whole.err;
    /* Far more than a pipe holds, so the reader is gone long before the end. */
    ASSERT_LT(std::string::size_type(256) << 10, whole.out.size());

    struct Reader {
        const char *operands;
        const char *head;
        int status;
        const char *complaint;
    };
    for (const Reader &c : {Reader{"--list \"$1/pkg\"", "head -n 1", 0, ""},
                            Reader{"\"$1/image\" \"$1/product\" -", "head -c 512", 1,
                                   "Broken pipe"}}) {
        SCOPED_TRACE(c.operands);
        std::string script = std::string("{ \"$0\" ") + c.operands +
                             "; echo $? >\"$1/status\"; } | " + c.head;
        RunResult run =
            fixtures::Run({"sh", "-c", script, fixtures::MkpackagePath(), dir.Path()});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(std::to_string(c.status) + "\n", fixtures::ReadFile(dir / "status"));
        if (c.status == 0) {
            EXPECT_EQ("", run.err);
            EXPECT_EQ(whole.out.substr(0, whole.out.find('\n') + 1), run.out);
        } else {
            EXPECT_EQ(0u, run.err.rfind("mkpackage: ", 0)) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(c.complaint)) << run.err;
            EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
            EXPECT_EQ(512u, run.out.size());
        }
    }
}

/* --extract as root writes only where no other user can change anything:
 * an existing DIR of another user, or a way to DIR that another user can
 * change, is refused before anything is written, as is, for any user, a DIR
 * that belongs to somebody else. A sticky directory on the way is fine. */
TEST(Mkpackage, ExtractWritesOnlyWhereNoOtherUserCanChangeIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, with nobody as the other user";
    TempDir dir("extract-owner");
    chmod(dir.Path().c_str(), 0755);
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    ASSERT_EQ(0, fixtures::MakePackage(dir / "image", fixtures::SampleProductPath(),
                                       dir / "pkg").status);
    struct Case {
        const char *name;
        const char *directory;  /* DIR below the scene; "theirs" belongs to nobody */
        bool asNobody;
        const char *complaint;  /* "" for a successful unpacking */
    } cases[] = {
        {"EmptyDirectoryOfNobody", "theirs", false,
         "the directory, or a directory on the way to it, can be changed by users other than "
         "root: "},
        {"NewDirectoryInOneOfNobody", "theirs/new", false,
         "can be changed by users other than root: "},
        {"NewDirectoryInOneEveryoneMayWrite", "open/new", false,
         "can be changed by users other than root: "},
        {"DirectoryOfRootForNobody", "open/roots", true,
         "the directory belongs to another user: "},
        {"NewDirectoryInAStickyOne", "sticky/new", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string scene = dir / c.name;
        fixtures::MakeDirectories(scene + "/theirs");
        ASSERT_EQ(0, chown((scene + "/theirs").c_str(), fixtures::NobodyUid(),
                           fixtures::NogroupGid()));
        fixtures::MakeDirectories(scene + "/open/roots");
        ASSERT_EQ(0, chmod((scene + "/open").c_str(), 0777));
        fixtures::MakeDirectories(scene + "/sticky");
        ASSERT_EQ(0, chmod((scene + "/sticky").c_str(), 01777));
        std::vector<std::string> before = SceneEntries(scene);
        fixtures::RunOptions options;
        options.asNobody = c.asNobody;
        std::string target = scene + "/" + c.directory;
        RunResult run = fixtures::Run(
            {fixtures::ReachableByNobody(fixtures::MkpackagePath()), "--extract", dir / "pkg",
             target},
            options);
        if (!*c.complaint) {
            EXPECT_EQ(0, run.status) << run.err;
            struct stat info;
            ASSERT_EQ(0, lstat((target + "/vontar").c_str(), &info));
            EXPECT_EQ(0u, info.st_uid);
            continue;
        }
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.err.find(std::string(c.complaint) + target)) << run.err;
        EXPECT_EQ(before, SceneEntries(scene));
    }
}

/* ---- The progress line ---- */

/* On a terminal the progress line shows and is wiped at the end; with the
 * error output in a file (every other test here) nothing at all is printed. */
TEST(Mkpackage, ShowsProgressOnATerminalOnly)
{
    TempDir dir("progress");
    fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
    struct {
        std::string command;
        const char *activity;
    } cases[] = {{fixtures::MkpackagePath() + " " + dir / "image" + " " +
                      fixtures::SampleProductPath() + " " + dir / "pkg",
                  "\rmkpackage: packaging "},
                 {fixtures::MkpackagePath() + " --extract " + dir / "pkg" + " " + dir / "out",
                  "\rmkpackage: unpacking "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        /* script gives the command a terminal and copies what it shows. */
        RunResult run = fixtures::Run({"script", "--quiet", "--return", "--command",
                                       c.command + " 2>&1 >/dev/null", "/dev/null"});
        EXPECT_EQ(0, run.status) << run.err;
        std::string::size_type at = run.out.find(c.activity);
        EXPECT_NE(std::string::npos, at) << testing::PrintToString(run.out);
        EXPECT_NE(std::string::npos, run.out.find("%", at)) << testing::PrintToString(run.out);
        EXPECT_EQ(std::string::npos, run.out.find('\n')) << testing::PrintToString(run.out);
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ('\r', run.out.back()) << testing::PrintToString(run.out);
    }
    EXPECT_EQ(Tree(fixtures::SampleProductPath()), Tree(dir / "out"));
}

/* ---- Stopped by a signal ---- */

/* mkpackage is stopped while it works: by SIGTERM while the installer's tar,
 * replaced by a stand-in that leaves its mark and then hangs, unpacks; by
 * SIGTERM and by SIGKILL while it packages a product far too large to finish
 * meanwhile (a sparse file of 6 GiB), once /proc shows its unnamed output
 * open. Each time it ends with the signal's status, the program it ran ended
 * and nothing half-written left: no unpacked file, no package, no temporary
 * file. A run that went on packaging would leave a package behind. */
TEST(Mkpackage, StopSignalLeavesNothingHalfWritten)
{
    const char *unnamedOutputOpen =
        "for fd in /proc/$pid/fd/*; do\n"
        "  case $(readlink \"$fd\") in \"$PWD/out/\"*\" (deleted)\") exit 0;; esac\n"
        "done; exit 1";
    struct {
        const char *name;
        const char *tarScript;  /* the stand-in tar's, before it hangs, or "" for none */
        const char *operands;   /* mkpackage's, in the test directory */
        std::string ready;      /* a shell test that is true once the signal may go */
        const char *signal;
        const char *status;     /* as the shell reports it */
        const char *message;    /* mkpackage's, or "" for none at all */
        std::vector<std::string> entries;
    } cases[] = {
        {"unpacking", "echo partial > partial\n", "--extract pkg out", "[ -e \"$MARK\" ]", "TERM",
         "143\n", "mkpackage: stopped: Terminated\n", {"bin", "image", "mark", "out", "pkg", "product"}},
        {"packaging", "", "image product out/pkg", unnamedOutputOpen, "TERM", "143\n",
         "mkpackage: stopped: Terminated\n", {"bin", "image", "out", "pkg", "product"}},
        {"packaging, killed", "", "image product out/pkg", unnamedOutputOpen, "KILL", "137\n", "",
         {"bin", "image", "out", "pkg", "product"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("stopped");
        /* Where the file system has no unnamed files, a KILL leaves the named
         * temporary file: that case is for file systems that have them. */
        int unnamed = open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (unnamed >= 0)
            close(unnamed);
        else if (std::string(c.signal) == "KILL")
            continue;
        fixtures::WriteFile(dir / "image", fixtures::FakeImage(), 0755);
        ASSERT_EQ(0, fixtures::MakePackage(dir / "image", fixtures::SampleProductPath(),
                                           dir / "pkg").status);
        fixtures::WriteProduct(dir / "product", {{"vontar", launcher, 0755}, {"big", "", 0644}});
        ASSERT_EQ(0, truncate((dir / "product/big").c_str(), 6LL << 30));
        /* An empty DIR to unpack into, or the directory of the new package. */
        fixtures::MakeDirectories(dir / "out");
        fixtures::MakeDirectories(dir / "bin");
        if (*c.tarScript)
            fixtures::WriteFile(dir / "bin/tar",
                                std::string("#!/bin/sh\n") + c.tarScript +
                                    "touch \"$MARK\"\nexec sleep 60\n",
                                0755);
        fixtures::RunOptions options;
        options.setEnv = {{"PATH", dir / "bin:" + std::string(getenv("PATH"))},
                          {"MARK", dir / "mark"}};
        RunResult run = fixtures::Run(
            {"sh", "-c",
             "cd \"$1\" || exit\n" + fixtures::MkpackagePath() + " " + c.operands +
                 " & pid=$!\n"
                 "ready() { " + c.ready + "\n}\n"
                 "n=0; while ! (ready) && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n"
                 "kill -" + c.signal + " $pid; wait $pid; echo $?\n",
             "sh", dir.Path()},
            options);
        EXPECT_EQ(c.status, run.out);
        /* The shell adds its own word on the job's end. */
        EXPECT_NE(std::string::npos, run.err.find(*c.message ? c.message : "")) << run.err;
        if (!*c.message) {
            EXPECT_EQ(std::string::npos, run.err.find("mkpackage:")) << run.err;
        }
        EXPECT_EQ(c.entries, SortedEntries(dir.Path()));
        EXPECT_EQ(std::vector<std::string>(), DirectoryEntries(dir / "out"));
    }
}

/* ---- The packager's kit, installed and as a Debian package ---- */

/* What a packager does with an installed kit: package the sample product
 * with the installer image found under the prefix, check it, unpack it. */
void UsePackagerKit(const std::string &prefix, const std::string &work)
{
    std::string mkpackage = prefix + "/bin/mkpackage", package = work + "/setup";
    RunResult made = fixtures::Run({mkpackage, fixtures::SampleProductPath(), package});
    ASSERT_EQ(0, made.status) << made.err;
    std::string image = fixtures::ReadFile(prefix + "/lib/vontaro/installer");
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(fixtures::ReadFile(package).compare(0, image.size(), image) == 0);
    RunResult checked = fixtures::Run({mkpackage, "--check", package});
    EXPECT_EQ(0, checked.status) << checked.err;
    RunResult unpacked = fixtures::Run({mkpackage, "--extract", package, work + "/unpacked"});
    EXPECT_EQ(0, unpacked.status) << unpacked.err;
    EXPECT_EQ(Tree(fixtures::SampleProductPath()), Tree(work + "/unpacked"));
    fixtures::Run({"rm", "-rf", package, work + "/unpacked"});
}

/* cmake --install into a temporary prefix; the prefix then moves, and the
 * installed mkpackage still finds its installer image. The manual page reads
 * with man -l. */
TEST(PackagerKit, InstallsIntoAPrefixThatCanMove)
{
    TempDir dir("kit");
    RunResult installed = fixtures::Run(
        {VONTARO_CMAKE_COMMAND, "--install", VONTARO_BUILD_DIR, "--prefix", dir / "usr"});
    ASSERT_EQ(0, installed.status) << installed.err;
    for (const char *file : {"usr/bin/mkpackage", "usr/lib/vontaro/installer",
                             "usr/share/man/man1/mkpackage.1"})
        EXPECT_TRUE(fixtures::PathExists(dir / file)) << file;
    UsePackagerKit(dir / "usr", dir.Path());
    ASSERT_EQ(0, rename((dir / "usr").c_str(), (dir / "opt").c_str()));
    UsePackagerKit(dir / "opt", dir.Path());

    fixtures::RunOptions options;
    options.setEnv = {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}};
    RunResult manual =
        fixtures::Run({"man", "--warnings", "-l", dir / "opt/share/man/man1/mkpackage.1"}, options);
    EXPECT_EQ(0, manual.status) << manual.err;
    EXPECT_EQ("", manual.err);
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE LAUNCHER",
                                "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"})
        EXPECT_NE(std::string::npos, manual.out.find(std::string("\n") + section + "\n"))
            << section;
    EXPECT_NE(std::string::npos, manual.out.find("\n       SOURCE_DATE_EPOCH\n"));
}

/* The value of a field of a Debian package's control file. */
std::string ControlField(const std::string &info, const std::string &field)
{
    std::string::size_type at = info.find("\n " + field + ": ");
    if (at == std::string::npos)
        return "";
    at += field.size() + 4;
    return info.substr(at, info.find('\n', at) - at);
}

/* make deb's script makes the Debian package in a temporary directory,
 * twice, byte for byte the same; nothing is installed on this machine.
 * dpkg-deb shows its control fields and unpacks it into another directory,
 * where its mkpackage makes, checks and unpacks a package, and lintian finds
 * no error or warning in it. */
TEST(PackagerKit, DebianPackageCarriesAWorkingKit)
{
    TempDir dir("deb");
    std::vector<std::string> debs;
    for (const char *out : {"out", "again"}) {
        RunResult packed = fixtures::Run(
            {"sh", VONTARO_SOURCE_DIR "/tools/make-deb.sh", VONTARO_BUILD_DIR, dir / out});
        ASSERT_EQ(0, packed.status) << packed.out << packed.err;
        std::vector<std::string> names = DirectoryEntries(dir / out);
        ASSERT_EQ(1u, names.size()) << packed.out;
        ASSERT_EQ(".deb", names[0].substr(names[0].size() - 4));
        debs.push_back(dir / out + "/" + names[0]);
    }
    std::string deb = fixtures::ReadFile(debs[0]);
    EXPECT_FALSE(deb.empty());
    EXPECT_TRUE(deb == fixtures::ReadFile(debs[1]));

    RunResult info = fixtures::Run({"dpkg-deb", "--info", debs[0]});
    ASSERT_EQ(0, info.status) << info.err;
    EXPECT_EQ("vontaro-mkpackage", ControlField(info.out, "Package"));
    std::string depends = ", " + ControlField(info.out, "Depends") + ",";
    for (const char *needed : {"bzip2", "libc6", "libarchive13", "libbz2-1.0"})
        EXPECT_TRUE(std::regex_search(depends, std::regex(std::string(", ") + needed + "[ ,]")))
            << needed << " in" << depends;
    /* The installer image's libraries are not mkpackage's. */
    for (const char *unneeded : {"libx11", "libxft", "libxext"})
        EXPECT_EQ(std::string::npos, depends.find(unneeded)) << depends;
    /* A synopsis, then a long description wrapped over several lines. */
    EXPECT_EQ("makes self-extracting Vontaro 7 installer packages",
              ControlField(info.out, "Description"));
    std::vector<std::string> longText =
        Lines(info.out.substr(info.out.find('\n', info.out.find(" Description: ")) + 1));
    EXPECT_LE(3u, longText.size()) << info.out;
    for (const std::string &line : longText)
        EXPECT_TRUE(line.size() <= 81 && line.compare(0, 2, "  ") == 0) << line;

    RunResult contents = fixtures::Run({"dpkg-deb", "--contents", debs[0]});
    ASSERT_EQ(0, contents.status) << contents.err;
    for (const char *file : {"./usr/share/man/man1/mkpackage.1.gz",
                             "./usr/share/doc/vontaro-mkpackage/copyright",
                             "./usr/share/doc/vontaro-mkpackage/changelog.gz",
                             "./usr/share/doc/vontaro-mkpackage/README.md.gz"})
        EXPECT_NE(std::string::npos, contents.out.find(std::string(" ") + file + "\n")) << file;
    EXPECT_EQ(std::string::npos, contents.out.find("mkpackage.1\n")) << contents.out;

    RunResult unpacked = fixtures::Run({"dpkg-deb", "-x", debs[0], dir / "root"});
    ASSERT_EQ(0, unpacked.status) << unpacked.err;
    /* The README, with the launcher's contract, as it is in the tree. */
    RunResult readme =
        fixtures::Run({"gunzip", "-c", dir / "root/usr/share/doc/vontaro-mkpackage/README.md.gz"});
    EXPECT_EQ(0, readme.status) << readme.err;
    EXPECT_TRUE(readme.out == fixtures::ReadFile(VONTARO_SOURCE_DIR "/README.md"));
    RunResult symbols = fixtures::Run({"file", "-L", dir / "root/usr/bin/mkpackage"});
    EXPECT_NE(std::string::npos, symbols.out.find(", stripped")) << symbols.out;
    UsePackagerKit(dir / "root/usr", dir.Path());

    RunResult lintian = fixtures::Run({"lintian", "--fail-on", "error,warning", debs[0]});
    EXPECT_EQ(0, lintian.status) << lintian.out << lintian.err;
}

} // namespace
