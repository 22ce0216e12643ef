/* UserLocaleTest.cpp: the installer in the user's locale: typed letters
 * reach the file system in the locale's encoding, a home directory with
 * accented letters is suggested, shown and installed into, one that is not
 * text in the locale is left out, one named in a script the fallback font's
 * face lacks is shown with an installed face that has it, an error message
 * names a path with its characters, and locales the installer cannot take
 * up, or single-byte ones, change nothing a user sees. The test locales are generated with localedef
 * into a private directory (LOCPATH). */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"
#include "PrivateServer.h"
#include "WizardWalk.h"
#include "UserLocale.h"

#include <X11/extensions/XTest.h>

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

namespace {

const char utf8Locale[] = "de_DE.UTF-8";
const char latin1Locale[] = "de_DE.ISO-8859-1";
/* Known to the C library (generated here), unknown to Xlib. */
const char unknownToXLocale[] = "qq_QQ.UTF-8";

const char groesseUtf8[] = "gr\xc3\xb6\xc3\x9f" "e";
const char groesseLatin1[] = "gr\xf6\xdf" "e";

/* Presses keys by keysym on the test display. Keysyms the keyboard map lacks
 * (the test server's map is a US one) are put on a spare keycode first, as a
 * keyboard with those letters would have them. */
void PressKeysyms(const std::vector<KeySym> &keys)
{
    Display *display = blackbox::BlackBoxDisplay();
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display, &low, &high);
    for (KeySym key : keys) {
        KeyCode code = XKeysymToKeycode(display, key);
        if (code == 0) {
            KeySym *map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
            for (int c = high; c >= low && code == 0; --c) {
                bool unused = true;
                for (int i = 0; i < perCode; ++i)
                    unused = unused && map[(c - low) * perCode + i] == NoSymbol;
                if (unused)
                    code = KeyCode(c);
            }
            XFree(map);
            KeySym both[2] = {key, key};
            XChangeKeyboardMapping(display, code, 2, both, 1);
            XSync(display, False);
            /* This connection's own idea of the map follows the change. */
            XEvent mapping;
            mapping.xmapping.type = MappingNotify;
            mapping.xmapping.display = display;
            mapping.xmapping.request = MappingKeyboard;
            mapping.xmapping.first_keycode = code;
            mapping.xmapping.count = 1;
            XRefreshKeyboardMapping(&mapping.xmapping);
        }
        ASSERT_NE(0, code);
        /* Held back 2 ms, as xtest::PressKey does: Motif takes two presses
         * with one timestamp for one. */
        XTestFakeKeyEvent(display, code, True, 2);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
}

/* Types UTF-8 text (characters up to U+07FF) as a keyboard with those
 * letters would: a Latin-1 letter's keysym is its code point, any other
 * letter's the Unicode keysym. */
void TypeLetters(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            e2e::Type(std::string(1, text[i]));
        } else if ((byte & 0xe0) == 0xc0 && i + 1 < text.size()) {
            unsigned char next = static_cast<unsigned char>(text[++i]);
            KeySym letter = KeySym(((byte & 0x1f) << 6) | (next & 0x3f));
            PressKeysyms({letter < 0x100 ? letter : 0x1000000 + letter});
        } else {
            ADD_FAILURE() << "only letters up to U+07FF can be typed";
        }
    }
}

