/* ResourceFileLanguageTest.cpp: the language by which the installer finds
 * its resource files (%L in XFILESEARCHPATH) is the one an ordinary toolkit
 * program without a language procedure uses, the combo box demo linked
 * against the shared toolkit, whatever locale the installer takes up for its
 * text: a packager's translated app-defaults file is found as the toolkit
 * finds it. Each language's file gives the window an icon name naming it. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <string>
#include <utility>
#include <vector>

using e2e::InstallerRun;
using e2e::StartOptions;

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

/* The ordinary toolkit program: the same lookup, its own class. */
const char referenceProgram[] = VONTARO_BUILD_DIR "/combobox-demo";
const char referenceClass[] = "ComboBoxDemo";

/* The languages that have a file, "" for the file found with no language. */
const char *const fileLanguages[] = {"", "C", "C.UTF-8", "de_DE.UTF-8", "fr_FR", "it_IT"};

const char iconNamePrefix[] = "language ";

/* What a window's icon name says its file's language is; "none" when no file
 * of these gave it its icon name. (The demo sets its title itself.) */
std::string LanguageOfIconName(Window shell)
{
    std::string iconName = blackbox::GetTextProperty(shell, "WM_ICON_NAME");
    if (iconName.compare(0, sizeof iconNamePrefix - 1, iconNamePrefix) != 0)
        return "none: " + iconName;
    return iconName.substr(sizeof iconNamePrefix - 1);
}

} // namespace

class ResourceFileLanguageTest : public e2e::PackageSuite {
protected:
    /* One file for each language and each program, below its language's
     * directory; the empty language's file is found through "//". */
    ResourceFileLanguageTest() : files_("language-files")
    {
        for (const char *language : fileLanguages) {
            std::string directory = files_ / language;
            fixtures::MakeDirectories(directory);
            fixtures::WriteFile(directory + "/BrisvaleInstaller",
                                std::string("BrisvaleInstaller.width: 489\n"
                                            "BrisvaleInstaller.height: 350\n"
                                            "BrisvaleInstaller.iconName: ") +
                                    iconNamePrefix + language + "\n");
            fixtures::WriteFile(directory + "/" + referenceClass,
                                std::string(referenceClass) + ".iconName: " + iconNamePrefix +
                                    language + "\n");
        }
        fixtures::MakeDirectories(files_ / "home");
    }

    /* Only the test's files are searched: no user files, no other directory. */
    Environment Searched(const Environment &more)
    {
        Environment environment = {{"XFILESEARCHPATH", files_ / "%L/%N"},
                                   {"XUSERFILESEARCHPATH", files_ / "no-user-files/%N"},
                                   {"XENVIRONMENT", files_ / "no-environment-file"},
                                   {"HOME", files_ / "home"}};
        environment.insert(environment.end(), more.begin(), more.end());
        return environment;
    }
    /* The locale variables the case does not set are not set at all. */
    static std::vector<std::string> Unset(const Environment &environment)
    {
        std::vector<std::string> unset;
        for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            bool set = false;
            for (const auto &entry : environment)
                set = set || entry.first == variable;
            if (!set)
                unset.push_back(variable);
        }
        return unset;
    }

    /* The language of the file the combo box demo finds. */
    std::string ReferenceLanguage(const Environment &environment,
                                  const std::vector<std::string> &options)
    {
        static int runs = 0;
        std::string name = "vontaroreference" + std::to_string(++runs);
        fixtures::ProcessOptions process;
        process.argv = {referenceProgram, "-name", name};
        process.argv.insert(process.argv.end(), options.begin(), options.end());
        process.setEnv = Searched(environment);
        process.unsetEnv = Unset(environment);
        fixtures::Process reference(process);
        blackbox::WindowMatch match;
        match.instance = name;
        match.wmClass = referenceClass;
        Window shell = blackbox::WaitForTopLevel(match, 20000 * e2e::slowdown);
        if (!shell)
            return "no window: " + reference.Stderr();
        return LanguageOfIconName(shell);
    }

    /* The language of the file the installer finds, and the locale it took
     * up for text as its window tells the window manager (WM_LOCALE_NAME). */
    std::string InstallerLanguage(const Environment &environment,
                                  const std::vector<std::string> &options,
                                  std::string *textLocale = nullptr)
    {
        StartOptions start;
        start.argv = {package_->path};
        start.argv.insert(start.argv.end(), options.begin(), options.end());
        start.setEnv = Searched(environment);
        start.unsetEnv = Unset(environment);
        InstallerRun run(*package_, start);
        if (!run.WaitForWindow())
            return "no window: " + run.Process().Stderr();
        EXPECT_EQ("", run.Process().Stderr());
        if (textLocale)
            *textLocale = blackbox::GetTextProperty(run.Shell(), "WM_LOCALE_NAME");
        return LanguageOfIconName(run.Shell());
    }

    fixtures::TempDir files_;
};

/* The locale taken up for text is not the language of the files: a locale
 * that is not installed, one overridden by LC_ALL, none at all, or a language
 * option, which the toolkit reads only for a language procedure. The locale
 * for text stays the one taken up before. */
TEST_F(ResourceFileLanguageTest, FilesAreFoundByTheLanguageTheToolkitUsesWithoutALanguageProcedure)
{
    /* Where the C library finds no locale at all. */
    std::string noLocales = files_ / "no-locales";
    fixtures::MakeDirectories(noLocales);
    struct Case {
        const char *what;
        Environment environment;
        std::vector<std::string> options;
        const char *language, *textLocale;
    } cases[] = {
        {"LANG of a locale that is not installed",
         {{"LANG", "de_DE.UTF-8"}, {"LOCPATH", noLocales}}, {}, "de_DE.UTF-8", "C"},
        {"LC_ALL=C and LANG", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, {}, "de_DE.UTF-8", "C"},
        {"LC_ALL=C alone", {{"LC_ALL", "C"}}, {}, "", "C"},
        {"an installed locale", {{"LANG", "C.UTF-8"}}, {}, "C.UTF-8", "C.UTF-8"},
        {"-xnllanguage", {{"LANG", "de_DE.UTF-8"}, {"LOCPATH", noLocales}},
         {"-xnllanguage", "fr_FR"}, "de_DE.UTF-8", "C"},
        {"-xrm of xnlLanguage", {{"LC_ALL", "C"}}, {"-xrm", "*xnlLanguage: fr_FR"}, "", "C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.language, ReferenceLanguage(c.environment, c.options));
        std::string textLocale;
        EXPECT_EQ(c.language, InstallerLanguage(c.environment, c.options, &textLocale));
        EXPECT_EQ(c.textLocale, textLocale);
    }
}

/* The user's own resources name the language for both, also over an option. */
TEST_F(ResourceFileLanguageTest, XnlLanguageOfTheUsersResourcesNamesTheFiles)
{
    fixtures::WriteFile(files_ / "home/.Xdefaults", "*xnlLanguage: it_IT\n");
    struct Case {
        const char *what;
        std::vector<std::string> options;
    } cases[] = {{"alone", {}}, {"with -xnllanguage", {"-xnllanguage", "fr_FR"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Environment environment = {{"LANG", "de_DE.UTF-8"}};
        EXPECT_EQ("it_IT", ReferenceLanguage(environment, c.options));
        EXPECT_EQ("it_IT", InstallerLanguage(environment, c.options));
    }
}
