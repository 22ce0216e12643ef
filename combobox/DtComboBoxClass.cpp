/* DtComboBoxClass.cpp: the DtComboBox class record, its resources, creation of
 * the children and the popup list, resource validation, and the routines that
 * keep the shown choice in step with the list. */
#include "DtComboBoxP.h"

#include <X11/Shell.h>
#include <Xm/ArrowB.h>
#include <Xm/DrawnB.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <climits>

/* Warnings of ValidateComboResources, word for word. */
static const char badAlignmentWarning[] =
    "DtComboButtonWidget: Invalid alignment resource (defaulting to XmALIGNMENT_CENTER).";
static const char badOrientationWarning[] =
    "DtComboButtonWidget: Invalid orientation resource (defaulting to XmRIGHT).";
static const char badItemCountWarning[] =
    "DtComboButtonWidget: Invalid itemCount resource (defaulting to 0).";
static const char badSelectedPositionWarning[] =
    "DtComboButtonWidget: Invalid selectedPosition resource (defaulting to 0).";

/* The spacings carry this value until creation replaces it by the form's own. */
static const Dimension spacingNotSet = 65535;

/* "ComboBox": shown by a label form with no label string and no items. Made by
 * the first initialize, shared by all combo boxes, never freed. */
static XmString defaultLabelString = nullptr;

static void ComboBoxClassInitialize() noexcept;
static void ComboBoxInitialize(Widget request, Widget newWidget, ArgList args,
                               Cardinal *num_args) noexcept;
static void ComboBoxDestroy(Widget w) noexcept;
static void ComboBoxResizeMethod(Widget w) noexcept;
static void ComboBoxExposeMethod(Widget w, XEvent *event, Region region) noexcept;
static Boolean ComboBoxSetValuesMethod(Widget current, Widget request, Widget newWidget,
                                       ArgList args, Cardinal *num_args) noexcept;
static XtGeometryResult ComboBoxGeometryManagerMethod(Widget child, XtWidgetGeometry *request,
                                                      XtWidgetGeometry *reply) noexcept;
