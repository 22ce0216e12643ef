/* DtComboBoxInterface.cpp: the combo box's programmatic interface: the public
 * QelDt functions and the get hooks of the synthetic resources, which the
 * class file's table names. */
#include "DtComboBoxP.h"

#include <Xm/List.h>

#include <type_traits>

static const char setItemMissing[] =
    "DtComboBoxWidget: Unable to find item to set (DtComboBoxSetItem).";
static const char selectItemMissing[] =
    "DtComboBoxWidget: Unable to find item to select (XmComboBoxSelectItem).";

/* Module-wide visual and depth of the popup shells; null and 0 let Xlib take
 * the parent's until QelDtInitComboBox is called. */
Visual *popupVisual = nullptr;
int popupDepth = 0;

/* ---- helpers ---- */

/* Zero-based position of the first item equal to item among the list's
 * items, or -1. */
static int FindItem(Widget list, XmString item)
{
    XmStringTable items;
    int count;
    ReadListItems(list, &items, &count);
    if (!item || !items)
        return -1;
    for (int i = 0; i < count; ++i)
        if (XmStringCompare(item, items[i]))
            return i;
    return -1;
}

/* After the items changed: the label is measured again and, in the label
 * form, the widget laid out around it. */
static void RefitLabel(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    if (!part->labelWidget)
        return;
    MeasureLabelItems(part);
    if (!IsTextForm(part))
        RelayoutComboBox(combo);
}

/* ---- public functions ---- */

void QelDtInitComboBox(Visual *visual, int depth)
{
    popupVisual = visual;
    popupDepth = depth;
}

Widget QelDtCreateComboBox(Widget parent, String name, ArgList args, Cardinal num_args)
{
    return XtCreateWidget(name, dtComboBoxWidgetClass, parent, args, num_args);
}

void QelDtComboBoxAddItem(Widget combo, XmString item, int position, Boolean unique)
{
    DtComboBoxPart *part = ComboPart(combo);
    /* A missing string would become an item the list cannot draw. */
    if (!item)
        return;
    if (FindItem(part->list, item) >= 0 && unique)
        return;
    XmListAddItem(part->list, item, position);
    MirrorListState(part);
    RefitLabel(combo);
    ShowCurrentItem(part, False);
}

void QelDtComboBoxDeletePos(Widget combo, int position)
{
    DtComboBoxPart *part = ComboPart(combo);
    XmStringTable items;
    int before;
    ReadListItems(part->list, &items, &before);
    /* Zero-based index of the item about to go; 0 means the last one. */
    int gone = position == 0 ? before - 1 : position - 1;
    XmListDeletePos(part->list, position);
    MirrorListState(part);
    RefitLabel(combo);

    int after = part->itemCount;
    if (after < before && gone >= 0 && gone < part->selectedPosition)
        --part->selectedPosition; /* the same item stays current */
    if (part->selectedPosition >= after)
        part->selectedPosition = after - 1; /* the last item when the current one was last */
    if (part->selectedPosition < 0)
        part->selectedPosition = 0;
    if (after == 0)
        part->selectedItem = nullptr; /* it pointed at an item the list has freed */
    ShowCurrentItem(part, False);
}

/* Shared by set and select: makes item current or warns; scrollOnly chooses
 * between scrolling the list to it and selecting it there. */
static void MakeItemCurrent(Widget combo, XmString item, Boolean scrollOnly)
{
    DtComboBoxPart *part = ComboPart(combo);
    int found = FindItem(part->list, item);
    if (found < 0) {
        XtWarning(scrollOnly ? setItemMissing : selectItemMissing);
        return;
    }
    part->selectedPosition = found;
    ShowCurrentItem(part, False);
    if (scrollOnly) {
        XmListSetItem(part->list, item);
    } else {
        XmListDeselectAllItems(part->list);
        XmListSelectItem(part->list, item, False);
    }
    MirrorListState(part);
}

void QelDtComboBoxSetItem(Widget combo, XmString item)
{
    MakeItemCurrent(combo, item, True);
}

void QelDtComboBoxSelectItem(Widget combo, XmString item)
{
    MakeItemCurrent(combo, item, False);
}

/* ---- get hooks of the synthetic resources ---- */

void _DtComboBoxGetArrowSize(Widget w, int, XtArgVal *value) noexcept
{
    Widget arrow = ComboPart(w)->arrowButton;
    *value = static_cast<XtArgVal>(arrow ? arrow->core.height : 0);
}

/* A new copy: the caller frees it with XmStringFree. */
void _DtComboBoxGetLabelString(Widget w, int, XtArgVal *value) noexcept
{
    XmString label = ComboPart(w)->labelString;
    *value = reinterpret_cast<XtArgVal>(label ? XmStringCopy(label) : nullptr);
}

/* The list hooks read the list itself at the time of the call. */
template <typename T>
static void ReadFromList(Widget w, const char *name, XtArgVal *value)
{
    T answer{};
    XtVaGetValues(ComboPart(w)->list, name, &answer, nullptr);
    if constexpr (std::is_pointer_v<T>)
        *value = reinterpret_cast<XtArgVal>(answer);
    else
        *value = static_cast<XtArgVal>(answer);
}

void _DtComboBoxGetListItemCount(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<int>(w, XmNitemCount, value);
}

void _DtComboBoxGetListItems(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<XmStringTable>(w, XmNitems, value);
}

void _DtComboBoxGetListFontList(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<XmFontList>(w, XmNfontList, value);
}

void _DtComboBoxGetListMarginHeight(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<Dimension>(w, XmNlistMarginHeight, value);
}

void _DtComboBoxGetListMarginWidth(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<Dimension>(w, XmNlistMarginWidth, value);
}

void _DtComboBoxGetListSpacing(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<Dimension>(w, XmNlistSpacing, value);
}

void _DtComboBoxGetListTopItemPosition(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<int>(w, XmNtopItemPosition, value);
}

void _DtComboBoxGetListVisibleItemCount(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<int>(w, XmNvisibleItemCount, value);
}