class UserLocaleTest : public e2e::PackageSuite {
protected:
    /* The locales, then the reference window in the UTF-8 locale, as the
     * installer shows it there with a home in Han letters: error dialogs are
     * compared with it. */
    static void SetUpTestSuite()
    {
        e2e::PackageSuite::SetUpTestSuite();
        locales_ = std::make_unique<fixtures::TempDir>("locales");
        struct Source {
            const char *name, *definition, *charmap;
        } sources[] = {{utf8Locale, "de_DE", "UTF-8"},
                       {latin1Locale, "de_DE", "ISO-8859-1"},
                       {unknownToXLocale, "de_DE", "UTF-8"}};
        for (const Source &source : sources) {
            fixtures::Run({"localedef", "-i", source.definition, "-f", source.charmap,
                           *locales_ / source.name});
            localesMade_ = localesMade_ && fixtures::PathExists(*locales_ / source.name + "/LC_CTYPE");
        }
        const char *own = getenv("LC_ALL");
        std::string saved = own ? own : "";
        const char *ownHome = getenv("HOME");
        std::string savedHome = ownHome ? ownHome : "";
        setenv("LOCPATH", locales_->Path().c_str(), 1);
        setenv("LC_ALL", utf8Locale, 1);
        /* A home in Han letters, so that the reference has their face too. */
        setenv("HOME", "/home/\xe5\xbc\xa0\xe4\xbc\x9f", 1);
        TakeUpUserLocale();
        e2e::OpenReferenceSession();
        unsetenv("LOCPATH");
        if (own)
            setenv("LC_ALL", saved.c_str(), 1);
        else
            unsetenv("LC_ALL");
        if (ownHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
    }
    static void TearDownTestSuite()
    {
        locales_.reset();
        e2e::PackageSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        e2e::PackageSuite::SetUp();
        ASSERT_TRUE(localesMade_) << "localedef could not make the test locales";
    }

    /* Options for an installer run as nobody in a locale. */
    static StartOptions InLocale(const std::string &locale)
    {
        StartOptions options;
        options.asNobody = true;
        options.setEnv = {{"LC_ALL", locale}, {"LOCPATH", locales_->Path()}};
        return options;
    }

    /* Accepts the license and waits for page 2. */
    static void ToPage2(InstallerRun &run)
    {
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
    }

    /* Finish, then what the launcher found: its working directory is the
     * destination, byte for byte. */
    static void ExpectInstalledInto(InstallerRun &run, const std::string &destination)
    {
        ASSERT_TRUE(run.Click("page2finish"));
        LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        EXPECT_EQ(destination, record.values["cwd"]);
        EXPECT_TRUE(fixtures::PathExists(destination + "/vontar"));
    }

    static inline std::unique_ptr<fixtures::TempDir> locales_;
    static inline bool localesMade_ = true;
};

/* The right edge of the ink in a field: the last column with a pixel that is
 * not the field's background (its middle row's colour at the far right). */
int InkRightEdge(const blackbox::Image &field)
{
    unsigned long background = field.At(field.width - 12, field.height / 2);
    int edge = -1;
    for (int y = 6; y < field.height - 6; ++y)
        for (int x = 6; x < field.width - 6; ++x)
            if (field.At(x, y) != background && x > edge)
                edge = x;
    return edge;
}

} // namespace

/* Typed letters become the locale's bytes in the directory made and in the
 * launcher's working directory; a locale Xlib does not support, and an input
 * method that is not running, change that silently. */
TEST_F(UserLocaleTest, TypedLettersReachTheFileSystemInTheLocalesEncoding)
{
    struct Case {
        const char *locale, *modifiers, *bytes;
    } cases[] = {
        {utf8Locale, nullptr, groesseUtf8},
        {latin1Locale, nullptr, groesseLatin1},
        {"C", nullptr, groesseLatin1},
        {unknownToXLocale, nullptr, groesseLatin1},
        {utf8Locale, "@im=nothing-running-here", groesseUtf8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.modifiers ? c.modifiers : ""));
        StartOptions options = InLocale(c.locale);
        if (c.modifiers)
            options.setEnv.push_back({"XMODIFIERS", c.modifiers});
        InstallerRun run(*package_, options);
        ASSERT_NO_FATAL_FAILURE(ToPage2(run));
        std::string parent = run.WorkPath("destinations");
        e2e::MakeNobodyDirectory(parent);
        ASSERT_TRUE(run.TypeDestination(parent + "/"));
        TypeLetters(groesseUtf8);
        /* What a UTF-8 terminal pastes from the field: the same letters. The
         * field still owns the selection that the typing replaced: the
         * selection is read once the keys are handled. */
        run.Settle();
        EXPECT_EQ(parent + "/" + groesseUtf8, run.Destination());

        ExpectInstalledInto(run, parent + "/" + c.bytes);
        EXPECT_EQ("", run.Process().Stderr());
    }
}

/* A home directory with accented letters: suggested as its characters, shown
 * as the same letters typed are shown, and installed into byte for byte. */
