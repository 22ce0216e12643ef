/* ErrorDialogReference.cpp: the installer's error dialog rendered in the test
 * process, for comparison with the dialog of the program under test. */
#include "ErrorDialogReference.h"

#include "Files.h"
#include "Installer.h"
#include "Windows.h"
#include "XTestSupport.h"

#include <Xm/Xm.h>

namespace e2e {

/* The reference window: the installer's own, built once and never mapped;
 * only its error dialog is shown, and only while it is captured. */
void OpenReferenceSession()
{
    if (toplevel)
        return;
    static char name[] = "vontaro7-reference";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    BuildInstallerWindow(&argc, argv);
    /* A dialog is centred over its window: put that in the middle of the
     * screen, so that even a wide dialog is on the screen whole. */
    Screen *screen = XtScreen(toplevel);
    XtVaSetValues(toplevel, XmNx, (WidthOfScreen(screen) - 489) / 2, XmNy,
                  (HeightOfScreen(screen) - 350) / 2, nullptr);
    xtest::AdoptSession(appContext, toplevel);
}

namespace {

void PumpReference()
{
    XSync(XtDisplay(toplevel), False);
    while (XtAppPending(appContext))
        XtAppProcessEvent(appContext, XtIMAll);
}

/* Shows the message in the reference dialog, with the keyboard focus in it
 * as in the dialog it is compared with, and captures it once drawn. */
bool CaptureReference(const std::string &message, blackbox::Image *image)
{
    OpenReferenceSession();
    ShowError(message.c_str());
    Window shell = XtWindow(XtParent(errorDialog));
    bool shown = fixtures::WaitFor(
        [&] {
            PumpReference();
            return blackbox::Viewable(shell);
        },
        10000);
    blackbox::Image previous;
    bool havePrevious = false;
    bool captured = shown && blackbox::FocusWindow(shell) &&
                    fixtures::WaitFor(
                        [&] {
                            PumpReference();
                            blackbox::Image now;
                            if (!blackbox::Capture(shell, &now))
                                return false;
                            bool settled = havePrevious && now == previous;
                            previous = now;
                            havePrevious = true;
                            if (settled)
                                *image = now;
                            return settled;
                        },
                        10000);
    XtUnmanageChild(errorDialog);
    fixtures::WaitFor(
        [&] {
            PumpReference();
            return !blackbox::Viewable(shell);
        },
        5000);
    return captured;
}

} // namespace

::testing::AssertionResult DialogShowsMessage(Window dialog, const std::string &message)
{
    blackbox::Image seen, expected;
    if (!blackbox::KeepOnScreen(dialog))
        return ::testing::AssertionFailure() << "the error dialog cannot be moved onto the screen";
    if (!blackbox::FocusWindow(dialog) || !blackbox::CaptureSettled(dialog, &seen, 10000))
        return ::testing::AssertionFailure() << "the error dialog cannot be captured";
    bool rendered = CaptureReference(message, &expected);
    blackbox::FocusWindow(dialog);
    if (!rendered)
        return ::testing::AssertionFailure() << "the reference dialog cannot be rendered";
    if (seen.width != expected.width || seen.height != expected.height)
        return ::testing::AssertionFailure()
               << "the dialog is " << seen.width << "x" << seen.height << "; showing \""
               << message << "\" it would be " << expected.width << "x" << expected.height;
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x)
            if (seen.At(x, y) != expected.At(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differing > 0)
        return ::testing::AssertionFailure()
               << differing << " pixels differ from the dialog showing \"" << message
               << "\", the first at " << firstX << "," << firstY;
    return ::testing::AssertionSuccess();
}

} // namespace e2e
