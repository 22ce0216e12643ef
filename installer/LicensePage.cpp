/* LicensePage.cpp: page 1 of the wizard: the logo, the read-only license
 * agreement between two hints, and the button row in which only Accept and
 * Cancel can be used. */
#include "CompoundString.h"
#include "Installer.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Text.h>

static const char topText[] =
    "Installation and use of the Vontaro 7 requires\n"
    "acceptance of the following terms and conditions:";
static const char bottomText[] =
    "Click \"Accept\" to accept the terms of the license agreement\n"
    "and continue with the Vontaro 7 Setup program.";

/* From the right: Finish, Accept, Back, Cancel. Only Accept and Cancel can be
 * used: Back is insensitive through the resources, Finish whatever they say.
 * Accept, the default, is the window's initial focus. */
static const ButtonRow buttonRow = {
    "page1buttons",
    {{"page1finish", nullptr, true}, {"page1accept", GoToPage2, false},
     {"page1back", nullptr, false}, {"page1cancel", Quit, false}},
    1, true};

static Widget CreateHint(const char *name, const char *text, Widget logo, Widget topWidget,
                         int rightOffset);
static void CreateLicenseArea(Widget logo, Widget topLabel, Widget bottomLabel);

/* Called once by BuildInstallerWindow; leaves page1Form managed and the
 * keyboard focus on Accept. */
void BuildLicensePage(Widget cardForm)
{
    page1Form = CreatePageForm("page1form", cardForm, true);
    Widget logo = CreatePageLogo("page1logo", page1Form);
    Widget topLabel = CreateHint("page1toplabel", topText, logo, nullptr, 10);
    Widget bottomLabel = CreateHint("page1bottomlabel", bottomText, logo, logo, 15);
    CreateLicenseArea(logo, topLabel, bottomLabel);
    Widget separator = CreatePageSeparator("page1separator", page1Form, logo);
    page1Default = CreateButtonRow(page1Form, separator, buttonRow).defaultButton;
}

/* A two-line text right of the logo: at the top of the page when topWidget is
 * null, otherwise level with that widget's bottom edge. */
static Widget CreateHint(const char *name, const char *text, Widget logo, Widget topWidget,
                         int rightOffset)
{
    CompoundString label(text);
    return XtVaCreateManagedWidget(name, xmLabelWidgetClass, page1Form,
                                   XmNlabelString, label.Get(),
                                   XmNalignment, XmALIGNMENT_BEGINNING,
                                   XmNleftAttachment, XmATTACH_WIDGET,
                                   XmNleftWidget, logo,
                                   XmNleftOffset, 10,
                                   XmNtopAttachment, topWidget ? XmATTACH_WIDGET : XmATTACH_FORM,
                                   XmNtopWidget, topWidget,
                                   XmNtopOffset, topWidget ? 0 : 10,
                                   XmNrightAttachment, XmATTACH_FORM,
                                   XmNrightOffset, rightOffset,
                                   nullptr);
}

/* The agreement fills the space between the two hints. Its lines are broken
 * in advance, so the horizontal scroll bar is taken away for good. The text
 * is read-only from its creation: made editable first, it would register
 * with the input method, which asks the server about its windows. Nothing
 * is ever dragged onto the page, so the scrolled window's automatic drag,
 * which makes each scroll bar a drop site and reads the display's
 * drag-and-drop tables from the server for each, stays off. */
static void CreateLicenseArea(Widget logo, Widget topLabel, Widget bottomLabel)
{
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNautoDragModel, XmAUTO_DRAG_DISABLED); n++;
    XtSetArg(args[n], XmNeditable, False); n++;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNcursorPositionVisible, False); n++;
    Widget text = XmCreateScrolledText(page1Form, const_cast<char *>("page1license"), args, n);
    XmTextSetString(text, const_cast<char *>(licenseText));

    Widget scrolledWindow = XtParent(text);
    Widget horizontalBar = nullptr;
    XtVaGetValues(scrolledWindow, XmNhorizontalScrollBar, &horizontalBar, nullptr);
    if (horizontalBar)
        XtUnmanageChild(horizontalBar);
    XtVaSetValues(scrolledWindow,
                  XmNleftAttachment, XmATTACH_WIDGET,
                  XmNleftWidget, logo,
                  XmNleftOffset, 10,
                  XmNtopAttachment, XmATTACH_WIDGET,
                  XmNtopWidget, topLabel,
                  XmNtopOffset, 0,
                  XmNrightAttachment, XmATTACH_OPPOSITE_WIDGET,
                  XmNrightWidget, bottomLabel,
                  XmNrightOffset, 0,
                  XmNbottomAttachment, XmATTACH_WIDGET,
                  XmNbottomWidget, bottomLabel,
                  XmNbottomOffset, 0,
                  nullptr);
    XtManageChild(text);
}