static XmNavigability ComboBoxNavigable(Widget w) noexcept;
static void PaintDrawnArrowCallback(Widget button, XtPointer combo, XtPointer callData) noexcept;
static void CreateTextField(Widget combo);
static void CreateLabelAndSeparator(Widget combo);
static void CreatePopupList(Widget combo, XtTranslations listTable);
#define offset(field) XtOffsetOf(DtComboBoxRec, field)
static XtResource resources[] = {
    {XmNshadowThickness, XmCShadowThickness, XmRHorizontalDimension, sizeof(Dimension), offset(manager.shadow_thickness), XmRImmediate, (XtPointer)1},
    {DtNactivateCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList), offset(combo_box.activateCallback), XmRCallback, nullptr},
    {DtNalignment, XmCAlignment, XmRAlignment, sizeof(unsigned char), offset(combo_box.alignment), XmRImmediate, (XtPointer)XmALIGNMENT_BEGINNING},
    {DtNarrowSpacing, DtCArrowSpacing, XmRHorizontalDimension, sizeof(Dimension), offset(combo_box.arrowSpacing), XmRImmediate, (XtPointer)0},
    {DtNarrowType, DtCArrowType, DtRArrowType, sizeof(unsigned char), offset(combo_box.arrowType), XmRImmediate, (XtPointer)COMBO_ARROW_DRAWN},
    {DtNcolumns, XmCColumns, XmRShort, sizeof(short), offset(combo_box.columns), XmRImmediate, (XtPointer)20},
    {DtNfocusCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList), offset(combo_box.focusCallback), XmRCallback, nullptr},
    {DtNhorizontalSpacing, DtCHorizontalSpacing, XmRHorizontalDimension, sizeof(Dimension), offset(combo_box.horizontalSpacing), XmRImmediate, (XtPointer)65535},
    {DtNitemCount, XmCItemCount, XmRInt, sizeof(int), offset(combo_box.itemCount), XmRImmediate, (XtPointer)0},
    {DtNitems, XmCItems, XmRXmStringTable, sizeof(XmStringTable), offset(combo_box.items), XmRImmediate, nullptr},
    {DtNlabelString, XmCXmString, XmRXmString, sizeof(XmString), offset(combo_box.labelString), XmRImmediate, nullptr},
    {DtNlist, DtCList, XmRWidget, sizeof(Widget), offset(combo_box.list), XmRImmediate, nullptr},
    {DtNlistFontList, DtCListFontList, XmRFontList, sizeof(XmFontList), offset(combo_box.listFontList), XmRImmediate, nullptr},
    {DtNlistMarginHeight, DtCListMarginHeight, XmRVerticalDimension, sizeof(Dimension), offset(combo_box.listMarginHeight), XmRImmediate, (XtPointer)2},
    {DtNlistMarginWidth, DtCListMarginWidth, XmRHorizontalDimension, sizeof(Dimension), offset(combo_box.listMarginWidth), XmRImmediate, (XtPointer)2},
    {DtNlistSpacing, DtCListSpacing, XmRDimension, sizeof(Dimension), offset(combo_box.listSpacing), XmRImmediate, (XtPointer)0},
    {DtNlosingFocusCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList), offset(combo_box.losingFocusCallback), XmRCallback, nullptr},
    {DtNmarginHeight, XmCMarginHeight, XmRVerticalDimension, sizeof(Dimension), offset(combo_box.marginHeight), XmRImmediate, (XtPointer)2},
    {DtNmarginWidth, XmCMarginWidth, XmRHorizontalDimension, sizeof(Dimension), offset(combo_box.marginWidth), XmRImmediate, (XtPointer)2},
    {DtNmaxLength, XmCMaxLength, XmRInt, sizeof(int), offset(combo_box.maxLength), XmRImmediate, (XtPointer)INT_MAX},
    {DtNmenuPostCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList), offset(combo_box.menuPostCallback), XmRCallback, nullptr},
    {DtNorientation, XmCOrientation, XmROrientation, sizeof(unsigned char), offset(combo_box.orientation), XmRImmediate, (XtPointer)COMBO_ARROW_RIGHT},
    {DtNpoppedUp, DtCPoppedUp, XmRBoolean, sizeof(Boolean), offset(combo_box.poppedUp), XmRImmediate, (XtPointer)False},
    {DtNrecomputeSize, XmCRecomputeSize, XmRBoolean, sizeof(Boolean), offset(combo_box.recomputeSize), XmRImmediate, (XtPointer)True},
    {DtNselectedItem, XmCXmString, XmRXmString, sizeof(XmString), offset(combo_box.selectedItem), XmRImmediate, nullptr},
    {DtNselectedPosition, DtCSelectedPosition, XmRInt, sizeof(int), offset(combo_box.selectedPosition), XmRImmediate, (XtPointer)0},
    {DtNselectionCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList), offset(combo_box.selectionCallback), XmRCallback, nullptr},
    {DtNtextField, DtCTextField, XmRWidget, sizeof(Widget), offset(combo_box.textField), XmRImmediate, nullptr},
    {DtNtopItemPosition, XmCTopItemPosition, XmRInt, sizeof(int), offset(combo_box.topItemPosition), XmRImmediate, (XtPointer)1},
    {DtNtype, DtCType, DtRType, sizeof(unsigned char), offset(combo_box.type), XmRImmediate, (XtPointer)COMBO_TYPE_LABEL},
    {DtNupdateLabel, DtCUpdateLabel, XmRBoolean, sizeof(Boolean), offset(combo_box.updateLabel), XmRImmediate, (XtPointer)True},
    {DtNvisibleItemCount, XmCVisibleItemCount, XmRInt, sizeof(int), offset(combo_box.visibleItemCount), XmRImmediate, (XtPointer)10},
    {DtNverticalSpacing, DtCVerticalSpacing, XmRVerticalDimension, sizeof(Dimension), offset(combo_box.verticalSpacing), XmRImmediate, (XtPointer)65535},
};
#undef offset

/* Motif asks this record whether the combo box takes the focus itself or
 * passes it to its children. record_type is a quark, known only at run time. */
static XmBaseClassExtRec baseClassExtension = {
    nullptr,                                /* next_extension */
    NULLQUARK,                              /* record_type: XmQmotif, set by class_initialize */
    XmBaseClassExtVersion,                  /* version */
    sizeof(XmBaseClassExtRec),              /* record_size */
    nullptr,                                /* initializePrehook */
    nullptr,                                /* setValuesPrehook */
    nullptr,                                /* initializePosthook */
    nullptr,                                /* setValuesPosthook */
    nullptr,                                /* secondaryObjectClass */
    nullptr,                                /* secondaryObjectCreate */
    nullptr,                                /* getSecResData */
    {0},                                    /* flags */
    nullptr,                                /* getValuesPrehook */
    nullptr,                                /* getValuesPosthook */
    nullptr,                                /* classPartInitPrehook */
    nullptr,                                /* classPartInitPosthook */
    nullptr,                                /* ext_resources */
    nullptr,                                /* compiled_ext_resources */
    0,                                      /* num_ext_resources */
    False,                                  /* use_sub_resources */
    ComboBoxNavigable,                      /* widgetNavigable */
    nullptr,                                /* focusChange */
    nullptr,                                /* wrapperData */
};

