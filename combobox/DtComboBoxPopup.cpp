/* DtComboBoxPopup.cpp: placeholder until the popup list and actions are written. */
#include "DtComboBoxP.h"

const char comboBoxTranslations[] = "";
const char comboLabelTranslations[] = "";
const char comboListTranslations[] = "";
XtActionsRec comboBoxActions[1];
const Cardinal comboBoxActionCount = 0;
XmNavigability ComboWidgetNavigable(Widget) { return XmNOT_NAVIGABLE; }
void PostItemList(Widget, XtPointer, XtPointer) {}
void UnpostItemList(Widget) {}
void ReportTypedText(DtComboBoxPart *) {}
char *FirstSegmentText(XmString) { return nullptr; }
void OnListSelect(Widget, XtPointer, XtPointer) {}
void OnShellPress(Widget, XtPointer, XEvent *, Boolean *) {}
void OnListEvent(Widget, XtPointer, XEvent *, Boolean *) {}
void RelayLosingFocus(Widget, XtPointer, XtPointer) {}
void RelayActivate(Widget, XtPointer, XtPointer) {}
void RelayFocus(Widget, XtPointer, XtPointer) {}
