/* FirstPageGtk3.cpp: the installer's first page written with GTK 3, a peer of
 * the start-up benchmarks: a 489 x 350 window with the logo, the hints, the
 * scrolled read-only license and the four buttons. */
#include "Assets.h"

#include <gtk/gtk.h>

#include <initializer_list>

// Builds a label whose text starts at the left edge of its grid cell. An xalign of 0 stops GTK
// from centring the two-line hints.
static GtkWidget *Hint(const char *text)
{
    GtkWidget *label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

int main(int argc, char **argv)
{
    // Must run before any widget is made; it may remove GTK's own options from argc and argv.
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "First Page GTK 3");
    // Default size plus non-resizable fixes the window at 489 x 350, as the other peers do.
    gtk_window_set_default_size(GTK_WINDOW(window), 489, 350);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // Closing the window ends gtk_main, so main returns 0.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_container_add(GTK_CONTAINER(window), grid);

    // The cast drops const from the row pointers only to fit the parameter type.
    GdkPixbuf *logo = gdk_pixbuf_new_from_xpm_data(const_cast<const char **>(logoXpm));
    // The logo occupies column 0 across rows 0 to 2, beside the top hint, the license and the
    // bottom hint.
    gtk_grid_attach(GTK_GRID(grid), gtk_image_new_from_pixbuf(logo), 0, 0, 1, 3);
    gtk_grid_attach(GTK_GRID(grid),
                    Hint("Installation and use of the Vontaro 7 requires\n"
                         "acceptance of the following terms and conditions:"),
                    1, 0, 1, 1);

    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // No horizontal bar and an always-present vertical bar, matching the Qt and Tk peers.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_ALWAYS);
    // Expanding lets the license take the grid space the labels and buttons leave over.
    gtk_widget_set_hexpand(scrolled, TRUE);
    gtk_widget_set_vexpand(scrolled, TRUE);
    GtkWidget *text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
    /* Wrapped, so that the view asks no more width than the window has. */
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD);
    // A length of -1 makes GTK read licenseText up to its terminating NUL.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), licenseText, -1);
    gtk_container_add(GTK_CONTAINER(scrolled), text);
    gtk_grid_attach(GTK_GRID(grid), scrolled, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid),
                    Hint("Click \"Accept\" to accept the terms of the license agreement\n"
                         "and continue with the Vontaro 7 Setup program."),
                    1, 2, 1, 1);
    // The separator spans both columns of row 3, under the logo as well as the text.
    gtk_grid_attach(GTK_GRID(grid), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, 3, 2, 1);

    // END packs the buttons against the right edge in the order they are added: Cancel, Back,
    // Accept, Finish.
    GtkWidget *row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(row), 10);
    GtkWidget *cancel = gtk_button_new_with_mnemonic("_Cancel");
    GtkWidget *back = gtk_button_new_with_mnemonic("< _Back");
    GtkWidget *accept = gtk_button_new_with_mnemonic("_Accept >");
    GtkWidget *finish = gtk_button_new_with_mnemonic("_Finish");
    // Back and Finish start insensitive, leaving Cancel and Accept active.
    gtk_widget_set_sensitive(back, FALSE);
    gtk_widget_set_sensitive(finish, FALSE);
    // Only Cancel is connected; it quits the main loop.
    g_signal_connect(cancel, "clicked", G_CALLBACK(gtk_main_quit), nullptr);
    for (GtkWidget *button : {cancel, back, accept, finish})
        gtk_container_add(GTK_CONTAINER(row), button);
    gtk_grid_attach(GTK_GRID(grid), row, 0, 4, 2, 1);

    // A widget must be allowed to be the default before it can take the default; the default
    // answers Enter.
    gtk_widget_set_can_default(accept, TRUE);
    gtk_widget_grab_default(accept);
    gtk_widget_grab_focus(accept);
    // show_all shows the grid and every widget inside it, not only the window.
    gtk_widget_show_all(window);
    // Runs until the window is destroyed or Cancel is clicked.
    gtk_main();
    return 0;
}
