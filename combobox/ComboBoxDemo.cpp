/* ComboBoxDemo.cpp: shows the combo box's text form and label form, each with
 * the Motif arrow and the drawn arrow, side by side, in the installer's look;
 * for screenshots and for trying the widget by hand. */
#include "DtComboBox.h"
#include "Holder.h"

#include <Xm/Form.h>
#include <Xm/Label.h>

#include <cstddef>

/* The installer's fallback look: grey background, 12-pixel Helvetica. */
static String fallbackResources[] = {
    "*background: #D0D0D0",
    "*fontList: -adobe-helvetica-medium-r-*-*-12-*-*-*-*-*-*-*",
    "*Text.background: white",
    "*List.background: white",
    nullptr,
};

static const char *const itemTexts[] = {"/usr/local/vontaro", "/opt/vontaro", "/home/guest/vontaro",
                                        "/tmp/vontaro"};

/* One combo box and the title above it, placed in its column of the form. */
struct DemoBox {
    const char *name;
    const char *title;
    unsigned char type;
    unsigned char arrowType;
};

static const DemoBox demoBoxes[] = {
    {"textmotif", "Text form, Motif arrow", COMBO_TYPE_TEXT, COMBO_ARROW_MOTIF},
    {"textdrawn", "Text form, drawn arrow", COMBO_TYPE_TEXT, COMBO_ARROW_DRAWN},
    {"labelmotif", "Label form, Motif arrow", COMBO_TYPE_LABEL, COMBO_ARROW_MOTIF},
    {"labeldrawn", "Label form, drawn arrow", COMBO_TYPE_LABEL, COMBO_ARROW_DRAWN},
};

static void BuildDemoBox(Widget form, const DemoBox &box, int column, XmStringTable items,
                         int itemCount)
{
    /* Columns at fixed fractions of the form, so the boxes sit side by side. */
    int left = column * 25;
    Holder<XmString, XmStringFree> title(XmStringCreateLocalized(const_cast<char *>(box.title)));
    Widget label = XtVaCreateManagedWidget(
        "title", xmLabelWidgetClass, form, XmNlabelString, title.Get(), XmNtopAttachment,
        XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition,
        left, XmNleftOffset, 10, nullptr);

    Widget combo = XtVaCreateWidget(
        box.name, dtComboBoxWidgetClass, form, DtNtype, box.type, DtNarrowType, box.arrowType,
        DtNitems, items, DtNitemCount, itemCount, DtNvisibleItemCount, itemCount, DtNcolumns, 18,
        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, XmNtopOffset, 4,
        XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, left, XmNleftOffset, 10,
        XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNrightAttachment,
        XmATTACH_POSITION, XmNrightPosition, left + 25, XmNrightOffset, 10, nullptr);
    XtManageChild(combo);
}

int main(int argc, char **argv)
{
    XtAppContext app;
    Widget toplevel = XtVaAppInitialize(&app, "ComboBoxDemo", nullptr, 0, &argc, argv,
                                        fallbackResources, XmNtitle, "DtComboBox", nullptr);
    Screen *screen = XtScreen(toplevel);
    QelDtInitComboBox(DefaultVisualOfScreen(screen), DefaultDepthOfScreen(screen));

    const int itemCount = static_cast<int>(sizeof itemTexts / sizeof itemTexts[0]);
    XmString items[itemCount];
    for (int i = 0; i < itemCount; i++)
        items[i] = XmStringCreateLocalized(const_cast<char *>(itemTexts[i]));

    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, toplevel, XmNfractionBase,
                                          100, nullptr);
    int column = 0;
    for (const DemoBox &box : demoBoxes)
        BuildDemoBox(form, box, column++, items, itemCount);
    /* The lists hold their own copies. */
    for (XmString item : items)
        XmStringFree(item);

    XtRealizeWidget(toplevel);
    XtAppMainLoop(app);
    return 0;
}
