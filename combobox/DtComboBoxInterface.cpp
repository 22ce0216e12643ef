/* DtComboBoxInterface.cpp: the combo box's programmatic interface: set_values,
 * the public QelDt functions and the synthetic resources with their get hooks. */
#include "DtComboBoxP.h"

#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <type_traits>

static const char textFieldRefused[] = "DtComboButtonWidget: Unable to set textField resource.";
static const char setItemMissing[] =
    "DtComboBoxWidget: Unable to find item to set (DtComboBoxSetItem).";
static const char selectItemMissing[] =
    "DtComboBoxWidget: Unable to find item to select (XmComboBoxSelectItem).";

static XmImportOperator LoadSyntheticValue(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetArrowSize(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetLabelString(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListItemCount(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListItems(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListFontList(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListMarginHeight(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListMarginWidth(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListSpacing(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListTopItemPosition(Widget w, int offset, XtArgVal *value) noexcept;
static void _DtComboBoxGetListVisibleItemCount(Widget w, int offset, XtArgVal *value) noexcept;

#define offset(field) XtOffsetOf(DtComboBoxRec, combo_box.field)
#define fieldSize(field) sizeof(((DtComboBoxRec *)nullptr)->combo_box.field)
#define synthetic(name, field, hook) \
    {name, fieldSize(field), offset(field), hook, LoadSyntheticValue}

XmSyntheticResource comboBoxSyntheticResources[] = {
    synthetic(DtNarrowSize, arrowSize, _DtComboBoxGetArrowSize),
    synthetic(DtNlabelString, labelString, _DtComboBoxGetLabelString),
    synthetic(DtNitemCount, itemCount, _DtComboBoxGetListItemCount),
    synthetic(DtNitems, items, _DtComboBoxGetListItems),
    synthetic(DtNlistFontList, listFontList, _DtComboBoxGetListFontList),
    synthetic(DtNlistMarginHeight, listMarginHeight, _DtComboBoxGetListMarginHeight),
    synthetic(DtNlistMarginWidth, listMarginWidth, _DtComboBoxGetListMarginWidth),
    synthetic(DtNlistSpacing, listSpacing, _DtComboBoxGetListSpacing),
    synthetic(DtNtopItemPosition, topItemPosition, _DtComboBoxGetListTopItemPosition),
    synthetic(DtNvisibleItemCount, visibleItemCount, _DtComboBoxGetListVisibleItemCount),
};
const Cardinal comboBoxSyntheticResourceCount = XtNumber(comboBoxSyntheticResources);

#undef synthetic
#undef fieldSize
#undef offset

/* Module-wide visual and depth of the popup shells; null and 0 let Xlib take
 * the parent's until QelDtInitComboBox is called. */
Visual *popupVisual = nullptr;
int popupDepth = 0;

/* ---- helpers ---- */

static Boolean IsTextForm(const DtComboBoxPart *part)
{
    return part->type == COMBO_TYPE_TEXT;
}

static void ReadListItems(Widget list, XmStringTable *items, int *count)
{
    *items = nullptr;
    *count = 0;
    XtVaGetValues(list, XmNitems, items, XmNitemCount, count, nullptr);
}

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

/* Shows the item at selectedPosition in whichever form the widget has. */
static void ShowCurrentItem(DtComboBoxPart *part, Boolean forceLabel)
{
    if (IsTextForm(part))
        ShowItemInText(part, nullptr);
    else
        ShowItemInLabel(part, nullptr, forceLabel);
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

static void AddArg(Arg *args, Cardinal *count, const char *name, XtArgVal value)
{
    XtSetArg(args[*count], name, value);
    ++*count;
}

/* ---- set_values, step by step ---- */

/* Sends the list resources that changed on to the list; new items go with
 * their count. The popup shell's new size is recorded for posting. */
static void ForwardListResources(Widget current, Widget newWidget)
{
    DtComboBoxPart *was = ComboPart(current);
    DtComboBoxPart *now = ComboPart(newWidget);
    XmManagerWidget oldManager = reinterpret_cast<XmManagerWidget>(current);
    XmManagerWidget newManager = reinterpret_cast<XmManagerWidget>(newWidget);
    Arg args[10];
    Cardinal n = 0;
    if (now->itemCount != was->itemCount)
        AddArg(args, &n, XmNitemCount, now->itemCount);
    if (now->items != was->items) {
        AddArg(args, &n, XmNitems, reinterpret_cast<XtArgVal>(now->items));
        if (now->itemCount == was->itemCount)
            AddArg(args, &n, XmNitemCount, now->itemCount);
    }
    if (now->listFontList != was->listFontList)
        AddArg(args, &n, XmNfontList, reinterpret_cast<XtArgVal>(now->listFontList));
    if (now->listMarginHeight != was->listMarginHeight)
        AddArg(args, &n, XmNlistMarginHeight, now->listMarginHeight);
    if (now->listMarginWidth != was->listMarginWidth)
        AddArg(args, &n, XmNlistMarginWidth, now->listMarginWidth);
    if (now->listSpacing != was->listSpacing)
        AddArg(args, &n, XmNlistSpacing, now->listSpacing);
    if (newManager->manager.string_direction != oldManager->manager.string_direction)
        AddArg(args, &n, XmNstringDirection, ComboStringDirection(newWidget));
    if (now->topItemPosition != was->topItemPosition)
        AddArg(args, &n, XmNtopItemPosition, now->topItemPosition);
    if (now->visibleItemCount != was->visibleItemCount)
        AddArg(args, &n, XmNvisibleItemCount, now->visibleItemCount);
    if (n == 0)
        return;
    XtSetValues(now->list, args, n);
    now->popupWidth = now->popupShell->core.width;
    now->popupHeight = now->popupShell->core.height;
}

static void ReplaceArrowButton(Widget newWidget)
{
    DtComboBoxPart *part = ComboPart(newWidget);
    Widget old = part->arrowButton;
    if (old) {
        XtRemoveAllCallbacks(old, XmNactivateCallback);
        if (XtHasCallbacks(old, XmNexposeCallback) != XtCallbackNoList)
            XtRemoveAllCallbacks(old, XmNexposeCallback);
        XtDestroyWidget(old);
        part->arrowButton = nullptr;
    }
    CreateArrowButton(newWidget);
}

/* Switches to the text form, making the text field on first use; a text
 * field made earlier and kept through the label form is used again. Spacings
 * the same call does not set take the text form's values on every switch, so
 * a widget switched back looks as one made in that form. */
static void SwitchToTextForm(Widget current, Widget newWidget)
{
    DtComboBoxPart *was = ComboPart(current);
    DtComboBoxPart *part = ComboPart(newWidget);
    if (!part->textField) {
        Widget text = XtVaCreateWidget(
            "ComboBoxTextField", xmTextFieldWidgetClass, newWidget, XmNcolumns, part->columns,
            XmNmaxLength, part->maxLength, XmNmarginWidth, 2, XmNmarginHeight, 2, nullptr);
        XtAddCallback(text, XmNlosingFocusCallback, RelayLosingFocus, newWidget);
        XtAddCallback(text, XmNactivateCallback, RelayActivate, newWidget);
        XtAddCallback(text, XmNfocusCallback, RelayFocus, newWidget);
        part->textField = text;
    }
    if (part->horizontalSpacing == was->horizontalSpacing)
        part->horizontalSpacing = 0;
    if (part->verticalSpacing == was->verticalSpacing)
        part->verticalSpacing = 0;
    if (part->separator)
        XtUnmanageChild(part->separator);
    if (part->labelWidget)
        XtUnmanageChild(part->labelWidget);
    XtManageChild(part->textField);
}

/* Switches to the label form, making the label and separator on first use;
 * unset spacings take the label form's values as above. */
static void SwitchToLabelForm(Widget current, Widget newWidget)
{
    DtComboBoxPart *was = ComboPart(current);
    DtComboBoxPart *part = ComboPart(newWidget);
    XmStringDirection direction = ComboStringDirection(newWidget);
    if (!part->labelWidget) {
        Widget label = XtVaCreateWidget(
            "ComboBoxLabel", xmLabelWidgetClass, newWidget, XmNalignment, part->alignment,
            XmNrecomputeSize, False, XmNmarginLeft, 2, XmNmarginRight, 2, XmNmarginWidth, 0,
            XmNmarginHeight, 0, XmNstringDirection, direction, nullptr);
        XtOverrideTranslations(label, XtParseTranslationTable(comboLabelTranslations));
        part->labelWidget = label;
    } else if (reinterpret_cast<XmManagerWidget>(newWidget)->manager.string_direction !=
               reinterpret_cast<XmManagerWidget>(current)->manager.string_direction) {
        XtVaSetValues(part->labelWidget, XmNstringDirection, direction, nullptr);
    }
    if (!part->separator)
        part->separator = XtVaCreateWidget("ComboBoxSeparator", xmSeparatorWidgetClass,
                                           newWidget, XmNorientation, XmVERTICAL, nullptr);
    if (part->horizontalSpacing == was->horizontalSpacing)
        part->horizontalSpacing = 1;
    if (part->verticalSpacing == was->verticalSpacing)
        part->verticalSpacing = 2;
    if (part->textField)
        XtUnmanageChild(part->textField);
    XtManageChild(part->labelWidget);
    XtManageChild(part->separator);
}

Boolean ComboBoxSetValues(Widget current, Widget, Widget newWidget, ArgList, Cardinal *)
{
    DtComboBoxPart *was = ComboPart(current);
    DtComboBoxPart *part = ComboPart(newWidget);
    XmManagerWidget oldManager = reinterpret_cast<XmManagerWidget>(current);
    XmManagerWidget newManager = reinterpret_cast<XmManagerWidget>(newWidget);

    ValidateComboResources(newWidget);

    if (part->textField != was->textField) {
        XtWarning(textFieldRefused);
        part->textField = was->textField;
    }

    ForwardListResources(current, newWidget);

    if (part->arrowType != was->arrowType)
        ReplaceArrowButton(newWidget);

    if (part->type != was->type) {
        if (IsTextForm(part))
            SwitchToTextForm(current, newWidget);
        else
            SwitchToLabelForm(current, newWidget);
        if (newManager->manager.shadow_thickness == oldManager->manager.shadow_thickness)
            newManager->manager.shadow_thickness = IsTextForm(part) ? 1 : 2;
    }

    if (was->textField &&
        (part->columns != was->columns || part->maxLength != was->maxLength))
        XtVaSetValues(was->textField, XmNcolumns, part->columns, XmNmaxLength, part->maxLength,
                      nullptr);

    Boolean labelResized = False;
    if (part->labelWidget) {
        if (part->alignment != was->alignment)
            XtVaSetValues(part->labelWidget, XmNalignment, part->alignment, nullptr);
        if (part->items != was->items || part->itemCount != was->itemCount ||
            part->labelWidget != was->labelWidget) {
            MeasureLabelItems(part);
            labelResized = True;
        }
    }

    Boolean labelStringChanged = part->labelString != was->labelString;
    if (labelStringChanged) {
        /* The caller's string stays the caller's: keep a copy of our own. */
        part->labelString = part->labelString ? XmStringCopy(part->labelString) : nullptr;
        if (was->labelString)
            XmStringFree(was->labelString);
    }
    Boolean forceLabel = labelStringChanged && part->items == was->items;

    if (part->items != was->items || part->alignment != was->alignment ||
        part->type != was->type || part->itemCount != was->itemCount ||
        part->selectedPosition != was->selectedPosition ||
        part->selectedItem != was->selectedItem || part->labelWidget != was->labelWidget ||
        part->updateLabel != was->updateLabel || labelStringChanged) {
        if (part->selectedItem != was->selectedItem && part->selectedItem)
            QelDtComboBoxSelectItem(newWidget, part->selectedItem);
        else
            XmListSelectPos(part->list, part->selectedPosition + 1, False);
        ShowCurrentItem(part, forceLabel);
    }

    if (part->type != was->type || part->arrowType != was->arrowType ||
        part->marginWidth != was->marginWidth || part->marginHeight != was->marginHeight ||
        part->horizontalSpacing != was->horizontalSpacing ||
        part->verticalSpacing != was->verticalSpacing ||
        newManager->manager.shadow_thickness != oldManager->manager.shadow_thickness ||
        part->orientation != was->orientation || part->arrowSpacing != was->arrowSpacing ||
        (!IsTextForm(part) && labelResized)) {
        /* The previous state is erased with its own thickness, margins and size. */
        EraseFrameShadow(current);
        if (part->recomputeSize)
            RequestPreferredSize(newWidget);
        PlaceChildren(newWidget);
        PaintFrameShadow(newWidget);
    }

    MirrorListState(part);
    /* Whatever changed has been painted already. */
    return False;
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

/* ---- synthetic resources ---- */

static XmImportOperator LoadSyntheticValue(Widget, int, XtArgVal *) noexcept
{
    return XmSYNTHETIC_LOAD;
}

static void _DtComboBoxGetArrowSize(Widget w, int, XtArgVal *value) noexcept
{
    Widget arrow = ComboPart(w)->arrowButton;
    *value = static_cast<XtArgVal>(arrow ? arrow->core.height : 0);
}

/* A new copy: the caller frees it with XmStringFree. */
static void _DtComboBoxGetLabelString(Widget w, int, XtArgVal *value) noexcept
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

static void _DtComboBoxGetListItemCount(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<int>(w, XmNitemCount, value);
}

static void _DtComboBoxGetListItems(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<XmStringTable>(w, XmNitems, value);
}

static void _DtComboBoxGetListFontList(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<XmFontList>(w, XmNfontList, value);
}

static void _DtComboBoxGetListMarginHeight(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<Dimension>(w, XmNlistMarginHeight, value);
}

static void _DtComboBoxGetListMarginWidth(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<Dimension>(w, XmNlistMarginWidth, value);
}

static void _DtComboBoxGetListSpacing(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<Dimension>(w, XmNlistSpacing, value);
}

static void _DtComboBoxGetListTopItemPosition(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<int>(w, XmNtopItemPosition, value);
}

static void _DtComboBoxGetListVisibleItemCount(Widget w, int, XtArgVal *value) noexcept
{
    ReadFromList<int>(w, XmNvisibleItemCount, value);
}
