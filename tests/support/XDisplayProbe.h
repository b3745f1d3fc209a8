// A connection to the X server of $DISPLAY, made before a window test starts its toolkit: GTK
// says nothing when it cannot open the display, the probe says why no connection was made.
// Held while the toolkit connects, it keeps a server that resets when its last client leaves
// from dropping the toolkit's connection half made. Xlib stays out of this header: its macros
// (None, Status, Bool ...) break wx and GoogleTest headers included after it.
#pragma once

#include <string>

struct _XDisplay;

class XDisplayProbe {
public:
    XDisplayProbe();
    ~XDisplayProbe();
    XDisplayProbe(const XDisplayProbe&) = delete;
    XDisplayProbe& operator=(const XDisplayProbe&) = delete;

    bool Connected() const { return m_display != nullptr; }
    // The open connection (an Xlib Display*), nullptr without one.
    _XDisplay* Get() const { return m_display; }
    // Why no connection was made, for the test output; empty with one.
    const std::string& Problem() const { return m_problem; }
    // "DISPLAY=:5", or "no DISPLAY", for messages.
    const std::string& Name() const { return m_name; }

private:
    _XDisplay* m_display = nullptr;
    std::string m_name;
    std::string m_problem;
};

// What the X server does with input at this moment, for a test whose keys or clicks went astray:
// where the pointer is and which window it is over, which window has the input focus (keys go
// there, or to the window under the pointer where the focus is the root or PointerRoot), and the
// buttons and modifier keys held down. A window is named by its top-level's title and process,
// "this test's" for the caller's own. One line; "no display" without a connection.
std::string DescribeDisplayInput(_XDisplay* display);
// One window of the display for messages: its id, its top-level's title and process.
std::string DescribeDisplayWindow(_XDisplay* display, unsigned long window);
