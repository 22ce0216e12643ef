/* PageParts.cpp: the parts the wizard pages share: the form on the card form,
 * the logo in its top left corner, the separator above the buttons and the
 * button row under it. */
#include "Installer.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/Separator.h>

/* Right offsets of the row's buttons, from the right: the first from the
 * row's edge, each other from the button right of it. The two pairs of
 * buttons stand apart; the buttons of a pair touch. */
static constexpr int buttonGaps[] = {10, 20, 0, 20};
static_assert(sizeof buttonGaps / sizeof buttonGaps[0] ==
                  sizeof(ButtonRow::buttons) / sizeof(RowButton),
              "one gap for each button of a row");

Widget CreatePageForm(const char *name, Widget cardForm, bool managed)
{
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftOffset, 2); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNtopOffset, 2); n++;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNrightOffset, 2); n++;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNbottomOffset, 2); n++;
    return managed ? XtCreateManagedWidget(name, xmFormWidgetClass, cardForm, args, n)
                   : XtCreateWidget(name, xmFormWidgetClass, cardForm, args, n);
}

Widget CreatePageLogo(const char *name, Widget pageForm)
{
    return XtVaCreateManagedWidget(name, xmLabelWidgetClass, pageForm,
                                   XmNlabelType, XmPIXMAP,
                                   XmNlabelPixmap, logoPixmap,
                                   XmNmarginWidth, 0,
                                   XmNmarginHeight, 0,
                                   XmNleftAttachment, XmATTACH_FORM,
                                   XmNleftOffset, 10,
                                   XmNtopAttachment, XmATTACH_FORM,
                                   XmNtopOffset, 10,
                                   nullptr);
}

Widget CreatePageSeparator(const char *name, Widget pageForm, Widget logo)
{
    return XtVaCreateManagedWidget(name, xmSeparatorWidgetClass, pageForm,
                                   XmNleftAttachment, XmATTACH_FORM,
                                   XmNleftOffset, 10,
                                   XmNtopAttachment, XmATTACH_WIDGET,
                                   XmNtopWidget, logo,
                                   XmNtopOffset, 40,
                                   XmNrightAttachment, XmATTACH_FORM,
                                   XmNrightOffset, 10,
                                   nullptr);
}

/* Called by the license and destination pages. The buttons are made from
 * the right, each attached to the one made before. Before Motif gives a
 * button the keyboard focus it asks the server, one round trip for each
 * window stacked above the button among its siblings, whether they hide it,
 * and asks again whenever a sibling is managed while the button has the
 * focus. So the default button is put on top of its row (the buttons do not
 * overlap: nothing on the screen changes), and a default that takes the focus
 * takes it once the row is complete. */
BuiltButtonRow CreateButtonRow(Widget pageForm, Widget separator, const ButtonRow &layout)
{
    BuiltButtonRow built = {};
    built.row = XtVaCreateManagedWidget(layout.name, xmFormWidgetClass, pageForm,
                                        XmNtopAttachment, XmATTACH_WIDGET,
                                        XmNtopWidget, separator,
                                        XmNtopOffset, 10,
                                        XmNrightAttachment, XmATTACH_FORM,
                                        XmNrightOffset, 10,
                                        XmNbottomAttachment, XmATTACH_FORM,
                                        XmNbottomOffset, 10,
                                        XmNleftAttachment, XmATTACH_FORM,
                                        XmNleftOffset, 10,
                                        nullptr);
    Widget rightNeighbour = nullptr;
    for (int i = 0; i < static_cast<int>(XtNumber(layout.buttons)); ++i) {
        const RowButton &button = layout.buttons[i];
        Arg args[8];
        Cardinal n = 0;
        if (button.insensitive) {
            XtSetArg(args[n], XmNsensitive, False); n++;
        }
        if (rightNeighbour) {
            XtSetArg(args[n], XmNrightAttachment, XmATTACH_WIDGET); n++;
            XtSetArg(args[n], XmNrightWidget, rightNeighbour); n++;
        } else {
            XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
        }
        XtSetArg(args[n], XmNrightOffset, buttonGaps[i]); n++;
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNtopOffset, 0); n++;
        Widget made = XtCreateManagedWidget(button.name, xmPushButtonWidgetClass, built.row,
                                            args, n);
        if (button.activate)
            XtAddCallback(made, XmNactivateCallback, button.activate, nullptr);
        if (i == layout.defaultButton)
            built.defaultButton = made;
        rightNeighbour = made;
    }
    if (built.defaultButton && XtIsRealized(built.defaultButton))
        XRaiseWindow(XtDisplay(built.defaultButton), XtWindow(built.defaultButton));
    if (built.defaultButton && layout.focusDefault)
        XmProcessTraversal(built.defaultButton, XmTRAVERSE_CURRENT);
    return built;
}
