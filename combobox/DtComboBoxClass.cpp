/* DtComboBoxClass.cpp: placeholder until the class record and creation are written. */
#include "DtComboBoxP.h"

WidgetClass dtComboBoxWidgetClass = nullptr;

void ValidateComboResources(Widget) {}
void ShowItemInText(DtComboBoxPart *, XmString) {}
void ShowItemInLabel(DtComboBoxPart *, XmString, Boolean) {}
void MirrorListState(DtComboBoxPart *) {}
void CreateArrowButton(Widget) {}