TEST_F(UserLocaleTest, HomeWithAccentedLettersIsSuggestedShownAndInstalledInto)
{
    fixtures::TempDir homes("locale-home");
    std::string home = homes / "h\xc3\xb6/\xc3\xbc" "bung";
    e2e::MakeNobodyDirectory(home);
    StartOptions options = InLocale(utf8Locale);
    options.setEnv.push_back({"HOME", home});
    InstallerRun run(*package_, options);
    ASSERT_NO_FATAL_FAILURE(ToPage2(run));
    std::string suggestion = home + "/Vontaro7";

    /* The suggestion as it came up, and the same path typed, then once more
     * with plain letters for the accented ones; each time with the cursor
     * at the start and the focus out of the field, as at first. */
    Window field = run.Screen().DestinationField();
    blackbox::Image suggested, typed, plain;
    ASSERT_TRUE(blackbox::CaptureSettled(field, &suggested));
    auto show = [&](const std::string &text, blackbox::Image *image) {
        ASSERT_TRUE(run.TypeDestination(""));
        TypeLetters(text);
        e2e::Key(XK_Home);
        e2e::Key(XK_Tab);
        run.Settle();
        ASSERT_TRUE(blackbox::CaptureSettled(field, image));
    };
    ASSERT_NO_FATAL_FAILURE(show(suggestion, &typed));
    EXPECT_TRUE(suggested == typed) << "the suggestion is not shown as the typed letters are";
    ASSERT_NO_FATAL_FAILURE(show(homes / "ho/ubung/Vontaro7", &plain));
    /* An accented letter is one glyph as wide as its plain letter: the ink
     * ends where it does for the plain letters, and only the accents differ. */
    EXPECT_FALSE(typed == plain);
    EXPECT_EQ(InkRightEdge(plain), InkRightEdge(typed));

    ASSERT_NO_FATAL_FAILURE(show(suggestion, &typed));
    EXPECT_EQ(suggestion, run.Destination());
    ExpectInstalledInto(run, suggestion);
}

/* A home that is not text in the locale would come back from the field as
 * another path: it is left out, and the next suggestion comes first. In the C
 * locale the same bytes are text and the suggestion installs into them. */
TEST_F(UserLocaleTest, HomeThatIsNotTextInTheLocaleIsLeftOutOrInstalledIntoByteForByte)
{
    struct Case {
        const char *locale;
        bool suggested;
    } cases[] = {{utf8Locale, false}, {"C", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        fixtures::TempDir homes("locale-home");
        std::string home = homes / "\xfc" "bung";
        e2e::MakeNobodyDirectory(home);
        StartOptions options = InLocale(c.locale);
        options.setEnv.push_back({"HOME", home});
        InstallerRun homed(*package_, options);
        ASSERT_NO_FATAL_FAILURE(ToPage2(homed));
        if (!c.suggested) {
            EXPECT_EQ("/usr/local/Vontaro7", homed.Destination());
            continue;
        }
        e2e::Key(XK_Return);
        LauncherRecord record;
        ASSERT_TRUE(homed.WaitForRecord(&record)) << homed.Process().Stderr();
        EXPECT_EQ(home + "/Vontaro7", record.values["cwd"]);
    }
}

/* Letters that no font has are drawn as the font's default glyph: a home
 * named with Ethiopic, Cherokee and Yi letters, which no installed font has,
 * is suggested exactly as one named with as many characters of the private
 * use area, which no font has, and not as other letters of some other
 * character set. */
TEST_F(UserLocaleTest, LettersNoFontHasAreDrawnAsTheDefaultGlyph)
{
    fixtures::TempDir homes("locale-home");
    const std::string names[] = {
        "\xe1\x88\x80\xe1\x8e\xa0\xea\x80\x80",  /* "ሀᎠꀀ": U+1200, U+13A0, U+A000 */
        "\xee\x80\x80\xee\x80\x81\xee\x80\x82",  /* U+E000 to U+E002 */
    };
    blackbox::Image fields[2];
    for (int i = 0; i < 2; ++i) {
        std::string home = homes / names[i];
        SCOPED_TRACE(home);
        e2e::MakeNobodyDirectory(home);
        StartOptions options = InLocale(utf8Locale);
        options.setEnv.push_back({"HOME", home});
        InstallerRun run(*package_, options);
        ASSERT_NO_FATAL_FAILURE(ToPage2(run));
        /* The field as it came up: nothing selected, the focus elsewhere. */
        ASSERT_TRUE(blackbox::CaptureSettled(run.Screen().DestinationField(), &fields[i]));
        EXPECT_EQ(home + "/Vontaro7", run.Destination());
        EXPECT_EQ("", run.Process().Stderr());
    }
    EXPECT_TRUE(fields[0] == fields[1])
        << "letters no font has are not drawn as the default glyph";
}

/* The pixels of a window that lie outside a rectangle of it differ. */
bool DifferOutside(const blackbox::Image &one, const blackbox::Image &other,
                   const blackbox::Rect &left)
{
    if (one.width != other.width || one.height != other.height)
        return true;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            bool inside = x >= left.x && x < left.x + left.width && y >= left.y &&
                          y < left.y + left.height;
            if (!inside && one.At(x, y) != other.At(x, y))
                return true;
        }
    return false;
}

