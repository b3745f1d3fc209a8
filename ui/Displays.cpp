/*
 * Reads each display's rectangle and joins them into one bounding rectangle.
 */
#include "ui/Displays.h"

#include <wx/display.h>

std::vector<wxRect> WxDisplaySource::Displays() const
{
    std::vector<wxRect> rects;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) rects.push_back(wxDisplay(i).GetGeometry());
    return rects;
}

wxRect VirtualScreen(const IDisplaySource& displays)
{
    // Stays empty when there are no displays.
    wxRect all;
    for (const wxRect& rect : displays.Displays()) all = all.IsEmpty() ? rect : all.Union(rect);
    return all;
}
