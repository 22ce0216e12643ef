/* DtComboBoxGeometry.cpp: sizes and places the combo box's children, computes
 * the size it asks its parent for, answers its children's geometry requests,
 * and paints what the combo box draws itself: frame shadow, focus ring and the
 * glyph of the drawn arrow. */
#include "DtComboBoxP.h"
#include "Holder.h"

#include <Xm/DrawP.h>

#include <algorithm>

/* The arrow is never narrower or, once fitted, lower than this. */
static const int minimumArrowSide = 13;

static void FitChildren(Widget w);
static Widget ContentChild(DtComboBoxPart *part);
static int SeparatorWidth(DtComboBoxPart *part);
static int RowX(Widget w, int x0, Boolean arrowAtLeft, int fromArrowEdge, int width);
static Position ToPosition(int value);
static Dimension ToDimension(int value);
static void FocusRingRectangles(Widget w, int width, int height, XRectangle ring[4]);

/* ---- Class methods ---- */

/* resize: the previous shadow and ring go, the children follow the new size. */
void ComboBoxResize(Widget w) noexcept
{
    DtComboBoxPart *part = ComboPart(w);
    EraseFrameShadow(w);
    PlaceChildren(w);
    PaintFrameShadow(w);
    part->drawnWidth = w->core.width;
    part->drawnHeight = w->core.height;
}

/* expose: exposures come compressed, so the whole shadow and ring are repainted. */
void ComboBoxExpose(Widget w, XEvent *, Region) noexcept
{
    PaintFrameShadow(w);
}

/* geometry_manager: only the text field may change its own size; the combo box
 * then lays itself out again around it. The label, the separator and the arrow
 * are sized by the combo box alone. A query-only request learns that a size
 * change would be granted, and nothing moves. */
XtGeometryResult ComboBoxGeometryManager(Widget child, XtWidgetGeometry *request,
                                         XtWidgetGeometry *) noexcept
{
    Widget combo = XtParent(child);
    DtComboBoxPart *part = ComboPart(combo);
    if (child != part->textField)
        return XtGeometryNo;
    if (!(request->request_mode & (CWWidth | CWHeight)))
        return XtGeometryNo;
    if (request->request_mode & XtCWQueryOnly)
        return XtGeometryYes;

    Dimension width = (request->request_mode & CWWidth) ? request->width : child->core.width;
    Dimension height = (request->request_mode & CWHeight) ? request->height : child->core.height;
    XtResizeWidget(child, width, height, child->core.border_width);
    RelayoutComboBox(combo);
    return XtGeometryYes;
}

/* ---- Layout ---- */

/* The arrow is 0.45 of the content height, truncated, and at least 13 wide. */
int ArrowWidthFor(int contentHeight)
{
    return std::max(9 * contentHeight / 20, minimumArrowSide);
}

/* Initialize, the relayout sequence and set_values: asks the parent for the
 * size that fits the content child, the arrow and the decorations. The answer
 * is not needed: the size the parent leaves is recorded for the next erase. */
void RequestPreferredSize(Widget w)
{
    DtComboBoxPart *part = ComboPart(w);
    Widget content = ContentChild(part);
    if (!content)
        return;
    int st = ((XmManagerWidget)w)->manager.shadow_thickness;
    int aw = ArrowWidthFor(content->core.height);
    int width = content->core.width + aw + SeparatorWidth(part) + part->arrowSpacing + 2 * st +
                2 * part->horizontalSpacing + 2 * part->marginWidth;
    int height = content->core.height + 2 * st + 2 * part->verticalSpacing +
                 2 * part->marginHeight;
    XtMakeResizeRequest(w, ToDimension(width), ToDimension(height), nullptr, nullptr);
    part->drawnWidth = w->core.width;
    part->drawnHeight = w->core.height;
}

/* Label form, whenever the items or the label string change: sizes the label to
 * the widest and tallest string it may have to show. */
