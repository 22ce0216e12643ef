/* DtComboBoxChildren.cpp: makes the combo box's children, the text field, the
 * label and its separator, the arrow button, and the popup shell with its list,
 * each with the callbacks, handlers and translations it carries. */
#include "DtComboBoxP.h"

#include <X11/Shell.h>
#include <Xm/ArrowB.h>
#include <Xm/DrawnB.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

/* Room for a child's own arguments and the settings its caller adds. */
static const Cardinal maxChildArgs = 16;

/* The label of the label form posts the list like the combo box itself; the
 * list's cancel key takes it down. Both find the combo box's actions in the
 * class's action table, as their ancestor's. */
static const char labelTranslations[] =
    "        <Key>osfDown:        ComboBoxActivate(label) \n"
    "        <Btn1Down>,<Btn1Up>: ComboBoxActivate(label) \n"
    "        <Key>osfSelect:      ComboBoxActivate(label) \n"
    "        ~s ~m ~a <Key>space: ComboBoxActivate(label) \n";
static const char listTranslations[] =
    "        <Key>osfCancel:      ListKbdCancel() ComboBoxKbdCancel() \n";

/* Parsed once by ParseChildTranslations; Xt merges them into each label's and
 * list's own table without changing them. */
static XtTranslations labelTable = nullptr;
static XtTranslations listTable = nullptr;

static Widget CreateChild(const char *name, WidgetClass widgetClass, Widget combo,
                          const Arg *own, Cardinal ownCount, const Arg *settings,
                          Cardinal count, Boolean managed);

/* class_initialize: the tables of the label and the list, before any child is made. */
void ParseChildTranslations()
{
    labelTable = XtParseTranslationTable(labelTranslations);
    listTable = XtParseTranslationTable(listTranslations);
}

/* Initialize ("Text", margins 1, no blinking, managed) and the switch to the
 * text form ("ComboBoxTextField", margins 2, unmanaged): the editable field
 * whose callbacks the combo box relays. */
void CreateTextField(Widget combo, const char *name, const Arg *settings, Cardinal count,
                     Boolean managed)
{
    DtComboBoxPart *part = ComboPart(combo);
    Arg own[] = {{XmNcolumns, part->columns}, {XmNmaxLength, part->maxLength}};
    part->textField = CreateChild(name, xmTextFieldWidgetClass, combo, own, XtNumber(own),
                                  settings, count, managed);
    XtAddCallback(part->textField, XmNlosingFocusCallback, RelayLosingFocus, combo);
    XtAddCallback(part->textField, XmNactivateCallback, RelayActivate, combo);
    XtAddCallback(part->textField, XmNfocusCallback, RelayFocus, combo);
}

/* Initialize ("Label", showing the default string, managed) and the switch to
 * the label form ("ComboBoxLabel", unmanaged): the read-only label, which posts
 * the list like the combo box itself. */
void CreateLabel(Widget combo, const char *name, const Arg *settings, Cardinal count,
                 Boolean managed)
{
    DtComboBoxPart *part = ComboPart(combo);
    Arg own[] = {
        {XmNalignment, part->alignment},
        {XmNrecomputeSize, False},
        {XmNmarginLeft, 2},
        {XmNmarginRight, 2},
        {XmNmarginWidth, 0},
        {XmNmarginHeight, 0},
        {XmNstringDirection, ComboStringDirection(combo)},
    };
    part->labelWidget = CreateChild(name, xmLabelWidgetClass, combo, own, XtNumber(own),
                                    settings, count, managed);
    XtOverrideTranslations(part->labelWidget, labelTable);
}

/* Initialize (managed) and the switch to the label form (unmanaged): the
 * vertical "ComboBoxSeparator" between label and arrow. */
void CreateSeparator(Widget combo, Boolean managed)
{
    Arg own[] = {{XmNorientation, XmVERTICAL}};
    ComboPart(combo)->separator = CreateChild("ComboBoxSeparator", xmSeparatorWidgetClass, combo,
                                              own, XtNumber(own), nullptr, 0, managed);
}

/* Initialize, and set_values when arrowType changes: the arrow child
 * "ComboBoxArrow", which never takes the focus and posts the list. */
void CreateArrowButton(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    if (part->arrowType != COMBO_ARROW_MOTIF) {
        part->arrowButton = XtVaCreateManagedWidget(
            "ComboBoxArrow", xmDrawnButtonWidgetClass, combo, XmNtraversalOn, False,
            XmNhighlightThickness, 0, XmNshadowThickness, 0, nullptr);
        XtAddCallback(part->arrowButton, XmNexposeCallback, PaintDrawnArrow, combo);
    } else {
        part->arrowButton = XtVaCreateManagedWidget(
            "ComboBoxArrow", xmArrowButtonWidgetClass, combo, XmNtraversalOn, False,
            XmNhighlightThickness, 0, XmNshadowThickness, 0, XmNarrowDirection, XmARROW_DOWN,
            XmNforeground, combo->core.background_pixel, nullptr);
    }
    XtAddCallback(part->arrowButton, XmNactivateCallback, PostItemList, combo);
}

