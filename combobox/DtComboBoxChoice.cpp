/* DtComboBoxChoice.cpp: what the combo box shows as its current choice: the
 * label string it starts with, the item shown in the text field or the label,
 * and the fields that mirror the list after each change to it. */
#include "DtComboBoxP.h"
#include "XtText.h"

#include <Xm/List.h>
#include <Xm/TextF.h>

/* "ComboBox": shown by a label form with no label string and no items. Made by
 * the first initialize, shared by all combo boxes, never freed. */
XmString defaultLabelString = nullptr;

/* Initialize: makes labelString the widget's own copy, of the default string
 * when none was given. Answers whether the label must show that string rather
 * than an item: a label string given without items stays on show until an
 * item is chosen. */
Boolean AdoptLabelString(DtComboBoxPart *part)
{
    if (!defaultLabelString)
        defaultLabelString = XmStringCreateSimple(const_cast<char *>("ComboBox"));
    Boolean forceLabel = False;
    if (!part->labelString)
        part->labelString = defaultLabelString;
    else if (!part->items)
        forceLabel = True;
    part->labelString = XmStringCopy(part->labelString);
    return forceLabel;
}

/* Text form: shows item, or the list's item at selectedPosition when item is
 * NULL, in the text field. Only the first text segment of the string is shown. */
void ShowItemInText(DtComboBoxPart *part, XmString item)
{
    XmStringTable listItems;
    int count;
    ReadListItems(part->list, &listItems, &count);

    if (!item && listItems) {
        if (static_cast<unsigned>(part->selectedPosition) >= static_cast<unsigned>(count))
            return;
        item = listItems[part->selectedPosition];
    }
    if (!item) {
        part->selectedItem = nullptr;
        XtVaSetValues(part->textField, XmNvalue, "", nullptr);
        return;
    }
    part->selectedItem = item;

    /* A string without a text segment leaves the field as it is. */
    XtText text(FirstSegmentText(item));
    if (text.Get())
        XtVaSetValues(part->textField, XmNvalue, text.Get(), nullptr);
}

/* Label form: shows the label string when forced or when the label does not
 * follow the choice; otherwise item, or the list's item at selectedPosition,
 * which then also becomes the widget's label string. */
void ShowItemInLabel(DtComboBoxPart *part, XmString item, Boolean forceLabel)
{
    XmStringTable listItems;
    int count;
    ReadListItems(part->list, &listItems, &count);

    XmString shown;
    if (forceLabel || !part->updateLabel) {
        shown = part->labelString ? part->labelString : defaultLabelString;
    } else {
        if (item)
            shown = item;
        /* A position outside the list shows no item rather than reading past it. */
        else if (listItems && part->selectedPosition >= 0 && part->selectedPosition < count)
            shown = listItems[part->selectedPosition];
        else
            shown = defaultLabelString;
        /* The old copy goes at the end of this block, once the new one is
         * made: the item may be that very string. */
        Holder<XmString, XmStringFree> previous(part->labelString);
        part->labelString = XmStringCopy(shown);
        if (shown == previous.Get())
            shown = part->labelString;
    }
    part->selectedItem = shown;
    if (part->labelWidget)
        XtVaSetValues(part->labelWidget, XmNlabelString, shown, nullptr);
}

/* Shows the item at selectedPosition in whichever form the widget has. */
void ShowCurrentItem(DtComboBoxPart *part, Boolean forceLabel)
{
    if (IsTextForm(part))
        ShowItemInText(part, nullptr);
    else
        ShowItemInLabel(part, nullptr, forceLabel);
}

/* Ends every routine that changes the list, so that reading these resources and
 * the next set_values see the list's real state. */
void MirrorListState(DtComboBoxPart *part)
{
    XtVaGetValues(part->list, XmNitemCount, &part->itemCount, XmNitems, &part->items,
                  XmNfontList, &part->listFontList, XmNlistMarginHeight, &part->listMarginHeight,
                  XmNlistMarginWidth, &part->listMarginWidth, XmNlistSpacing, &part->listSpacing,
                  XmNtopItemPosition, &part->topItemPosition, XmNvisibleItemCount,
                  &part->visibleItemCount, nullptr);
}