/* The action table and the synthetic resources are defined in the popup and
 * interface files; their addresses are constant here, but their counts are not
 * constant expressions in this file, so class_initialize fills the counts in
 * before Xt and Motif compile the tables. */
DtComboBoxClassRec dtComboBoxClassRec = {
    {
        (WidgetClass)&xmManagerClassRec,    /* superclass */
        "DtComboBox",                       /* class_name */
        sizeof(DtComboBoxRec),              /* widget_size */
        ComboBoxClassInitialize,            /* class_initialize */
        nullptr,                            /* class_part_initialize */
        False,                              /* class_inited */
        ComboBoxInitialize,                 /* initialize */
        nullptr,                            /* initialize_hook */
        XtInheritRealize,                   /* realize */
        comboBoxActions,                    /* actions */
        0,                                  /* num_actions: set by class_initialize */
        resources,                          /* resources */
        XtNumber(resources),                /* num_resources */
        NULLQUARK,                          /* xrm_class */
        True,                               /* compress_motion */
        XtExposeCompressMaximal,            /* compress_exposure */
        True,                               /* compress_enterleave */
        False,                              /* visible_interest */
        ComboBoxDestroy,                    /* destroy */
        ComboBoxResizeMethod,               /* resize */
        ComboBoxExposeMethod,               /* expose */
        ComboBoxSetValuesMethod,            /* set_values */
        nullptr,                            /* set_values_hook */
        XtInheritSetValuesAlmost,           /* set_values_almost */
        nullptr,                            /* get_values_hook */
        nullptr,                            /* accept_focus */
        XtVersion,                          /* version */
        nullptr,                            /* callback_private */
        XtInheritTranslations,              /* tm_table */
        XtInheritQueryGeometry,             /* query_geometry */
        XtInheritDisplayAccelerator,        /* display_accelerator */
        (XtPointer)&baseClassExtension,     /* extension */
    },
    {
        ComboBoxGeometryManagerMethod,      /* geometry_manager */
        XtInheritChangeManaged,             /* change_managed */
        XtInheritInsertChild,               /* insert_child */
        XtInheritDeleteChild,               /* delete_child */
        nullptr,                            /* extension */
    },
    {
        nullptr,                            /* resources */
        0,                                  /* num_resources */
        0,                                  /* constraint_size */
        nullptr,                            /* initialize */
        nullptr,                            /* destroy */
        nullptr,                            /* set_values */
        nullptr,                            /* extension */
    },
    {
        XtInheritTranslations,              /* translations */
        comboBoxSyntheticResources,         /* syn_resources */
        0,                                  /* num_syn_resources: set by class_initialize */
        nullptr,                            /* syn_constraint_resources */
        0,                                  /* num_syn_constraint_resources */
        XmInheritParentProcess,             /* parent_process */
        nullptr,                            /* extension */
    },
    {
        nullptr,                            /* extension */
    },
};

WidgetClass dtComboBoxWidgetClass = (WidgetClass)&dtComboBoxClassRec;

/* ---- Class methods ---- */

static void ComboBoxClassInitialize() noexcept
{
    baseClassExtension.record_type = XmQmotif;
    dtComboBoxClassRec.core_class.num_actions = comboBoxActionCount;
    dtComboBoxClassRec.manager_class.num_syn_resources =
        static_cast<int>(comboBoxSyntheticResourceCount);
}