void MeasureLabelItems(DtComboBoxPart *part)
{
    if (!part->labelWidget)
        return;
    XmFontList fontList = nullptr;
    XtVaGetValues(part->labelWidget, XmNfontList, &fontList, nullptr);
    XmStringTable listItems;
    int count;
    ReadListItems(part->list, &listItems, &count);

    Dimension widest = 0, tallest = 0;
    if (listItems && part->updateLabel) {
        /* The list's own count: the mirrored one may lag behind while set_values runs. */
        for (int i = 0; i < count; i++) {
            Dimension width = 0, height = 0;
            XmStringExtent(fontList, listItems[i], &width, &height);
            widest = std::max(widest, width);
            tallest = std::max(tallest, height);
        }
    } else if (part->labelString) {
        XmStringExtent(fontList, part->labelString, &widest, &tallest);
    } else {
        /* Without a label string the label shows its default text. */
        XmString copy = nullptr;
        XtVaGetValues(part->labelWidget, XmNlabelString, &copy, nullptr);
        Holder<XmString, XmStringFree> shown(copy);
        if (shown.Get())
            XmStringExtent(fontList, shown.Get(), &widest, &tallest);
    }
    part->labelFitWidth = ToDimension(widest + 4);
    /* Empty strings measure 0 high; a window cannot be 0 high. */
    part->labelFitHeight = ToDimension(std::max<int>(tallest, 1));
    XtResizeWidget(part->labelWidget, part->labelFitWidth, part->labelFitHeight,
                   part->labelWidget->core.border_width);
}

/* PlaceChildren: sizes the children to the room inside margins, frame shadow and
 * spacing. Signed arithmetic throughout: a widget smaller than its decorations
 * leaves 1 pixel of content instead of a size wrapped below zero. */
static void FitChildren(Widget w)
{
    DtComboBoxPart *part = ComboPart(w);
    int st = ((XmManagerWidget)w)->manager.shadow_thickness;
    int availH = w->core.height - 2 * st - 2 * part->marginHeight - 2 * part->verticalSpacing;
    int sepH = availH + 2 * part->verticalSpacing;
    if (availH <= 0) {
        availH = 1;
        sepH = 1;
    }
    int availW = w->core.width - 2 * st - 2 * part->marginWidth - 2 * part->horizontalSpacing;

    int ch;
    if (IsTextForm(part))
        ch = part->textField ? part->textField->core.height : 1;
    else
        ch = std::min<int>(availH, part->labelFitHeight);
    ch = std::max(ch, 1);
    int aw = ArrowWidthFor(ch);
    int cw = availW - (aw + SeparatorWidth(part) + part->arrowSpacing);
    if (cw <= 0)
        cw = 1;

    if (IsTextForm(part)) {
        Widget text = part->textField;
        if (text && text->core.width != cw)
            XtResizeWidget(text, ToDimension(cw), text->core.height, text->core.border_width);
    } else {
        cw = std::min<int>(cw, std::max<int>(part->labelFitWidth, 1));
        Widget label = part->labelWidget;
        if (label && (label->core.width != cw || label->core.height != ch))
            XtResizeWidget(label, ToDimension(cw), ToDimension(ch), label->core.border_width);
        Widget separator = part->separator;
        if (separator && separator->core.height != sepH)
            XtResizeWidget(separator, separator->core.width, ToDimension(sepH),
                           separator->core.border_width);
    }

    Widget arrow = part->arrowButton;
    if (arrow && (arrow->core.width != aw || arrow->core.height != ch))
        XtResizeWidget(arrow, ToDimension(aw), ToDimension(std::max(ch, minimumArrowSide)),
                       arrow->core.border_width);
}

/* Initialize, resize and the relayout sequence: fits the children, then places
 * them in a row, centred in the height inside the frame shadow and spacing.
 * The separator spans the whole height inside the frame shadow. */
