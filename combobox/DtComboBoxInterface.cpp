/* DtComboBoxInterface.cpp: placeholder until the programmatic interface is written. */
#include "DtComboBoxP.h"

Visual *popupVisual = nullptr;
int popupDepth = 0;
Boolean ComboBoxSetValues(Widget, Widget, Widget, ArgList, Cardinal *) { return False; }
XmSyntheticResource comboBoxSyntheticResources[1];
const Cardinal comboBoxSyntheticResourceCount = 0;

void QelDtInitComboBox(Visual *visual, int depth)
{
    popupVisual = visual;
    popupDepth = depth;
}
Widget QelDtCreateComboBox(Widget, String, ArgList, Cardinal) { return nullptr; }
void QelDtComboBoxAddItem(Widget, XmString, int, Boolean) {}
void QelDtComboBoxDeletePos(Widget, int) {}
void QelDtComboBoxSetItem(Widget, XmString) {}
void QelDtComboBoxSelectItem(Widget, XmString) {}
