/* DtComboBoxClass.cpp: the DtComboBox class record with the tables it points
 * to (the combo box's translations, its actions, its resources and synthetic
 * resources), and the methods that make and free a combo box:
 * class_initialize, initialize, destroy, with the resource validation that
 * initialize and set_values share. */
#include "DtComboBoxP.h"

#include <Xm/List.h>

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

static void ComboBoxClassInitialize() noexcept;
static void ComboBoxInitialize(Widget request, Widget newWidget, ArgList args,
                               Cardinal *num_args) noexcept;
static void ComboBoxDestroy(Widget w) noexcept;
static XmImportOperator LoadSyntheticValue(Widget w, int offset, XtArgVal *value) noexcept;
static void CreateContentChildren(Widget combo);

/* Installed over XmManager's own table, so its other bindings remain; the
 * label's and the list's tables are made with those children
 * (DtComboBoxChildren.cpp). */
static const char comboBoxTranslations[] =
    "\t<FocusIn>:\t     ComboBoxFocusIn() \n"
    "\t<FocusOut>:\t     ComboBoxFocusOut() \n"
    "        <Key>osfDown:        ComboBoxActivate() \n"
    "        <Btn1Down>,<Btn1Up>: ComboBoxActivate() \n"
    "        <Key>osfSelect:      ComboBoxActivate() \n"
    "        ~s ~m ~a <Key>space: ComboBoxActivate() \n";

/* Parsed once for every combo box by class_initialize: Xt merges it into each
 * widget's own table without changing it. */
static XtTranslations comboBoxTable = nullptr;

/* The label and the list reach these through the class's action table, as
 * their ancestor; nothing is registered with the application. The actions
 * are in DtComboBoxPopup.cpp. */
static XtActionsRec actions[] = {
    {"ComboBoxFocusIn", ComboBoxFocusIn},
    {"ComboBoxFocusOut", ComboBoxFocusOut},
    {"ComboBoxActivate", ComboBoxActivate},
    {"ComboBoxKbdCancel", ComboBoxKbdCancel},
};

#define offset(field) XtOffsetOf(DtComboBoxRec, field)
static XtResource resources[] = {
    {DtNshadowThickness, XmCShadowThickness, XmRHorizontalDimension, sizeof(Dimension), offset(manager.shadow_thickness), XmRImmediate, (XtPointer)1},
    {DtNactivateCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList), offset(combo_box.activateCallback), XmRCallback, nullptr},
    {DtNalignment, XmCAlignment, XmRAlignment, sizeof(unsigned char), offset(combo_box.alignment), XmRImmediate, (XtPointer)XmALIGNMENT_BEGINNING},
    {DtNarrowSpacing, DtCArrowSpacing, XmRHorizontalDimension, sizeof(Dimension), offset(combo_box.arrowSpacing), XmRImmediate, (XtPointer)0},
    {DtNarrowType, DtCArrowType, DtRArrowType, sizeof(unsigned char), offset(combo_box.arrowType), XmRImmediate, (XtPointer)COMBO_ARROW_DRAWN},
    {DtNcolumns, XmCColumns, XmRShort, sizeof(short), offset(combo_box.columns), XmRImmediate, (XtPointer)20},
    {DtNfocusCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList), offset(combo_box.focusCallback), XmRCallback, nullptr},
    {DtNhorizontalSpacing, DtCHorizontalSpacing, XmRHorizontalDimension, sizeof(Dimension), offset(combo_box.horizontalSpacing), XmRImmediate, (XtPointer)spacingNotSet},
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
    {DtNverticalSpacing, DtCVerticalSpacing, XmRVerticalDimension, sizeof(Dimension), offset(combo_box.verticalSpacing), XmRImmediate, (XtPointer)spacingNotSet},
};

/* Each overlays its field, with the field's size; a value given at creation
 * or in XtSetValues is stored there unchanged, and reading it asks the get
 * hook (DtComboBoxInterface.cpp), which mostly asks the list. */
#define synthetic(name, field, hook) \
    {name, sizeof(DtComboBoxPart::field), offset(combo_box.field), hook, LoadSyntheticValue}
