/* PageParts.cpp: the parts the wizard pages share: the form on the card form,
 * the logo in its top left corner and the separator above the buttons. */
#include "Installer.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Separator.h>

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
