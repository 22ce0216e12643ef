/* Accelerators.cpp: the wizard's keys: one table of keys and their actions,
 * the never-posted popup menu made from it whose accelerators catch the keys,
 * and KeyAccelerator, which the menu calls with the index of an entry. */
#include "Installer.h"

#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <stdint.h>

#include <iterator>

/* A key of the wizard and the action it stands for. */
struct Accelerator {
    const char *key;        /* the menu entry's accelerator */
    XtCallbackProc action;  /* called with three nulls */
    unsigned actsOn;        /* the pages (WizardPage bits) on which the key acts */
};

/* The letters are the mnemonics of the buttons they act as, and act only on
 * the page where that button can be used. Return always reaches
 * ActivateDefault, which itself does nothing on page 3. An entry's index in
 * this table is its menu entry's index, which KeyAccelerator receives. */
static const Accelerator accelerators[] = {
    {"<Key>Return", ActivateDefault, Page1 | Page2 | Page3},
    {"<Key>C", Quit, Page1 | Page2},
    {"<Key>B", GoToPage1, Page2},
    {"<Key>A", GoToPage2, Page1},
    {"<Key>F", Install, Page2},
};
static constexpr int acceleratorCount = static_cast<int>(std::size(accelerators));

/* A popup of the card form that is never posted: its accelerators make the
 * keys work anywhere in the window. Its entries are push buttons without a
 * label, a mnemonic or an accelerator text, named "button_0" onwards. */
void CreateAcceleratorMenu(Widget cardForm)
{
    XmButtonType types[acceleratorCount];
    String keys[acceleratorCount];
    XmString noLabels[acceleratorCount] = {};
    KeySym noMnemonics[acceleratorCount] = {};
    XmString noAcceleratorTexts[acceleratorCount] = {};
    for (int i = 0; i < acceleratorCount; ++i) {
        types[i] = XmPUSHBUTTON;
        keys[i] = accelerators[i].key;
    }
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNsimpleCallback, KeyAccelerator); n++;
    XtSetArg(args[n], XmNbuttonCount, acceleratorCount); n++;
    XtSetArg(args[n], XmNbuttonType, types); n++;
    XtSetArg(args[n], XmNbuttons, noLabels); n++;
    XtSetArg(args[n], XmNbuttonMnemonics, noMnemonics); n++;
    XtSetArg(args[n], XmNbuttonAccelerators, keys); n++;
    XtSetArg(args[n], XmNbuttonAcceleratorText, noAcceleratorTexts); n++;
    XmCreateSimplePopupMenu(cardForm, const_cast<char *>("dummypopup"), args, n);
}

/* The menu's accelerators catch their keys anywhere on the card form, before
 * the focused widget sees them; the destination field gets its keys back. */
void KeyAccelerator(Widget, XtPointer clientData, XtPointer) noexcept
{
    Widget textField = DestinationTextField();
    if (textField && XmGetFocusWidget(toplevel) == textField) {
        XEvent *keyPress = XtLastEventProcessed(XtDisplay(toplevel));
        if (keyPress)
            XtDispatchEventToWidget(textField, keyPress);
        return;
    }

    intptr_t entry = reinterpret_cast<intptr_t>(clientData);
    if (entry < 0 || entry >= acceleratorCount)
        return;
    const Accelerator &accelerator = accelerators[entry];
    if (accelerator.actsOn & ShownPage())
        accelerator.action(nullptr, nullptr, nullptr);
}