static void ComboBoxInitialize(Widget, Widget newWidget, ArgList, Cardinal *) noexcept
{
    DtComboBoxPart *part = ComboPart(newWidget);

    XtOverrideTranslations(newWidget, XtParseTranslationTable(comboBoxTranslations));
    XtTranslations listTable = XtParseTranslationTable(comboListTranslations);

    if (!defaultLabelString)
        defaultLabelString = XmStringCreateSimple(const_cast<char *>("ComboBox"));
    /* A label string given without items stays on show until an item is chosen. */
    Boolean forceLabel = False;
    if (!part->labelString)
        part->labelString = defaultLabelString;
    else if (!part->items)
        forceLabel = True;
    part->labelString = XmStringCopy(part->labelString);

    part->textField = nullptr;
    part->labelWidget = nullptr;
    part->separator = nullptr;
    part->drawnWidth = 0;
    part->drawnHeight = 0;

    ValidateComboResources(newWidget);

    if (part->type == COMBO_TYPE_TEXT) {
        CreateTextField(newWidget);
        if (part->horizontalSpacing == spacingNotSet)
            part->horizontalSpacing = 0;
        if (part->verticalSpacing == spacingNotSet)
            part->verticalSpacing = 0;
    } else {
        /* The label form always has the heavier frame, whatever was asked for. */
        ((XmManagerWidget)newWidget)->manager.shadow_thickness = 2;
        CreateLabelAndSeparator(newWidget);
        if (part->horizontalSpacing == spacingNotSet)
            part->horizontalSpacing = 1;
        if (part->verticalSpacing == spacingNotSet)
            part->verticalSpacing = 2;
    }

    CreateArrowButton(newWidget);
    CreatePopupList(newWidget, listTable);

    if (part->selectedItem)
        QelDtComboBoxSelectItem(newWidget, part->selectedItem);
    else
        XmListSelectPos(part->list, part->selectedPosition + 1, False);

    MirrorListState(part);
    XtManageChild(part->list);
    XtRealizeWidget(part->popupShell);
    XtVaGetValues(part->popupShell, XmNwidth, &part->popupWidth, XmNheight, &part->popupHeight,
                  nullptr);

    XtAddCallback(part->list, XmNdefaultActionCallback, OnListSelect, newWidget);
    XtAddCallback(part->list, XmNbrowseSelectionCallback, OnListSelect, newWidget);
    XtInsertEventHandler(part->list,
                         ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                             LeaveWindowMask | FocusChangeMask,
                         True, OnListEvent, newWidget, XtListHead);
    XtInsertEventHandler(part->popupShell, ButtonPressMask, True, OnShellPress, newWidget,
                         XtListHead);

    if (part->type == COMBO_TYPE_TEXT) {
        ShowItemInText(part, nullptr);
    } else {
        MeasureLabelItems(part);
        ShowItemInLabel(part, nullptr, forceLabel);
    }

    /* Asked whatever recomputeSize says: an unmanaged widget is granted it, so
     * a new combo box starts at its preferred size. */
    RequestPreferredSize(newWidget);
    PlaceChildren(newWidget);
}

/* The children and the popup shell go with the widget, and Xt has destroyed
 * them before this runs; what is left to free is the widget's own copy of its
 * label string. selectedItem only borrows and nothing reads it after this. */
static void ComboBoxDestroy(Widget w) noexcept
{
    DtComboBoxPart *part = ComboPart(w);
    if (part->labelString)
        XmStringFree(part->labelString);
    part->labelString = nullptr;
    part->selectedItem = nullptr;
}

/* The class methods of the other files, in toolkit form: nothing unwinds
 * through libXt. */
static void ComboBoxResizeMethod(Widget w) noexcept
{
    ComboBoxResize(w);
}

static void ComboBoxExposeMethod(Widget w, XEvent *event, Region region) noexcept
{
    ComboBoxExpose(w, event, region);
}

static Boolean ComboBoxSetValuesMethod(Widget current, Widget request, Widget newWidget,
                                       ArgList args, Cardinal *num_args) noexcept
{
    return ComboBoxSetValues(current, request, newWidget, args, num_args);
}

static XtGeometryResult ComboBoxGeometryManagerMethod(Widget child, XtWidgetGeometry *request,
                                                      XtWidgetGeometry *reply) noexcept
{
    return ComboBoxGeometryManager(child, request, reply);
}

static XmNavigability ComboBoxNavigable(Widget w) noexcept
{
    return ComboWidgetNavigable(w);
}

static void PaintDrawnArrowCallback(Widget button, XtPointer combo, XtPointer callData) noexcept
{
    PaintDrawnArrow(button, combo, callData);
}

/* ---- Creation helpers ---- */

/* Initialize, text form: the editable field "Text" whose callbacks the combo box relays. */
static void CreateTextField(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    part->textField = XtVaCreateManagedWidget(
        "Text", xmTextFieldWidgetClass, combo, XmNcolumns, part->columns, XmNmaxLength,
        part->maxLength, XmNmarginWidth, 1, XmNmarginHeight, 1, XmNblinkRate, 0, nullptr);
    XtAddCallback(part->textField, XmNlosingFocusCallback, RelayLosingFocus, combo);
    XtAddCallback(part->textField, XmNactivateCallback, RelayActivate, combo);
    XtAddCallback(part->textField, XmNfocusCallback, RelayFocus, combo);
}

/* Initialize, label form: the read-only "Label", which posts the list like the
 * combo box itself, and the vertical "ComboBoxSeparator" beside the arrow. */