/* A home named in the user's own script, which the fallback font's face
 * lacks and an installed face (a CJK one) has: the suggestion shows a glyph
 * of its own for each letter, not the default glyph as letters no font has,
 * and the field, the window and the list keep the size they have with a
 * plain home. Only the destination field and its list take that face: page 1,
 * and page 2 but for the field with its arrow (the frame's title, the
 * buttons), look exactly as with a plain home. */
TEST_F(UserLocaleTest, LettersOfTheUsersScriptAreDrawnWithAFaceThatHasThem)
{
    fixtures::TempDir homes("locale-home");
    struct Home {
        const char *what, *name;
    } cases[] = {
        {"Han", "\xe5\xbc\xa0\xe4\xbc\x9f"},           /* "张伟" */
        {"other Han", "\xe6\x9d\x8e\xe6\x98\x8e"},     /* "李明" */
        {"no font has them", "\xee\x80\x80\xee\x80\x81"},  /* U+E000, U+E001 */
        {"plain", "zw"},
    };
    const int count = sizeof cases / sizeof cases[0];
    for (const char *locale : {utf8Locale, "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        blackbox::Image fields[count], firstPages[count], secondPages[count];
        blackbox::Placement shells[count], fieldPlaces[count], lists[count];
        blackbox::Rect comboBoxes[count];
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(cases[i].what);
            std::string home = homes / cases[i].name;
            e2e::MakeNobodyDirectory(home);
            StartOptions options = InLocale(locale);
            options.setEnv.push_back({"HOME", home});
            InstallerRun run(*package_, options);
            ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
            ASSERT_TRUE(blackbox::CaptureSettled(run.Shell(), &firstPages[i]));
            e2e::Key(XK_Return);
            ASSERT_TRUE(run.WaitForPage(2));
            Window field = run.Screen().DestinationField();
            ASSERT_TRUE(blackbox::CaptureSettled(field, &fields[i]));
            ASSERT_TRUE(blackbox::CaptureSettled(run.Shell(), &secondPages[i]));
            ASSERT_TRUE(blackbox::PlacementOf(run.Shell(), &shells[i]));
            ASSERT_TRUE(blackbox::PlacementOf(field, &fieldPlaces[i]));
            blackbox::Placement arrow;
            ASSERT_TRUE(blackbox::PlacementOf(run.Screen().ListArrow(), &arrow));
            /* The field and its arrow, in the shell's coordinates. */
            const blackbox::Rect &shell = shells[i].onRoot, &text = fieldPlaces[i].onRoot;
            int top = std::min(text.y, arrow.onRoot.y);
            int bottom = std::max(text.y + text.height, arrow.onRoot.y + arrow.onRoot.height);
            comboBoxes[i] = {text.x - shell.x, top - shell.y,
                             arrow.onRoot.x + arrow.onRoot.width - text.x, bottom - top};
            EXPECT_EQ(home + "/Vontaro7", run.Destination());
            /* The list the arrow posts, with all three suggestions. */
            std::vector<Window> before = walk::ShownOnRoot();
            ASSERT_TRUE(blackbox::ClickWindow(run.Screen().ListArrow()));
            Window list = 0;
            ASSERT_TRUE(fixtures::WaitFor([&] { return (list = walk::NewOnRoot(before)) != 0; }));
            ASSERT_TRUE(blackbox::PlacementOf(list, &lists[i]));
            e2e::Key(XK_Escape);
            EXPECT_TRUE(blackbox::WaitForGone(list));
            EXPECT_EQ("", run.Process().Stderr());
        }
        EXPECT_FALSE(fields[0] == fields[2]) << "the Han letters are drawn as the default glyph";
        EXPECT_FALSE(fields[0] == fields[1]) << "different Han letters are drawn alike";
        const int plain = count - 1;
        for (int i = 0; i < plain; ++i) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_EQ(shells[plain].onRoot.width, shells[i].onRoot.width);
            EXPECT_EQ(shells[plain].onRoot.height, shells[i].onRoot.height);
            EXPECT_EQ(fieldPlaces[plain].onRoot.height, fieldPlaces[i].onRoot.height);
            EXPECT_EQ(lists[plain].onRoot.height, lists[i].onRoot.height);
            EXPECT_TRUE(firstPages[plain] == firstPages[i]) << "page 1 is restyled";
            EXPECT_FALSE(DifferOutside(secondPages[plain], secondPages[i], comboBoxes[plain]))
                << "page 2 is restyled outside the destination field";
        }
    }
}

