/* HarnessTest.cpp: the test harness itself drives a real Motif widget on the
 * private X server: a click through XTest reaches a push button's callback and
 * pixels read back show its background colour. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "XTestSupport.h"

#include <Xm/PushB.h>

static void CountActivate(Widget, XtPointer clientData, XtPointer)
{
    ++*static_cast<int *>(clientData);
}

TEST(Harness, ClickReachesPushButtonAndPixelsReadBack)
{
    Widget shell = xtest::CreateTestShell("harness", 120, 60);
    Widget button = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, shell,
                                            XmNbackground, xtest::NamedPixel("#3131ce"),
                                            nullptr);
    int activations = 0;
    XtAddCallback(button, XmNactivateCallback, CountActivate, &activations);
    XtRealizeWidget(shell);
    ASSERT_TRUE(xtest::WaitForViewable(button));

    EXPECT_EQ(0x3131ceUL, xtest::RgbAt(XtWindow(button), 4, 4));
    xtest::ClickWidget(button);
    EXPECT_TRUE(xtest::WaitUntil([&] { return activations == 1; }));
    XtDestroyWidget(shell);
}
