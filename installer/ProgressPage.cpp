/* ProgressPage.cpp: page 3 of the wizard, the logo and a framed bar that fills
 * from left to right with the percentage written across it in white, the
 * graphics context and font it is drawn with, and DrawProgress, which paints
 * the bar. */
#include "Installer.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>

#include <cstdio>
#include <cstring>

static const char progressFontPattern[] = "-adobe-helvetica-medium-r-*-*-14-*-*-*-*-*-*-*";

/* Called once by BuildInstallerWindow; page3Form stays unmanaged until
 * Install shows it. */
void BuildProgressPage(Widget cardForm)
{
    page3Form = CreatePageForm("page3form", cardForm, false);
    Widget logo = CreatePageLogo("page3logo", page3Form);
    Widget caption = XtVaCreateManagedWidget("page3progresslabel", xmLabelWidgetClass, page3Form,
                                             XmNalignment, XmALIGNMENT_BEGINNING,
                                             XmNleftAttachment, XmATTACH_WIDGET,
                                             XmNleftWidget, logo,
                                             XmNleftOffset, 10,
                                             XmNtopAttachment, XmATTACH_FORM,
                                             XmNtopOffset, 10,
                                             nullptr);
    Widget frame = XtVaCreateManagedWidget("page3progressframe", xmFrameWidgetClass, page3Form,
                                           XmNshadowType, XmSHADOW_IN,
                                           XmNshadowThickness, 1,
                                           XmNleftAttachment, XmATTACH_WIDGET,
                                           XmNleftWidget, logo,
                                           XmNleftOffset, 10,
                                           XmNtopAttachment, XmATTACH_WIDGET,
                                           XmNtopWidget, caption,
                                           XmNtopOffset, 0,
                                           XmNrightAttachment, XmATTACH_FORM,
                                           XmNrightOffset, 10,
                                           nullptr);
    /* Height and fill colour (the foreground) come from the resources. */
    progressBar = XtVaCreateManagedWidget("page3progressbar", xmDrawingAreaWidgetClass, frame,
                                          nullptr);
    XtAddCallback(progressBar, XmNexposeCallback, DrawProgress, nullptr);
}

/* Called once by BuildInstallerWindow. Without the 14-pixel font the GC keeps
 * the server's default font and DrawProgress places the text by the bar's
 * centre instead. */
void PrepareProgressDrawing()
{
    Display *display = XtDisplay(toplevel);
    progressGC = XCreateGC(display, XtWindow(toplevel), 0, nullptr);
    progressFont = XLoadQueryFont(display, progressFontPattern);
    if (progressFont)
        XSetFont(display, progressGC, progressFont->fid);
}

/* Expose callback of the bar, and called by Extract with null data after each
 * chunk. Draws only when the fill has grown or shrunk by a whole pixel since
 * the last drawing, so most chunks cost no request to the server. */
void DrawProgress(Widget w, XtPointer, XtPointer) noexcept
{
    /* Only the width decides whether anything is drawn; the rest is asked for
     * when it is. */
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, nullptr);
    /* Extract keeps the share within 0..100; anything else is held there so
     * that neither the rectangles nor the conversions to int can overflow. */
    double percent = progressPercent;
    if (!(percent >= 0.0))
        percent = 0.0;
    else if (percent > 100.0)
        percent = 100.0;
    int fillWidth = static_cast<int>(percent * width / 100.0);
    if (fillWidth == lastFillWidth)
        return;
    /* A bar without a window yet is painted by its first expose. */
    if (!XtIsRealized(w))
        return;
    lastFillWidth = fillWidth;

    Dimension height = 0;
    Pixel foreground = 0, background = 0;
    XtVaGetValues(w,
                  XmNheight, &height,
                  XmNforeground, &foreground,
                  XmNbackground, &background,
                  nullptr);
    int barWidth = width;
    int barHeight = height;
    Display *display = XtDisplay(w);
    Window window = XtWindow(w);
    XSetForeground(display, progressGC, background);
    if (barWidth > fillWidth && barHeight > 0)
        XFillRectangle(display, window, progressGC, fillWidth, 0,
                       static_cast<unsigned>(barWidth - fillWidth),
                       static_cast<unsigned>(barHeight));
    XSetForeground(display, progressGC, foreground);
    if (fillWidth > 0 && barHeight > 0)
        XFillRectangle(display, window, progressGC, 0, 0, static_cast<unsigned>(fillWidth),
                       static_cast<unsigned>(barHeight));

    char text[16];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
    int length = static_cast<int>(std::strlen(text));
    int x, y;
    if (progressFont) {
        int ascent = progressFont->ascent;
        int descent = progressFont->descent;
        y = ascent + (barHeight - ascent - descent) / 2;
        x = (barWidth - XTextWidth(progressFont, text, length)) / 2;
    } else {
        x = width / 2;
        y = height / 2;
    }
    XSetForeground(display, progressGC, WhitePixelOfScreen(XtScreen(w)));
    XDrawString(display, window, progressGC, x, y, text, length);
}
