/* XtText.h: holds text that the toolkit handed out (a text field's value) and
 * frees it with XtFree when the holder goes out of scope. */
#ifndef VONTARO_XT_TEXT_H
#define VONTARO_XT_TEXT_H

#include <X11/Intrinsic.h>

class XtText {
public:
    explicit XtText(char *text) : text_(text) {}
    ~XtText() { XtFree(text_); }
    XtText(const XtText &) = delete;
    XtText &operator=(const XtText &) = delete;
    char *Get() const { return text_; }
    /* Hands the text on to a new owner, which frees it. */
    char *Release()
    {
        char *text = text_;
        text_ = nullptr;
        return text;
    }

private:
    char *text_;
};

#endif
