/* DestinationPage.cpp: page 2 of the wizard: the logo, the framed combo box in
 * which the user picks or types the destination directory, and the button row
 * with Cancel, Back, Next and Finish. */
#include "CompoundString.h"
#include "DtComboBox.h"
#include "Installer.h"
#include "UserLocale.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static const char productDirectory[] = "/Vontaro7";
static const char usrLocalEntry[] = "/usr/local/Vontaro7";
static const char optEntry[] = "/opt/Vontaro7";

/* From the right: Finish, Next, Back, Cancel. Sensitivity comes from the
 * resources; Next never gets a callback. Finish, the default, starts the
 * installation. */
static const ButtonRow buttonRow = {
    "page2buttons",
    {{"page2finish", Install, false}, {"page2next", nullptr, false},
     {"page2back", GoToPage1, false}, {"page2cancel", Quit, false}},
    0, false};

static Widget CreateDirectoryFrame(Widget logo);
static void CreateDirectoryComboBox(Widget frame);
static void AddSuggestions(Widget comboBox);

/* Called once by BuildInstallerWindow, after the license page; leaves
 * page2Form unmanaged until GoToPage2 shows it. */
void BuildDestinationPage(Widget cardForm)
{
    page2Form = CreatePageForm("page2form", cardForm, false);
    Widget logo = CreatePageLogo("page2logo", page2Form);
    Widget frame = CreateDirectoryFrame(logo);
    CreateDirectoryComboBox(frame);
    /* The frame's title: it sits on the frame's top border, so GoToPage2
     * raises its window above the frame's. */
    page2DirLabel = XtVaCreateManagedWidget("page2dirlabel", xmLabelWidgetClass, page2Form,
                                            XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET,
                                            XmNtopWidget, frame,
                                            XmNtopOffset, -10,
                                            XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET,
                                            XmNleftWidget, frame,
                                            XmNleftOffset, 5,
                                            nullptr);
    Widget separator = CreatePageSeparator("page2separator", page2Form, logo);
    BuiltButtonRow row = CreateButtonRow(page2Form, separator, buttonRow);
    page2Buttons = row.row;
    page2Default = row.defaultButton;
}

Widget DestinationTextField()
{
    Widget textField = nullptr;
    if (dirComboBox)
        XtVaGetValues(dirComboBox, DtNtextField, &textField, nullptr);
    return textField;
}

/* An etched frame right of the logo, 45 pixels high, with a 7-pixel margin
 * around the combo box. */
static Widget CreateDirectoryFrame(Widget logo)
{
    return XtVaCreateManagedWidget("page2frame1", xmFrameWidgetClass, page2Form,
                                   XmNmarginHeight, 7,
                                   XmNmarginWidth, 7,
                                   XmNshadowType, XmSHADOW_ETCHED_IN,
                                   XmNheight, 45,
                                   XmNleftAttachment, XmATTACH_WIDGET,
                                   XmNleftWidget, logo,
                                   XmNleftOffset, 10,
                                   XmNtopAttachment, XmATTACH_FORM,
                                   XmNtopOffset, 20,
                                   XmNrightAttachment, XmATTACH_FORM,
                                   XmNrightOffset, 10,
                                   nullptr);
}

/* The combo box's popup list lives in a shell of its own, which needs the
 * visual and depth (those of the display's default screen) before the first
 * combo box is made. */
static void CreateDirectoryComboBox(Widget frame)
{
    Display *display = XtDisplay(frame);
    int screen = DefaultScreen(display);
    QelDtInitComboBox(DefaultVisual(display, screen), DefaultDepth(display, screen));
    dirComboBox = XtVaCreateManagedWidget("page2dircombobox", dtComboBoxWidgetClass, frame,
                                          DtNtype, COMBO_TYPE_TEXT,
                                          DtNarrowType, COMBO_ARROW_MOTIF,
                                          nullptr);
    AddSuggestions(dirComboBox);
}

/* The first suggestion is the one shown in the text field: /usr/local for a
 * user who may write there, the home directory otherwise; /opt comes last.
 * Without HOME, with a HOME too long for the buffer, or with one that is not
 * text in the locale's encoding (which the text field could not hand back
 * byte for byte), there is no home entry at all rather than an empty,
 * cut-off or different path; the others keep their order. */
void SuggestDestinations(DestinationSuggestions *suggestions)
{
    const char *home = std::getenv("HOME");
    const char *homeSuggestion = nullptr;
    if (home && IsLocaleText(home)) {
        int length = std::snprintf(suggestions->homeEntry, sizeof suggestions->homeEntry,
                                   "%s%s", home, productDirectory);
        if (length >= 0 && length < static_cast<int>(sizeof suggestions->homeEntry))
            homeSuggestion = suggestions->homeEntry;
    }
    if (access("/usr/local", W_OK) == 0) {
        suggestions->entries[0] = usrLocalEntry;
        suggestions->entries[1] = homeSuggestion;
    } else {
        suggestions->entries[0] = homeSuggestion;
        suggestions->entries[1] = usrLocalEntry;
    }
    suggestions->entries[2] = optEntry;
}

/* The suggestions in their order; equal entries (HOME=/usr/local) are added
 * once. */
static void AddSuggestions(Widget comboBox)
{
    DestinationSuggestions suggestions;
    SuggestDestinations(&suggestions);
    int position = 1;
    for (const char *entry : suggestions.entries) {
        if (!entry)
            continue;
        CompoundString item(entry);
        QelDtComboBoxAddItem(comboBox, item.Get(), position, True);
        ++position;
    }
}