/* Initialize: the popup shell "ComboBoxMenuShell" with the frame and the scrolled
 * list that posting shows below the combo box. */
void CreatePopupList(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    Arg args[maxChildArgs];
    Cardinal n = 0;

    XtSetArg(args[n], XmNoverrideRedirect, True); n++;
    XtSetArg(args[n], XmNallowShellResize, True); n++;
    XtSetArg(args[n], XmNsaveUnder, True); n++;
    /* Until QelDtInitComboBox names a visual, the shell keeps the toolkit's own
     * defaults: a depth of 0 would leave the shell's depth unknown to the
     * Motif children, whose pixmaps and GCs need a real one. */
    if (popupVisual) {
        XtSetArg(args[n], XmNvisual, popupVisual); n++;
        XtSetArg(args[n], XmNdepth, popupDepth); n++;
    }
    part->popupShell = XtCreatePopupShell("ComboBoxMenuShell", topLevelShellWidgetClass, combo,
                                          args, n);

    part->popupFrame = XtCreateManagedWidget("ComboBoxRowColumn", xmFrameWidgetClass,
                                             part->popupShell, nullptr, 0);

    XmStringDirection direction = ComboStringDirection(combo);
    n = 0;
    XtSetArg(args[n], XmNuserData, combo); n++;
    if (part->listFontList) {
        XtSetArg(args[n], XmNfontList, part->listFontList); n++;
    }
    XtSetArg(args[n], XmNitemCount, part->itemCount); n++;
    XtSetArg(args[n], XmNitems, part->items); n++;
    XtSetArg(args[n], XmNlistMarginHeight, part->listMarginHeight); n++;
    XtSetArg(args[n], XmNlistMarginWidth, part->listMarginWidth); n++;
    XtSetArg(args[n], XmNlistSpacing, part->listSpacing); n++;
    XtSetArg(args[n], XmNstringDirection, direction); n++;
    XtSetArg(args[n], XmNtopItemPosition, part->topItemPosition); n++;
    XtSetArg(args[n], XmNvisibleItemCount, part->visibleItemCount); n++;
    XtSetArg(args[n], XmNlistSizePolicy, XmRESIZE_IF_POSSIBLE); n++;
    /* Nothing is dropped on the list: without the automatic drag its scroll
     * bars are no drop sites, whose registration reads the display's
     * drag-and-drop tables from the server. */
    XtSetArg(args[n], XmNautoDragModel, XmAUTO_DRAG_DISABLED); n++;
    part->list = XmCreateScrolledList(part->popupFrame, const_cast<char *>("List"), args, n);
    XtOverrideTranslations(part->list, listTable);
}

/* Initialize, once the popup shell is realized: a pick in the list and the
 * presses and crossings that decide when the list goes down. */
void ConnectPopupList(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    XtAddCallback(part->list, XmNdefaultActionCallback, OnListSelect, combo);
    XtAddCallback(part->list, XmNbrowseSelectionCallback, OnListSelect, combo);
    XtInsertEventHandler(part->list,
                         ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                             LeaveWindowMask | FocusChangeMask,
                         True, OnListEvent, combo, XtListHead);
    XtInsertEventHandler(part->popupShell, ButtonPressMask, True, OnShellPress, combo,
                         XtListHead);
}

/* The string direction the combo box hands to its list and label. The
 * manager's field holds a layout direction, which those widgets refuse as a
 * string direction; callers compare the raw fields to see a change. */
XmStringDirection ComboStringDirection(Widget combo)
{
    return XmDirectionToStringDirection(
        reinterpret_cast<XmManagerWidget>(combo)->manager.string_direction);
}

/* ---- Helpers ---- */

/* Creates a child from its own arguments followed by the caller's settings,
 * managed at once or left for the caller to manage. */
static Widget CreateChild(const char *name, WidgetClass widgetClass, Widget combo,
                          const Arg *own, Cardinal ownCount, const Arg *settings,
                          Cardinal count, Boolean managed)
{
    Arg args[maxChildArgs];
    Cardinal n = 0;
    for (Cardinal i = 0; i < ownCount && n < maxChildArgs; ++i)
        args[n++] = own[i];
    for (Cardinal i = 0; i < count && n < maxChildArgs; ++i)
        args[n++] = settings[i];
    if (managed)
        return XtCreateManagedWidget(name, widgetClass, combo, args, n);
    return XtCreateWidget(name, widgetClass, combo, args, n);
}