/* An error message that names a path in the user's script is drawn whole
 * in the face that has its letters, as the dialog the installer's own code
 * shows for it, and not as the default glyph of letters no font has; one that
 * names no path keeps the face of every other text, as with a plain home. */
TEST_F(UserLocaleTest, ErrorMessageNamingAPathInTheUsersScriptIsDrawnInItsFace)
{
    fixtures::TempDir homes("locale-home");
    struct Home {
        const char *what, *name, *noFontHasThem;
    } cases[] = {
        {"Han", "\xe5\xbc\xa0\xe4\xbc\x9f",            /* "张伟" */
         "\xee\x80\x80\xee\x80\x81"},                  /* U+E000, U+E001 */
        {"plain", "zw", nullptr},
    };
    blackbox::Image withoutPath[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].what);
        /* A home that does not exist: the suggestion cannot be made. */
        std::string home = homes / cases[i].name;
        StartOptions options = InLocale(utf8Locale);
        options.setEnv.push_back({"HOME", home});
        InstallerRun run(*package_, options);
        ASSERT_NO_FATAL_FAILURE(ToPage2(run));
        ASSERT_TRUE(run.Click("page2finish"));
        const std::string message = "Can not make directory " + home + "/Vontaro7";
        EXPECT_TRUE(run.WaitForError(message));
        if (cases[i].noFontHasThem) {
            std::string boxes = "Can not make directory " + homes / cases[i].noFontHasThem +
                                "/Vontaro7";
            EXPECT_FALSE(e2e::DialogShowsMessage(run.Screen().ErrorDialog(), boxes))
                << "the letters are drawn as the default glyph";
        }
        ASSERT_TRUE(run.DismissError());
        ASSERT_TRUE(run.TypeDestination(""));
        ASSERT_TRUE(run.Click("page2finish"));
        EXPECT_TRUE(run.WaitForError("You must specify a destination directory."));
        ASSERT_TRUE(blackbox::CaptureSettled(run.Screen().ErrorDialog(), &withoutPath[i]));
        EXPECT_EQ("", run.Process().Stderr());
    }
    EXPECT_TRUE(withoutPath[0] == withoutPath[1])
        << "a message without a path is drawn in the face of the user's script";
}

/* A font given by the user or the packager is used as given in every
 * locale, also where a face with the user's script would be chosen (a home
 * named in Han): page 1 looks the same in the UTF-8 locale as in the C
 * locale, where the installer changes no font. */
