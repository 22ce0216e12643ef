/* DtComboBoxSetValues.cpp: the combo box's set_values method, step by step:
 * list resources passed on to the list, the arrow rebuilt, the switch between
 * text and label form, the shown choice and the layout brought up to date. */
#include "DtComboBoxP.h"

#include <Xm/List.h>
#include <Xm/TextF.h>

static const char textFieldRefused[] = "DtComboButtonWidget: Unable to set textField resource.";

static XmManagerPart *ManagerOf(Widget w)
{
    return &reinterpret_cast<XmManagerWidget>(w)->manager;
}

static void AddArg(Arg *args, Cardinal *count, const char *name, XtArgVal value)
{
    XtSetArg(args[*count], name, value);
    ++*count;
}

/* Sends the list resources that changed on to the list; new items go with
 * their count. The popup shell's new size is recorded for posting. */
static void ForwardListResources(Widget current, Widget newWidget)
{
    DtComboBoxPart *was = ComboPart(current);
    DtComboBoxPart *now = ComboPart(newWidget);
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
    if (ManagerOf(newWidget)->string_direction != ManagerOf(current)->string_direction)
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
        Arg settings[] = {{XmNmarginWidth, 2}, {XmNmarginHeight, 2}};
        CreateTextField(newWidget, "ComboBoxTextField", settings, XtNumber(settings), False);
    }
    ApplyFormSpacings(part, was->horizontalSpacing, was->verticalSpacing);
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
    if (!part->labelWidget)
        CreateLabel(newWidget, "ComboBoxLabel", nullptr, 0, False);
    else if (ManagerOf(newWidget)->string_direction != ManagerOf(current)->string_direction)
        XtVaSetValues(part->labelWidget, XmNstringDirection, ComboStringDirection(newWidget),
                      nullptr);
    if (!part->separator)
        CreateSeparator(newWidget, False);
    ApplyFormSpacings(part, was->horizontalSpacing, was->verticalSpacing);
    if (part->textField)
        XtUnmanageChild(part->textField);
    XtManageChild(part->labelWidget);
    XtManageChild(part->separator);
}

/* The form's own children, and its frame thickness unless the same call sets one. */
static void SwitchForm(Widget current, Widget newWidget)
{
    DtComboBoxPart *part = ComboPart(newWidget);
    if (IsTextForm(part))
        SwitchToTextForm(current, newWidget);
    else
        SwitchToLabelForm(current, newWidget);
    if (ManagerOf(newWidget)->shadow_thickness == ManagerOf(current)->shadow_thickness)
        ManagerOf(newWidget)->shadow_thickness = IsTextForm(part) ? 1 : 2;
}

/* Passes alignment on to the label and measures it again when the items or
 * the label itself changed; answers whether it was measured. */
static Boolean UpdateLabelChild(DtComboBoxPart *was, DtComboBoxPart *part)
{
    if (!part->labelWidget)
        return False;
    if (part->alignment != was->alignment)
        XtVaSetValues(part->labelWidget, XmNalignment, part->alignment, nullptr);
    if (part->items == was->items && part->itemCount == was->itemCount &&
        part->labelWidget == was->labelWidget)
        return False;
    MeasureLabelItems(part);
    return True;
}

/* A new label string becomes the widget's own copy (the caller's string stays
 * the caller's) and the old copy goes; answers whether it changed. */
static Boolean AdoptNewLabelString(DtComboBoxPart *was, DtComboBoxPart *part)
{
    if (part->labelString == was->labelString)
        return False;
    part->labelString = part->labelString ? XmStringCopy(part->labelString) : nullptr;
    if (was->labelString)
        XmStringFree(was->labelString);
    return True;
}

/* Whether the current item, or the way it is shown, may have changed. */
static Boolean ChoiceChanged(DtComboBoxPart *was, DtComboBoxPart *part,
                             Boolean labelStringChanged)
{
    return part->items != was->items || part->alignment != was->alignment ||
           part->type != was->type || part->itemCount != was->itemCount ||
           part->selectedPosition != was->selectedPosition ||
           part->selectedItem != was->selectedItem || part->labelWidget != was->labelWidget ||
           part->updateLabel != was->updateLabel || labelStringChanged;
}

/* Whether the frame or the place of the children may have changed. */
static Boolean LayoutChanged(Widget current, Widget newWidget, Boolean labelResized)
{
    DtComboBoxPart *was = ComboPart(current);
    DtComboBoxPart *part = ComboPart(newWidget);
    return part->type != was->type || part->arrowType != was->arrowType ||
           part->marginWidth != was->marginWidth || part->marginHeight != was->marginHeight ||
           part->horizontalSpacing != was->horizontalSpacing ||
           part->verticalSpacing != was->verticalSpacing ||
           ManagerOf(newWidget)->shadow_thickness != ManagerOf(current)->shadow_thickness ||
           part->orientation != was->orientation || part->arrowSpacing != was->arrowSpacing ||
           (!IsTextForm(part) && labelResized);
}

Boolean ComboBoxSetValues(Widget current, Widget, Widget newWidget, ArgList, Cardinal *) noexcept
{
    DtComboBoxPart *was = ComboPart(current);
    DtComboBoxPart *part = ComboPart(newWidget);

    ValidateComboResources(newWidget);
    if (part->textField != was->textField) {
        XtWarning(textFieldRefused);
        part->textField = was->textField;
    }
    ForwardListResources(current, newWidget);
    if (part->arrowType != was->arrowType)
        ReplaceArrowButton(newWidget);
    if (part->type != was->type)
        SwitchForm(current, newWidget);

    if (was->textField &&
        (part->columns != was->columns || part->maxLength != was->maxLength))
        XtVaSetValues(was->textField, XmNcolumns, part->columns, XmNmaxLength, part->maxLength,
                      nullptr);

    Boolean labelResized = UpdateLabelChild(was, part);
    Boolean labelStringChanged = AdoptNewLabelString(was, part);
    Boolean forceLabel = labelStringChanged && part->items == was->items;

    if (ChoiceChanged(was, part, labelStringChanged)) {
        if (part->selectedItem != was->selectedItem && part->selectedItem)
            QelDtComboBoxSelectItem(newWidget, part->selectedItem);
        else
            XmListSelectPos(part->list, part->selectedPosition + 1, False);
        ShowCurrentItem(part, forceLabel);
    }

    if (LayoutChanged(current, newWidget, labelResized)) {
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