void PlaceChildren(Widget w)
{
    DtComboBoxPart *part = ComboPart(w);
    int st = ((XmManagerWidget)w)->manager.shadow_thickness;
    int x0 = st + part->marginWidth + part->horizontalSpacing;
    int y0 = st + part->marginHeight + part->verticalSpacing;
    int innerH = w->core.height - 2 * y0;

    FitChildren(w);

    Widget content = ContentChild(part);
    Widget arrow = part->arrowButton;
    Widget separator = IsTextForm(part) ? nullptr : part->separator;
    int childY = y0, arrowY = y0;
    if (content && innerH - content->core.height >= 0)
        childY = y0 + (innerH - content->core.height) / 2;
    if (arrow && innerH - arrow->core.height >= 0)
        arrowY = y0 + (innerH - arrow->core.height) / 2;
    int arrowWidth = arrow ? arrow->core.width : 0;
    int separatorWidth = separator ? separator->core.width : 0;
    int separatorY = y0 - part->verticalSpacing;

    /* The arrow stands at its edge of the row and the separator beside it,
     * both counted from that edge; the content starts the room they leave,
     * after the arrow spacing when they stand at the left, at the left edge
     * when they stand at the right, where whatever the content leaves free
     * lies between it and the separator. */
    Boolean arrowAtLeft = part->orientation == COMBO_ARROW_LEFT;
    if (arrow)
        XtMoveWidget(arrow, ToPosition(RowX(w, x0, arrowAtLeft, 0, arrowWidth)),
                     ToPosition(arrowY));
    if (separator)
        XtMoveWidget(separator, ToPosition(RowX(w, x0, arrowAtLeft, arrowWidth, separatorWidth)),
                     ToPosition(separatorY));
    int contentX = arrowAtLeft ? x0 + arrowWidth + separatorWidth + part->arrowSpacing : x0;
    if (content)
        XtMoveWidget(content, ToPosition(contentX), ToPosition(childY));
}

/* set_values, public functions and the geometry manager: lays the combo box out
 * again after its content or decorations changed. */
void RelayoutComboBox(Widget w)
{
    EraseFrameShadow(w);
    if (ComboPart(w)->recomputeSize)
        RequestPreferredSize(w);
    PlaceChildren(w);
    PaintFrameShadow(w);
}

/* ---- Drawing ---- */

/* Clears the frame shadow and the focus ring where they were last laid out,
 * at the recorded size; set_values calls it on the previous state. */
void EraseFrameShadow(Widget w)
{
    DtComboBoxPart *part = ComboPart(w);
    int st = ((XmManagerWidget)w)->manager.shadow_thickness;
    if (st != 0 && XtIsRealized(w)) {
        int mw = part->marginWidth, mh = part->marginHeight;
        int dW = part->drawnWidth, dH = part->drawnHeight;
        struct Band { int x, y, width, height; } bands[] = {
            {mw, mh, dW - 2 * mw, st},          /* top */
            {mw, mh, st, dH - 2 * mh},          /* left */
            {mw, dH - mh - st, dW - 2 * mw, st}, /* bottom */
            {dW - mw - st, mh, st, dH - 2 * mh}, /* right */
        };
        for (const Band &band : bands) {
            /* XClearArea reads a zero size as "to the window's edge". */
            if (band.width <= 0 || band.height <= 0)
                continue;
            XClearArea(XtDisplay(w), XtWindow(w), band.x, band.y,
                       static_cast<unsigned>(band.width), static_cast<unsigned>(band.height),
                       False);
        }
    }
    PaintFocusRing(w, True);
}

/* Expose, resize and the relayout sequence: a raised frame inset by the
 * margins, then the focus ring in the margin band. */
void PaintFrameShadow(Widget w)
{
    DtComboBoxPart *part = ComboPart(w);
    XmManagerWidget manager = (XmManagerWidget)w;
    int st = manager->manager.shadow_thickness;
    if (st != 0 && XtIsRealized(w)) {
        int width = w->core.width - 2 * part->marginWidth;
        int height = w->core.height - 2 * part->marginHeight;
        if (width > 0 && height > 0)
            _XmDrawShadows(XtDisplay(w), XtWindow(w), manager->manager.top_shadow_GC,
                           manager->manager.bottom_shadow_GC, ToPosition(part->marginWidth),
                           ToPosition(part->marginHeight), ToDimension(width),
                           ToDimension(height), ToDimension(st), XmSHADOW_OUT);
    }
    PaintFocusRing(w, False);
}

/* The ring fills the margin band. It is erased at the recorded size and drawn
 * at the current one, and drawn only while the combo box itself has the
 * keyboard focus (the label form); in the text form the text field has it. */
void PaintFocusRing(Widget w, Boolean erase)
{
    if (!XtIsRealized(w))
        return;
    DtComboBoxPart *part = ComboPart(w);
    XmManagerWidget manager = (XmManagerWidget)w;
    XRectangle ring[4];
    if (erase) {
        FocusRingRectangles(w, part->drawnWidth, part->drawnHeight, ring);
        XFillRectangles(XtDisplay(w), XtWindow(w), manager->manager.background_GC, ring, 4);
    } else if (XmGetFocusWidget(w) == w) {
        FocusRingRectangles(w, w->core.width, w->core.height, ring);
        XFillRectangles(XtDisplay(w), XtWindow(w), manager->manager.highlight_GC, ring, 4);
    }
}

