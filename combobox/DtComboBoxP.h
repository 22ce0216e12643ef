/* DtComboBoxP.h: private interface of the DtComboBox widget: the class and
 * instance records, the routines that its implementation files (or its tests)
 * share, and what the class record and its tables name from the other files.
 * A routine used by one file only is static there. */
#ifndef DT_COMBOBOX_P_H
#define DT_COMBOBOX_P_H

#include <Xm/ManagerP.h>
#include <Xm/XmP.h>

#include "DtComboBox.h"

/* ---- Class record ---- */

typedef struct {
    XtPointer extension;   /* NULL */
} DtComboBoxClassPart;

typedef struct _DtComboBoxClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    DtComboBoxClassPart combo_box_class;
} DtComboBoxClassRec;

extern DtComboBoxClassRec dtComboBoxClassRec;

/* ---- Instance record: plain C types only, Xt allocates and copies it ---- */

typedef struct {
    Widget arrowButton;              /* the arrow child "ComboBoxArrow" */
    Widget popupShell;               /* the popup shell "ComboBoxMenuShell" */
    Widget popupFrame;               /* the frame "ComboBoxRowColumn" in the popup shell */
    Widget labelWidget;              /* label child (label form), NULL while none exists */
    Widget separator;                /* separator child (label form), NULL while none exists */
    Dimension drawnWidth;            /* size at which shadow and focus ring were last laid out */
    Dimension drawnHeight;
    Dimension labelFitWidth;         /* label size that fits the widest and tallest item */
    Dimension labelFitHeight;
    Dimension popupWidth;            /* popup shell size recorded for posting */
    Dimension popupHeight;
    XtCallbackList activateCallback;     /* relayed from the text field */
    unsigned char alignment;             /* alignment of the label */
    Dimension arrowSize;                 /* store of the synthetic arrowSize; nothing reads it */
    Dimension arrowSpacing;              /* gap between arrow (or separator) and content */
    unsigned char arrowType;             /* COMBO_ARROW_MOTIF or drawn */
    short columns;                       /* columns of the text field */
    XtCallbackList focusCallback;        /* relayed from the text field */
    Dimension horizontalSpacing;         /* between frame shadow and content, left and right */
    int itemCount;                       /* mirrors the list */
    XmStringTable items;                 /* mirrors the list (the list's own table) */
    XmString labelString;                /* the widget's own copy */
    Widget list;                         /* the XmList */
    XmFontList listFontList;             /* mirrors the list's fontList */
    Dimension listMarginHeight;          /* mirror the list */
    Dimension listMarginWidth;
    Dimension listSpacing;
    XtCallbackList losingFocusCallback;  /* relayed from the text field */
    Dimension marginHeight;              /* band outside the frame shadow, top and bottom */
    Dimension marginWidth;               /* band outside the frame shadow, left and right */
    int maxLength;                       /* maximum length of the text field */
    XtCallbackList menuPostCallback;     /* called before a non-empty list is posted */
    unsigned char orientation;           /* COMBO_ARROW_LEFT or COMBO_ARROW_RIGHT */
    Boolean poppedUp;                    /* True while the list is posted */
    Boolean recomputeSize;               /* ask the parent for a new size on changes */
    XmString selectedItem;               /* current item, borrowed */
    int selectedPosition;                /* zero-based position of the current item */
    XtCallbackList selectionCallback;    /* called when a pick is complete */
    Widget textField;                    /* text field child (text form), else NULL */
    int topItemPosition;                 /* mirrors the list */
    unsigned char type;                  /* COMBO_TYPE_LABEL or COMBO_TYPE_TEXT */
    Boolean updateLabel;                 /* label form: label follows the current item */
    Dimension verticalSpacing;           /* between frame shadow and content, top and bottom */
    int visibleItemCount;                /* mirrors the list */
} DtComboBoxPart;

typedef struct _DtComboBoxRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    DtComboBoxPart combo_box;
} DtComboBoxRec;

typedef DtComboBoxRec *DtComboBoxWidget;

/* Access to the combo box part of a widget known to be a combo box. */
#define ComboPart(w) (&((DtComboBoxWidget)(w))->combo_box)

/* ---- Routines shared by the implementation files and the tests ---- */

/* The form the type resource asks for. In set_values this is the new type,
 * before the children of that form exist. */
inline Boolean IsTextForm(const DtComboBoxPart *part)
{
    return part->type == COMBO_TYPE_TEXT;
}

/* The list's own item table and count; NULL and 0 when the list has none. */
inline void ReadListItems(Widget list, XmStringTable *items, int *count)
{
    *items = nullptr;
    *count = 0;
    XtVaGetValues(list, XmNitems, items, XmNitemCount, count, nullptr);
}

/* Class, resources, creation and destruction (DtComboBoxClass.cpp) */
/* Initialize and set_values: corrects invalid values in place, with a warning each. */
void ValidateComboResources(Widget w);
/* Initialize and a switch of form: the form's own spacings for those still unset. */
void ApplyFormSpacings(DtComboBoxPart *part, Dimension unsetHorizontal, Dimension unsetVertical);

