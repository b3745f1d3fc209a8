#include "ui/PointerThrough.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

// A button takes the pointer through an input window of its own, made when it is realized.
void PassThrough(GtkWidget* widget, gpointer)
{
    if (!GTK_IS_BUTTON(widget)) return;
    if (GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(widget))) gdk_window_set_pass_through(input, TRUE);
}

}  // namespace
#endif

void LetPointerThrough(wxWindow& control)
{
#ifdef __WXGTK__
    GtkWidget* widget = control.GetHandle();
    if (!widget) return;
    g_signal_connect_after(widget, "realize", G_CALLBACK(PassThrough), nullptr);
    if (gtk_widget_get_realized(widget)) PassThrough(widget, nullptr);
#endif
}