TEST_F(UserLocaleTest, FontResourcesOfTheUserOrThePackagerAreUsedAsGiven)
{
    fixtures::TempDir homes("locale-home");
    std::string home = homes / "\xe5\xbc\xa0\xe4\xbc\x9f";  /* "张伟" */
    e2e::MakeNobodyDirectory(home);
    fixtures::TempDir appDefaults("app-defaults");
    appDefaults.WriteFile("BrisvaleInstaller", "BrisvaleInstaller.width: 489\n"
                                               "BrisvaleInstaller.height: 350\n"
                                               "BrisvaleInstaller*fontList: fixed\n");
    struct Case {
        const char *what;
        std::vector<std::string> options;
        const char *fileSearchPath;
    } cases[] = {
        {"the user's font list", {"-xrm", "BrisvaleInstaller*fontList: fixed"}, nullptr},
        {"the user's render table", {"-xrm", "*renderTable: fixed"}, nullptr},
        {"the packager's app-defaults file", {}, "%N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        blackbox::Image pages[2];
        const char *locales[] = {"C", utf8Locale};
        for (int i = 0; i < 2; ++i) {
            StartOptions options = InLocale(locales[i]);
            options.argv = {package_->path};
            options.argv.insert(options.argv.end(), c.options.begin(), c.options.end());
            options.setEnv.push_back({"HOME", home});
            if (c.fileSearchPath)
                options.setEnv.push_back({"XFILESEARCHPATH", appDefaults / c.fileSearchPath});
            InstallerRun run(*package_, options);
            ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
            ASSERT_TRUE(blackbox::CaptureSettled(run.Shell(), &pages[i]));
            EXPECT_EQ("", run.Process().Stderr());
        }
        EXPECT_TRUE(pages[0] == pages[1]);
    }
}

/* Where the locale's text cannot be drawn through Xft, the installer falls
 * back to a font set of the server's fonts, and where the server has only
 * its built-in "fixed", to that: every way gives a working window, which
 * closes with status 0, and prints nothing. */
TEST_F(UserLocaleTest, WindowWorksWithoutXftOrTheServersFonts)
{
    fixtures::TempDir config("fontconfig");
    std::string noFonts = config.WriteFile(
        "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n</fontconfig>\n");
    struct Case {
        const char *what;
        std::vector<std::string> serverOptions;
        bool fontconfigFonts;
    } cases[] = {
        {"built-in fonts alone, drawn through Xft", {"-fp", "built-ins"}, true},
        {"built-in fonts alone, no RENDER", {"-fp", "built-ins", "-extension", "RENDER"}, true},
        {"fontconfig finds no font", {"-fp", "built-ins"}, false},
        {"the server's fonts, no RENDER", {"-extension", "RENDER"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        blackbox::PrivateServer server(c.serverOptions);
        ASSERT_TRUE(server.Up()) << "Xvfb did not start";
        fixtures::TempDir home("locale-home");
        fixtures::ProcessOptions options;
        options.argv = {package_->path};
        options.workingDirectory = package_->dir.Path();
        options.setEnv = {{"DISPLAY", server.Name()},
                          {"HOME", home.Path()},
                          {"LC_ALL", utf8Locale},
                          {"LOCPATH", locales_->Path()}};
        /* Root's fontconfig reads the system's configuration alone: a user's
         * own configuration is what can find no font. */
        if (!c.fontconfigFonts) {
            options.setEnv.push_back({"FONTCONFIG_FILE", noFonts});
            options.asNobody = true;
        }
        fixtures::Process installer(options);
        ASSERT_TRUE(installer.Started()) << installer.Error();

        Window shell = server.WaitForShownWindow(installer, 20000 * e2e::slowdown);
        ASSERT_NE(0u, shell) << installer.Stderr();
        server.SendDeleteWindow(shell);
        ASSERT_TRUE(installer.WaitExit(10000 * e2e::slowdown)) << "the window does not close";
        EXPECT_EQ(0, installer.ExitStatus()) << installer.Stderr();
        EXPECT_EQ("", installer.Stderr());
    }
}

/* The dialog is compared with the installer's own, showing the expected text
 * in the same locale and fonts. The letters are outside Latin-1, which the
 * 8-bit font alone could not show. */
TEST_F(UserLocaleTest, ErrorMessageNamesAPathWithItsCharacters)
{
    InstallerRun run(*package_, InLocale(utf8Locale));
    ASSERT_NO_FATAL_FAILURE(ToPage2(run));
    std::string missing = run.WorkPath("missing");
    const std::string lodz = "\xc5\x82\xc3\xb3" "d\xc5\xba";  /* "łódź" */
    ASSERT_TRUE(run.TypeDestination(missing + "/"));
    TypeLetters(lodz);
    ASSERT_TRUE(run.Click("page2finish"));
    EXPECT_TRUE(run.WaitForError("Can not make directory " + missing + "/" + lodz));
}

/* Single-byte locales and a locale Xlib does not know show every page
 * exactly as the C locale does. */
TEST_F(UserLocaleTest, PagesLookAsInTheCLocale)
{
    fixtures::TempDir homes("locale-home");
    std::string home = homes / "home";
    e2e::MakeNobodyDirectory(home);
    std::vector<blackbox::Image> pages[3];
    const char *locales[] = {"C", latin1Locale, unknownToXLocale};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(locales[i]);
        StartOptions options = InLocale(locales[i]);
        options.setEnv.push_back({"HOME", home});
        InstallerRun run(*package_, options);
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        for (int page = 1; page <= 2; ++page) {
            if (page == 2) {
                e2e::Key(XK_Return);
                ASSERT_TRUE(run.WaitForPage(2));
            }
            blackbox::Image image;
            ASSERT_TRUE(blackbox::CaptureSettled(run.Shell(), &image));
            pages[i].push_back(image);
        }
        EXPECT_EQ("", run.Process().Stderr());
    }
    for (int i = 1; i < 3; ++i)
        for (size_t page = 0; page < pages[0].size(); ++page)
            EXPECT_TRUE(pages[0][page] == pages[i][page])
                << locales[i] << ", page " << page + 1;
}
