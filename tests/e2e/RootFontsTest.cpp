/* RootFontsTest.cpp: root's fonts in a UTF-8 locale, where they come through
 * fontconfig: the configuration is the system's alone, whatever the caller's
 * environment names, and the font caches root writes are root's alone to
 * change, whatever the caller's umask. Root runs the installer as su or
 * sudo -E would leave it; nobody is the other user. The UTF-8 locale is
 * generated with localedef into a private directory (LOCPATH). */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using e2e::InstallerRun;
using e2e::StartOptions;

namespace {

const char utf8Locale[] = "de_DE.UTF-8";
/* Where the system's configuration keeps its caches and looks for local fonts. */
const char systemCaches[] = "/var/cache/fontconfig";
const char localFonts[] = "/usr/local/share/fonts";

/* The names in a directory, each with its inode and modification time, which
 * change when fontconfig writes a cache anew. */
struct Written {
    ino_t inode;
    long long modified;
    mode_t mode;
};
std::map<std::string, Written> Listing(const std::string &directory)
{
    std::map<std::string, Written> names;
    DIR *listing = opendir(directory.c_str());
    if (!listing)
        return names;
    while (const struct dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        struct stat info;
        if (name == "." || name == ".." || lstat((directory + "/" + name).c_str(), &info) != 0)
            continue;
        names[name] = {info.st_ino,
                       (long long)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
                       info.st_mode};
    }
    closedir(listing);
    return names;
}

/* A font directory of the system's that no cache knows yet, removed with the
 * caches made for it when the test ends. */
class StaleFontDirectory {
public:
    StaleFontDirectory()
    {
        madeLocalFonts_ = !fixtures::PathExists(localFonts);
        cachesBefore_ = Listing(systemCaches);
        path_ = std::string(localFonts) + "/vontaro-test-" + std::to_string(getpid());
        fixtures::MakeDirectories(path_, 0755);
        fixtures::WriteFile(path_ + "/VontaroTestSans.ttf",
                            fixtures::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                            0644);
    }
    /* A cache rewritten for the directories that stay is left, as any run
     * of fontconfig would leave it, but never writable by others. */
    ~StaleFontDirectory()
    {
        fixtures::RemoveTree(madeLocalFonts_ ? std::string(localFonts) : path_);
        for (const auto &cache : Listing(systemCaches)) {
            std::string path = std::string(systemCaches) + "/" + cache.first;
            if (!cachesBefore_.count(cache.first))
                unlink(path.c_str());
            else if (cache.second.mode & 022)
                chmod(path.c_str(), cache.second.mode & 0755);
        }
    }
    StaleFontDirectory(const StaleFontDirectory &) = delete;
    StaleFontDirectory &operator=(const StaleFontDirectory &) = delete;
    const std::map<std::string, Written> &CachesBefore() const { return cachesBefore_; }

private:
    bool madeLocalFonts_ = false;
    std::string path_;
    std::map<std::string, Written> cachesBefore_;
};

class RootFontsTest : public e2e::PackageSuite {
protected:
    static void SetUpTestSuite()
    {
        e2e::PackageSuite::SetUpTestSuite();
        locales_ = std::make_unique<fixtures::TempDir>("locales");
        fixtures::Run({"localedef", "-i", "de_DE", "-f", "UTF-8", *locales_ / utf8Locale});
    }
    static void TearDownTestSuite()
    {
        locales_.reset();
        e2e::PackageSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        e2e::PackageSuite::SetUp();
        ASSERT_TRUE(fixtures::PathExists(*locales_ / utf8Locale + "/LC_CTYPE"))
            << "localedef could not make the test locale";
    }

    /* Root in the UTF-8 locale, its window shown. */
    static StartOptions AsRootInUtf8()
    {
        StartOptions options;
        options.setEnv = {{"LC_ALL", utf8Locale}, {"LOCPATH", locales_->Path()}};
        return options;
    }

    static inline std::unique_ptr<fixtures::TempDir> locales_;
};

/* nobody's configuration lists the system's fonts into a cache directory of
 * theirs: root, started with FONTCONFIG_FILE naming it, writes nothing there,
 * and the launcher still gets the variable. */
TEST_F(RootFontsTest, FontconfigFileOfAnotherUserIsNotRootsConfiguration)
{
    fixtures::TempDir theirs("their-fontconfig");
    std::string cache = theirs / "cache";
    e2e::MakeNobodyDirectory(cache);
    std::string configuration = theirs.WriteFile(
        "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts</dir>\n"
                      "<cachedir>" + cache + "</cachedir>\n</fontconfig>\n");
    ASSERT_EQ(0, chown(configuration.c_str(), fixtures::NobodyUid(), fixtures::NogroupGid()));

    /* Its launcher records the variable as it finds it. */
    e2e::TestPackage package(2000, "#!/bin/sh\n"
                                   "echo \"FONTCONFIG_FILE=$FONTCONFIG_FILE\" >\"$VONTARO_RECORD.part\"\n"
                                   "mv \"$VONTARO_RECORD.part\" \"$VONTARO_RECORD\"\n");
    ASSERT_TRUE(package.built) << package.error;
    StartOptions options = AsRootInUtf8();
    options.setEnv.push_back({"FONTCONFIG_FILE", configuration});
    InstallerRun run(package, options);
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
    e2e::Key(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2));
    fixtures::TempDir area("e2e-root-fonts");
    std::string destination = area / "Vontaro7";
    ASSERT_TRUE(run.TypeDestination(destination));
    ASSERT_TRUE(run.Click("page2finish"));
    e2e::LauncherRecord record;
    ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();

    EXPECT_TRUE(Listing(cache).empty()) << Listing(cache).begin()->first;
    /* The environment reaches the launcher as it was given. */
    EXPECT_EQ(configuration, record.values["FONTCONFIG_FILE"]);
}

/* Under the caller's umask 000, root finds a system font directory whose
 * cache is stale and writes the cache anew: nobody else may write it. */
TEST_F(RootFontsTest, FontCachesRootWritesUnderUmask000AreRootsAlone)
{
    StaleFontDirectory fonts;
    StartOptions options = AsRootInUtf8();
    options.umask = 0;
    {
        InstallerRun run(*package_, options);
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
    }
    int written = 0;
    for (const auto &cache : Listing(systemCaches)) {
        auto before = fonts.CachesBefore().find(cache.first);
        if (before != fonts.CachesBefore().end() && before->second.inode == cache.second.inode &&
            before->second.modified == cache.second.modified)
            continue;
        ++written;
        EXPECT_EQ(0u, cache.second.mode & 022) << cache.first << " " << std::oct
                                               << (cache.second.mode & 0777);
    }
    EXPECT_LT(0, written) << "root wrote no font cache";
}

} // namespace
