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
    GtkWidget* scale = slider.GetHandle();
    for (GtkWidget* widget = scale; widget; widget = gtk_widget_get_parent(widget)) gtk_widget_queue_allocate(widget);
    // That pass may come after the scale was painted for the new value, with nothing painting it
    // again: the thumb showed the time before (after Stop, where the play stopped while the time
    // read 0) until the pointer passed over it. Placed now, in its own place, and painted there.
    if (gtk_widget_get_realized(scale) && gtk_widget_get_visible(scale)) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(scale, &allocation);
        gtk_widget_size_allocate_with_baseline(scale, &allocation, gtk_widget_get_allocated_baseline(scale));
        gtk_widget_queue_draw(scale);
    }
#endif
}
