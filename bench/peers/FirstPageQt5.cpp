/* FirstPageQt5.cpp: the installer's first page written with Qt 5 Widgets, a
 * peer of the start-up benchmarks: a 489 x 350 window with the logo, the
 * hints, the scrolled read-only license and the four buttons. */
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <initializer_list>

/* After Qt's headers: Xlib's macros (Bool, Status) break them. */
#include "Assets.h"

int main(int argc, char **argv)
{
    // Must exist before any QWidget is made; it takes argc by reference and may remove Qt options
    // from argv.
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("First Page Qt 5");
    // A fixed size sets both the minimum and the maximum, so the user cannot resize the window.
    window.setFixedSize(489, 350);

    // Constructed with the window, the grid becomes its layout. Each widget added to it is
    // reparented to the window, which deletes them when it leaves scope.
    QGridLayout *grid = new QGridLayout(&window);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);

    QLabel *logo = new QLabel;
    // QPixmap's XPM-array constructor decodes the logo rows directly.
    logo->setPixmap(QPixmap(logoXpm));
    logo->setAlignment(Qt::AlignTop);
    // Spans rows 0 to 2 of column 0; AlignTop keeps the logo at the top of that tall cell.
    grid->addWidget(logo, 0, 0, 3, 1);
    grid->addWidget(new QLabel("Installation and use of the Vontaro 7 requires\n"
                               "acceptance of the following terms and conditions:"),
                    0, 1);
    // The license bytes are decoded as UTF-8.
    QPlainTextEdit *text = new QPlainTextEdit(QString::fromUtf8(licenseText));
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(text, 1, 1);
    grid->addWidget(new QLabel("Click \"Accept\" to accept the terms of the license agreement\n"
                               "and continue with the Vontaro 7 Setup program."),
                    2, 1);
    QFrame *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    grid->addWidget(separator, 3, 0, 1, 2);

    QHBoxLayout *row = new QHBoxLayout;
    // The stretch added first pushes the four buttons to the right edge.
    row->addStretch();
    QPushButton *cancel = new QPushButton("&Cancel");
    QPushButton *back = new QPushButton("< &Back");
    QPushButton *accept = new QPushButton("&Accept >");
    QPushButton *finish = new QPushButton("&Finish");
    back->setEnabled(false);
    finish->setEnabled(false);
    // Cancel ends exec, and main returns its result.
    QObject::connect(cancel, &QPushButton::clicked, &application, &QApplication::quit);
    for (QPushButton *button : {cancel, back, accept, finish})
        row->addWidget(button);
    grid->addLayout(row, 4, 0, 1, 2);

    // The default button answers Enter; focus is set before show so Accept has it when the window
    // appears.
    accept->setDefault(true);
    accept->setFocus();
    window.show();
    return application.exec();
}