/* Children: text field, label, separator, arrow and popup list (DtComboBoxChildren.cpp) */
/* Parses the label's and the list's translations; class_initialize calls it once. */
void ParseChildTranslations();
/* The text field with its relays and the label with its translations, made by
 * initialize and by a switch of form, which give the name and the settings in
 * which the two differ; managed says whether the child is managed at once. */
void CreateTextField(Widget combo, const char *name, const Arg *settings, Cardinal count,
                     Boolean managed);
void CreateLabel(Widget combo, const char *name, const Arg *settings, Cardinal count,
                 Boolean managed);
void CreateSeparator(Widget combo, Boolean managed);
/* Creates the arrow child "ComboBoxArrow" of the kind that arrowType asks for. */
void CreateArrowButton(Widget combo);
void CreatePopupList(Widget combo);
void ConnectPopupList(Widget combo);
/* The combo box's string direction, as its list and label take it. */
XmStringDirection ComboStringDirection(Widget combo);

/* The shown choice (DtComboBoxChoice.cpp) */
/* "ComboBox", made by the first initialize, shared and never freed. */
extern XmString defaultLabelString;
Boolean AdoptLabelString(DtComboBoxPart *part);
void ShowItemInText(DtComboBoxPart *part, XmString item);
void ShowItemInLabel(DtComboBoxPart *part, XmString item, Boolean forceLabel);
void ShowCurrentItem(DtComboBoxPart *part, Boolean forceLabel);
void MirrorListState(DtComboBoxPart *part);

/* Layout, geometry and drawing (DtComboBoxGeometry.cpp) */
/* The arrow's width for a content height: 0.45 of it, at least 13. */
int ArrowWidthFor(int contentHeight);
void RequestPreferredSize(Widget w);
void MeasureLabelItems(DtComboBoxPart *part);
void PlaceChildren(Widget w);
void EraseFrameShadow(Widget w);
void PaintFrameShadow(Widget w);
void PaintFocusRing(Widget w, Boolean erase);
/* EraseFrameShadow, RequestPreferredSize when recomputeSize, PlaceChildren, PaintFrameShadow. */
void RelayoutComboBox(Widget w);
void PaintDrawnArrow(Widget button, XtPointer combo, XtPointer callData) noexcept;

/* Popup list, actions and relays (DtComboBoxPopup.cpp) */
XmNavigability ComboWidgetNavigable(Widget w) noexcept;
void PostItemList(Widget w, XtPointer combo, XtPointer callData) noexcept;
/* The first text segment of a compound string, as new text the caller frees
 * with XtFree, or NULL. */
char *FirstSegmentText(XmString string);
void OnListSelect(Widget list, XtPointer combo, XtPointer callData) noexcept;
void OnShellPress(Widget shell, XtPointer combo, XEvent *event, Boolean *continueToDispatch) noexcept;
void OnListEvent(Widget list, XtPointer combo, XEvent *event, Boolean *continueToDispatch) noexcept;
void RelayLosingFocus(Widget textField, XtPointer combo, XtPointer callData) noexcept;
void RelayActivate(Widget textField, XtPointer combo, XtPointer callData) noexcept;
void RelayFocus(Widget textField, XtPointer combo, XtPointer callData) noexcept;

/* Module-wide visual and depth of the popup shells (DtComboBoxInterface.cpp):
 * set by QelDtInitComboBox, null and 0 until then; CreatePopupList reads them. */
extern Visual *popupVisual;
extern int popupDepth;

/* ---- What the class record and its tables name (DtComboBoxClass.cpp) ---- */

/* Methods: resize, expose and geometry_manager (DtComboBoxGeometry.cpp),
 * set_values (DtComboBoxSetValues.cpp). */
void ComboBoxResize(Widget w) noexcept;
void ComboBoxExpose(Widget w, XEvent *event, Region region) noexcept;
XtGeometryResult ComboBoxGeometryManager(Widget child, XtWidgetGeometry *request,
                                         XtWidgetGeometry *reply) noexcept;
Boolean ComboBoxSetValues(Widget current, Widget request, Widget newWidget,
                          ArgList args, Cardinal *num_args) noexcept;

/* The actions of the action table (DtComboBoxPopup.cpp). */
void ComboBoxFocusIn(Widget w, XEvent *event, String *params, Cardinal *numParams) noexcept;
void ComboBoxFocusOut(Widget w, XEvent *event, String *params, Cardinal *numParams) noexcept;
void ComboBoxActivate(Widget w, XEvent *event, String *params, Cardinal *numParams) noexcept;
void ComboBoxKbdCancel(Widget w, XEvent *event, String *params, Cardinal *numParams) noexcept;

/* The get hooks of the synthetic resources (DtComboBoxInterface.cpp). */
void _DtComboBoxGetArrowSize(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetLabelString(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListItemCount(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListItems(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListFontList(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListMarginHeight(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListMarginWidth(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListSpacing(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListTopItemPosition(Widget w, int offset, XtArgVal *value) noexcept;
void _DtComboBoxGetListVisibleItemCount(Widget w, int offset, XtArgVal *value) noexcept;

#endif
