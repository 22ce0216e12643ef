/* DtComboBoxGeometry.cpp: placeholder until layout and drawing are written. */
#include "DtComboBoxP.h"

int ArrowWidthFor(int) { return 13; }
void RequestPreferredSize(Widget) {}
void MeasureLabelItems(DtComboBoxPart *) {}
void FitChildren(Widget) {}
void PlaceChildren(Widget) {}
void EraseFrameShadow(Widget) {}
void PaintFrameShadow(Widget) {}
void PaintFocusRing(Widget, Boolean) {}
void RelayoutComboBox(Widget) {}
void PaintDrawnArrow(Widget, XtPointer, XtPointer) {}
void ComboBoxResize(Widget) {}
void ComboBoxExpose(Widget, XEvent *, Region) {}
XtGeometryResult ComboBoxGeometryManager(Widget, XtWidgetGeometry *, XtWidgetGeometry *)
{
    return XtGeometryNo;
}