static void CreateLabelAndSeparator(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    XtTranslations labelTable = XtParseTranslationTable(comboLabelTranslations);
    XmStringDirection direction = ComboStringDirection(combo);
    part->labelWidget = XtVaCreateManagedWidget(
        "Label", xmLabelWidgetClass, combo, XmNalignment, part->alignment, XmNrecomputeSize,
        False, XmNlabelString, defaultLabelString, XmNmarginLeft, 2, XmNmarginRight, 2,
        XmNmarginWidth, 0, XmNmarginHeight, 0, XmNstringDirection, direction, nullptr);
    XtOverrideTranslations(part->labelWidget, labelTable);
    part->separator = XtVaCreateManagedWidget("ComboBoxSeparator", xmSeparatorWidgetClass, combo,
                                              XmNorientation, XmVERTICAL, nullptr);
}

/* Initialize: the popup shell "ComboBoxMenuShell" with the frame and the scrolled
 * list that posting shows below the combo box. */
static void CreatePopupList(Widget combo, XtTranslations listTable)
{
    DtComboBoxPart *part = ComboPart(combo);
    Arg args[12];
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
    part->list = XmCreateScrolledList(part->popupFrame, const_cast<char *>("List"), args, n);
    XtOverrideTranslations(part->list, listTable);
}

/* ---- Shared routines ---- */

/* Initialize and set_values: corrects invalid values in place, with a warning each. */
void ValidateComboResources(Widget w)
{
    DtComboBoxPart *part = ComboPart(w);
    if (part->alignment > XmALIGNMENT_END) {
        XtWarning(badAlignmentWarning);
        part->alignment = XmALIGNMENT_CENTER;
    }
    if (part->orientation > COMBO_ARROW_RIGHT) {
        XtWarning(badOrientationWarning);
        part->orientation = COMBO_ARROW_RIGHT;
    }
    if (part->itemCount < 0) {
        XtWarning(badItemCountWarning);
        part->itemCount = 0;
    }
    /* Compared unsigned, so that a negative position counts as too large. */
    if (part->itemCount > 0 &&
        static_cast<unsigned>(part->selectedPosition) >= static_cast<unsigned>(part->itemCount)) {
        XtWarning(badSelectedPositionWarning);
        part->selectedPosition = 0;
    }
}

/* Text form: shows item, or the list's item at selectedPosition when item is
 * NULL, in the text field. Only the first text segment of the string is shown. */
void ShowItemInText(DtComboBoxPart *part, XmString item)
{
    int count = 0;
    XmStringTable listItems = nullptr;
    XtVaGetValues(part->list, XmNitemCount, &count, XmNitems, &listItems, nullptr);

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
    if (char *text = FirstSegmentText(item)) {
        XtVaSetValues(part->textField, XmNvalue, text, nullptr);
        XtFree(text);
    }
}

/* Label form: shows the label string when forced or when the label does not
 * follow the choice; otherwise item, or the list's item at selectedPosition,
 * which then also becomes the widget's label string. */
void ShowItemInLabel(DtComboBoxPart *part, XmString item, Boolean forceLabel)
{
    int count = 0;
    XmStringTable listItems = nullptr;
    XtVaGetValues(part->list, XmNitemCount, &count, XmNitems, &listItems, nullptr);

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
        /* Copied before the old copy goes: the item may be that very string. */
        XmString previous = part->labelString;
        part->labelString = XmStringCopy(shown);
        if (shown == previous)
            shown = part->labelString;
        if (previous)
            XmStringFree(previous);
    }
    part->selectedItem = shown;
    if (part->labelWidget)
        XtVaSetValues(part->labelWidget, XmNlabelString, shown, nullptr);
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

/* The string direction the combo box hands to its list and label. The
 * manager's field holds a layout direction, which those widgets refuse as a
 * string direction; callers compare the raw fields to see a change. */
XmStringDirection ComboStringDirection(Widget combo)
{
    return XmDirectionToStringDirection(
        reinterpret_cast<XmManagerWidget>(combo)->manager.string_direction);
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
        XtAddCallback(part->arrowButton, XmNexposeCallback, PaintDrawnArrowCallback, combo);
    } else {
        part->arrowButton = XtVaCreateManagedWidget(
            "ComboBoxArrow", xmArrowButtonWidgetClass, combo, XmNtraversalOn, False,
            XmNhighlightThickness, 0, XmNshadowThickness, 0, XmNarrowDirection, XmARROW_DOWN,
            XmNforeground, combo->core.background_pixel, nullptr);
    }
    XtAddCallback(part->arrowButton, XmNactivateCallback, PostItemList, combo);
}
