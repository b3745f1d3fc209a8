// What the window tests of the playing frames read off the screen: where GTK draws a slider's
// thumb, and the play time that the main window's "Show Time" pane shows. UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <wx/slider.h>
#include <wx/string.h>

#include <optional>
#include <string>

#include "platform/Numbers.h"

// The first pixel of the slider's thumb along the slider, as the toolkit places it.
inline int SliderThumbStart(wxSlider& slider)
{
    int start = 0;
    int end = 0;
    gtk_range_get_slider_range(GTK_RANGE(slider.GetHandle()), &start, &end);
    return start;
}

// The current time of a "Show Time: hh:mm:ss / mm:ss" pane in whole seconds; empty for any
// other text.
inline std::optional<int> ShownSeconds(const wxString& pane)
{
    const std::wstring text = pane.ToStdWstring();
    const std::wstring prefix = L"Show Time: ";
    // "hh:mm:ss" right after the prefix.
    if (text.rfind(prefix, 0) != 0 || text.size() < prefix.size() + 8) return std::nullopt;
    const std::wstring time = text.substr(prefix.size(), 8);
    if (time[2] != L':' || time[5] != L':') return std::nullopt;
    return (ParseInt(time.substr(0, 2)) * 60 + ParseInt(time.substr(3, 2))) * 60 + ParseInt(time.substr(6, 2));
}
