#include "ui/SliderPosition.h"

#include <wx/slider.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void SetSliderPosition(wxSlider& slider, int value)
{
    if (slider.GetValue() == value) return;
    slider.SetValue(value);
#ifdef __WXGTK__
    // GTK 3 moves a scale's thumb only when it allocates the scale again. wx resizes windows from
    // the size events it sends in the middle of GTK's layout pass; a request queued there is
    // lost, and the window and its children then drop every later one (the document frames'
    // position sliders stood at 0 while the time ran). Asking the scale and each of its parents
    // again reaches the top-level window, whose next layout pass allocates them all.
    for (GtkWidget* widget = slider.GetHandle(); widget; widget = gtk_widget_get_parent(widget))
        gtk_widget_queue_allocate(widget);
#endif
}