/* exposeCallback of the drawn arrow: a downward arrow head on a shaft, filled
 * in the button's foreground, with a bar under it. */
void PaintDrawnArrow(Widget button, XtPointer, XtPointer) noexcept
{
    if (!XtIsRealized(button))
        return;
    int bw = button->core.width, bh = button->core.height;
    int cx = bw / 2;
    int cy = (bh - 3) / 2;

    Pixel foreground = 0;
    XtVaGetValues(button, XmNforeground, &foreground, nullptr);
    XGCValues values;
    values.foreground = foreground;
    values.line_width = 0;
    values.line_style = LineSolid;
    values.fill_style = FillSolid;
    GC gc = XtGetGC(button, GCForeground | GCLineWidth | GCLineStyle | GCFillStyle, &values);

    int a = 4 * cx / 5;
    int b = (3 * cx - 1) / 10;
    Display *display = XtDisplay(button);
    Window window = XtWindow(button);
    XDrawLine(display, window, gc, 1, cx + cy + 1, bw - 2, cx + cy + 1);

    XPoint outline[] = {
        {ToPosition(cx), ToPosition(cy + a)},     {ToPosition(cx - a), ToPosition(cy)},
        {ToPosition(cx - b), ToPosition(cy)},     {ToPosition(cx - b), ToPosition(cy - a)},
        {ToPosition(cx + b), ToPosition(cy - a)}, {ToPosition(cx + b), ToPosition(cy)},
        {ToPosition(cx + a), ToPosition(cy)},     {ToPosition(cx), ToPosition(cy + a)},
    };
    int points = static_cast<int>(XtNumber(outline));
    XDrawLines(display, window, gc, outline, points, CoordModeOrigin);
    XFillPolygon(display, window, gc, outline, points, Nonconvex, CoordModeOrigin);
    XtReleaseGC(button, gc);
}

/* ---- Helpers ---- */

/* The child that shows the current choice: text field or label. */
static Widget ContentChild(DtComboBoxPart *part)
{
    return IsTextForm(part) ? part->textField : part->labelWidget;
}

/* The separator takes room in the row only in the label form. */
static int SeparatorWidth(DtComboBoxPart *part)
{
    if (IsTextForm(part) || !part->separator)
        return 0;
    return part->separator->core.width;
}

/* The left edge of a child of this width that stands fromArrowEdge pixels
 * in from the arrow's edge of the row, x0 inside the widget's own edge: the
 * arrow's orientation is the direction in which the count runs. */
static int RowX(Widget w, int x0, Boolean arrowAtLeft, int fromArrowEdge, int width)
{
    return arrowAtLeft ? x0 + fromArrowEdge : w->core.width - x0 - fromArrowEdge - width;
}

/* Narrow computed coordinates and sizes to the 16-bit fields of the toolkit,
 * clamping instead of wrapping; sizes are at least 1. */
static Position ToPosition(int value)
{
    return static_cast<Position>(std::clamp(value, -32768, 32767));
}

static Dimension ToDimension(int value)
{
    return static_cast<Dimension>(std::clamp(value, 1, 65535));
}

/* Top, bottom, left and right bands of the margin for a widget of this size. */
static void FocusRingRectangles(Widget w, int width, int height, XRectangle ring[4])
{
    DtComboBoxPart *part = ComboPart(w);
    int mw = part->marginWidth, mh = part->marginHeight;
    auto band = [](int x, int y, int bandWidth, int bandHeight) {
        XRectangle r;
        r.x = ToPosition(x);
        r.y = ToPosition(y);
        r.width = static_cast<unsigned short>(std::clamp(bandWidth, 0, 65535));
        r.height = static_cast<unsigned short>(std::clamp(bandHeight, 0, 65535));
        return r;
    };
    ring[0] = band(0, 0, width, mh);
    ring[1] = band(0, height - mh, width, mh);
    ring[2] = band(0, 0, mw, height);
    ring[3] = band(width - mw, 0, mw, height);
}
