/* DialogMessage.cpp: reads a message dialog's compound string back as text. */
#include "DialogMessage.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

// Fetches a copy of the message string and unparses it as charset text. One parse mapping writes
// "\n" for each separator. The copy, the mapping and the separator are freed before returning, and
// a dialog with no message string yields an empty string.
std::string DialogMessage(Widget dialog)
{
    XmString text = nullptr;
    XtVaGetValues(dialog, XmNmessageString, &text, nullptr);
    if (!text)
        return std::string();
    /* Line breaks are separators in the compound string. */
    XmString separator = XmStringSeparatorCreate();
    Arg args[4];
    XtSetArg(args[0], XmNpattern, "\n");
    XtSetArg(args[1], XmNpatternType, XmCHARSET_TEXT);
    XtSetArg(args[2], XmNsubstitute, separator);
    // XmINSERT puts the pattern "\n" into the output wherever the separator component appears.
    XtSetArg(args[3], XmNincludeStatus, XmINSERT);
    XmParseMapping lineBreak = XmParseMappingCreate(args, 4);
    char *plain = static_cast<char *>(XmStringUnparse(text, nullptr, XmCHARSET_TEXT,
                                                      XmCHARSET_TEXT, &lineBreak, 1,
                                                      XmOUTPUT_ALL));
    std::string message = plain ? plain : "";
    XtFree(plain);
    XmParseMappingFree(lineBreak);
    XmStringFree(separator);
    XmStringFree(text);
    return message;
}
