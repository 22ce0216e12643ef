/* DtComboBox.h: public interface of the DtComboBox widget, a Motif manager that
 * shows the current choice of a list in an editable text field or a read-only
 * label beside an arrow button, and posts the list in a popup below itself.
 *
 * Resources (name, class, representation, default):
 *   shadowThickness      ShadowThickness     HorizontalDimension  1
 *   activateCallback     Callback            Callback             NULL
 *   alignment            Alignment           Alignment            XmALIGNMENT_BEGINNING
 *   arrowSpacing         ArrowSpacing        HorizontalDimension  0
 *   arrowType            ArrowType           ArrowType            COMBO_ARROW_DRAWN (1)
 *   columns              Columns             Short                20
 *   focusCallback        Callback            Callback             NULL
 *   horizontalSpacing    HorizontalSpacing   HorizontalDimension  65535 (resolved at creation)
 *   itemCount            ItemCount           Int                  0
 *   items                Items               XmStringTable        NULL
 *   labelString          XmString            XmString             NULL ("ComboBox")
 *   list                 List                Widget               NULL (read only)
 *   listFontList         ListFontList        FontList             NULL
 *   listMarginHeight     ListMarginHeight    VerticalDimension    2
 *   listMarginWidth      ListMarginWidth     HorizontalDimension  2
 *   listSpacing          ListSpacing         Dimension            0
 *   losingFocusCallback  Callback            Callback             NULL
 *   marginHeight         MarginHeight        VerticalDimension    2
 *   marginWidth          MarginWidth         HorizontalDimension  2
 *   maxLength            MaxLength           Int                  2147483647
 *   menuPostCallback     Callback            Callback             NULL
 *   orientation          Orientation         Orientation          COMBO_ARROW_RIGHT (1)
 *   poppedUp             PoppedUp            Boolean              False
 *   recomputeSize        RecomputeSize       Boolean              True
 *   selectedItem         XmString            XmString             NULL
 *   selectedPosition     SelectedPosition    Int                  0 (zero-based)
 *   selectionCallback    Callback            Callback             NULL
 *   textField            TextField           Widget               NULL (read only)
 *   topItemPosition      TopItemPosition     Int                  1
 *   type                 Type                Type                 COMBO_TYPE_LABEL (0)
 *   updateLabel          UpdateLabel         Boolean              True
 *   visibleItemCount     VisibleItemCount    Int                  10
 *   verticalSpacing      VerticalSpacing     VerticalDimension    65535 (resolved at creation)
 * Synthetic only: arrowSize (reads the arrow button's height).
 */
#ifndef DT_COMBOBOX_H
#define DT_COMBOBOX_H

#include <Xm/Xm.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Resource names */
#define DtNactivateCallback     "activateCallback"
#define DtNalignment            "alignment"
#define DtNarrowSize            "arrowSize"
#define DtNarrowSpacing         "arrowSpacing"
#define DtNarrowType            "arrowType"
#define DtNcolumns              "columns"
#define DtNfocusCallback        "focusCallback"
#define DtNhorizontalSpacing    "horizontalSpacing"
#define DtNitemCount            "itemCount"
#define DtNitems                "items"
#define DtNlabelString          "labelString"
#define DtNlist                 "list"
#define DtNlistFontList         "listFontList"
#define DtNlistMarginHeight     "listMarginHeight"
#define DtNlistMarginWidth      "listMarginWidth"
#define DtNlistSpacing          "listSpacing"
#define DtNlosingFocusCallback  "losingFocusCallback"
#define DtNmarginHeight         "marginHeight"
#define DtNmarginWidth          "marginWidth"
#define DtNmaxLength            "maxLength"
#define DtNmenuPostCallback     "menuPostCallback"
#define DtNorientation          "orientation"
#define DtNpoppedUp             "poppedUp"
#define DtNrecomputeSize        "recomputeSize"
#define DtNselectedItem         "selectedItem"
#define DtNselectedPosition     "selectedPosition"
#define DtNselectionCallback    "selectionCallback"
#define DtNshadowThickness      "shadowThickness"
#define DtNtextField            "textField"
#define DtNtopItemPosition      "topItemPosition"
#define DtNtype                 "type"
#define DtNupdateLabel          "updateLabel"
#define DtNverticalSpacing      "verticalSpacing"
#define DtNvisibleItemCount     "visibleItemCount"

/* Resource classes */
#define DtCArrowSpacing         "ArrowSpacing"
#define DtCArrowType            "ArrowType"
#define DtCHorizontalSpacing    "HorizontalSpacing"
#define DtCList                 "List"
#define DtCListFontList         "ListFontList"
#define DtCListMarginHeight     "ListMarginHeight"
#define DtCListMarginWidth      "ListMarginWidth"
#define DtCListSpacing          "ListSpacing"
#define DtCPoppedUp             "PoppedUp"
#define DtCSelectedPosition     "SelectedPosition"
#define DtCTextField            "TextField"
#define DtCType                 "Type"
#define DtCUpdateLabel          "UpdateLabel"
#define DtCVerticalSpacing      "VerticalSpacing"

/* Representation types without converters: set these resources with numbers */
#define DtRArrowType            "ArrowType"
#define DtRType                 "Type"

/* Values of type */
#define COMBO_TYPE_LABEL   0   /* read-only label and vertical separator */
#define COMBO_TYPE_TEXT    1   /* editable text field */
/* Values of arrowType */
#define COMBO_ARROW_MOTIF  0   /* XmArrowButton drawn by Motif */
#define COMBO_ARROW_DRAWN  1   /* drawn button with the widget's own glyph (any non-zero value) */
/* Values of orientation */
#define COMBO_ARROW_LEFT   0   /* arrow at the left, content at the right */
#define COMBO_ARROW_RIGHT  1   /* content at the left, arrow at the right */

/* Callback reasons */
#define COMBO_REASON_SELECT     128   /* selectionCallback */
#define COMBO_REASON_MENU_POST  129   /* menuPostCallback */

/* Call data of selectionCallback */
typedef struct {
    int reason;          /* COMBO_REASON_SELECT */
    XEvent *event;       /* the list's event */
    XmString item;       /* the picked item, owned by the list */
    int item_position;   /* zero-based */
} DtComboBoxSelectData;

extern WidgetClass dtComboBoxWidgetClass;

/* Visual and depth for the popup shells of combo boxes created afterwards. */
void QelDtInitComboBox(Visual *visual, int depth);
/* Creates an unmanaged combo box. */
Widget QelDtCreateComboBox(Widget parent, String name, ArgList args, Cardinal num_args);
/* Adds item at position (1 is the first, 0 the end); with unique True an equal
 * item already in the list stops the add. */
void QelDtComboBoxAddItem(Widget combo, XmString item, int position, Boolean unique);
/* Deletes the item at position (1 is the first, 0 the last). */
void QelDtComboBoxDeletePos(Widget combo, int position);
/* Makes item current and scrolls the list to show it first. */
void QelDtComboBoxSetItem(Widget combo, XmString item);
/* Makes item current and selects it in the list, without callbacks. */
void QelDtComboBoxSelectItem(Widget combo, XmString item);

#ifdef __cplusplus
}
#endif

#endif
