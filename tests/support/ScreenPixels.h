// What the display shows, read through GDK from the root window each time: a wxScreenDC kept
// answering with the first picture it took in a process. The windows of the test must be alone
// on the display (nothing over them). UI thread only.
#pragma once

#include <gdk/gdk.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <algorithm>
#include <cstddef>

// What the screen shows inside rect (screen coordinates); an empty image when GDK reads nothing.
inline wxImage GrabScreen(const wxRect& rect)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y, rect.width, rect.height);
    if (!pixbuf) return wxImage();
    wxImage image(rect.width, rect.height);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixbuf);
    return image;
}

inline bool SamePixels(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize()) return false;
    const size_t bytes = static_cast<size_t>(a.GetWidth()) * static_cast<size_t>(a.GetHeight()) * 3u;
    return std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}