static XmSyntheticResource syntheticResources[] = {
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
#undef synthetic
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
    ComboWidgetNavigable,                   /* widgetNavigable */
    nullptr,                                /* focusChange */
    nullptr,                                /* wrapperData */
};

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
        actions,                            /* actions */
        XtNumber(actions),                  /* num_actions */
        resources,                          /* resources */
        XtNumber(resources),                /* num_resources */
        NULLQUARK,                          /* xrm_class */
        True,                               /* compress_motion */
        XtExposeCompressMaximal,            /* compress_exposure */
        True,                               /* compress_enterleave */
        False,                              /* visible_interest */
        ComboBoxDestroy,                    /* destroy */
        ComboBoxResize,                     /* resize */
        ComboBoxExpose,                     /* expose */
        ComboBoxSetValues,                  /* set_values */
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
        ComboBoxGeometryManager,            /* geometry_manager */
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
        syntheticResources,                 /* syn_resources */
        XtNumber(syntheticResources),       /* num_syn_resources */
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

/* Once, before the first combo box: the quark of the extension record, known
 * only at run time, and the three translation tables. */
static void ComboBoxClassInitialize() noexcept
{
    baseClassExtension.record_type = XmQmotif;
    comboBoxTable = XtParseTranslationTable(comboBoxTranslations);
    ParseChildTranslations();
}

static void ComboBoxInitialize(Widget, Widget newWidget, ArgList, Cardinal *) noexcept
{
    DtComboBoxPart *part = ComboPart(newWidget);

    XtOverrideTranslations(newWidget, comboBoxTable);
    Boolean forceLabel = AdoptLabelString(part);

    part->textField = nullptr;
    part->labelWidget = nullptr;
    part->separator = nullptr;
    part->drawnWidth = 0;
    part->drawnHeight = 0;

    ValidateComboResources(newWidget);
    CreateContentChildren(newWidget);
    CreateArrowButton(newWidget);
    CreatePopupList(newWidget);

    if (part->selectedItem)
        QelDtComboBoxSelectItem(newWidget, part->selectedItem);
    else
        XmListSelectPos(part->list, part->selectedPosition + 1, False);

    MirrorListState(part);
    XtManageChild(part->list);
    XtRealizeWidget(part->popupShell);
    XtVaGetValues(part->popupShell, XmNwidth, &part->popupWidth, XmNheight, &part->popupHeight,
                  nullptr);
    ConnectPopupList(newWidget);

    if (!IsTextForm(part))
        MeasureLabelItems(part);
    ShowCurrentItem(part, forceLabel);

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

/* ---- Synthetic resources ---- */

/* The import procedure of every synthetic resource: the value is stored in its
 * field as it is. */
static XmImportOperator LoadSyntheticValue(Widget, int, XtArgVal *) noexcept
{
    return XmSYNTHETIC_LOAD;
}

/* ---- Helpers ---- */

/* Initialize: the editable "Text", or the read-only "Label" with its separator. */
static void CreateContentChildren(Widget combo)
{
    if (IsTextForm(ComboPart(combo))) {
        Arg settings[] = {{XmNmarginWidth, 1}, {XmNmarginHeight, 1}, {XmNblinkRate, 0}};
        CreateTextField(combo, "Text", settings, XtNumber(settings), True);
    } else {
        /* The label form always has the heavier frame, whatever was asked for. */
        reinterpret_cast<XmManagerWidget>(combo)->manager.shadow_thickness = 2;
        Arg settings[] = {{XmNlabelString, reinterpret_cast<XtArgVal>(defaultLabelString)}};
        CreateLabel(combo, "Label", settings, XtNumber(settings), True);
        CreateSeparator(combo, True);
    }
    ApplyFormSpacings(ComboPart(combo), spacingNotSet, spacingNotSet);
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

/* Initialize and a switch of form: each spacing that still holds its unset
 * value (65535 at creation, the previous value on a switch) takes the form's
 * own, 0 and 0 in the text form, 1 and 2 in the label form. */
void ApplyFormSpacings(DtComboBoxPart *part, Dimension unsetHorizontal, Dimension unsetVertical)
{
    Boolean textForm = IsTextForm(part);
    if (part->horizontalSpacing == unsetHorizontal)
        part->horizontalSpacing = textForm ? 0 : 1;
    if (part->verticalSpacing == unsetVertical)
        part->verticalSpacing = textForm ? 0 : 2;
}
