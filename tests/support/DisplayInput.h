// Keys and clicks that a window test sends through the X server (wxUIActionSimulator, XTest) go
// where the server sends them, not to the window the test means: keys to the window with the X
// input focus, or to the window under the pointer while the focus is on the root window (as it
// is on a display without a window manager once the window that had it is gone), clicks to the
// window under the pointer. All window tests of the test command share one display, and each
// finds there what the tests before it left: the focus wherever it was left, the pointer
// anywhere, a key or button that stayed down (a Shift held turns "/tmp/x" into other keys). A
// window's own Raise() is no remedy: GTK dates its focus change by the process's last key or
// button press, and the X server ignores a focus change dated before the last one, so a window
// raised after another client took the focus stays without it.
// ReadyForInput gives the test's own window the focus dated by the server's clock, and says
// plainly where the input would go when it cannot; DisplayInputReport says it after the fact.
#pragma once

#include <gtest/gtest.h>

#include <string>

class wxWindow;
typedef struct _GtkWidget GtkWidget;

// Readies the display for keys and clicks meant for window: its top-level raised and given the
// X input focus at the server's present time (GTK's own time of the last press moved up to it,
// so that the toolkit's later focus changes are not older), a key or button that an earlier test
// left held down let go, and waits until the X server has the focus on the top-level and the
// toolkit has taken it. Works inside a modal dialog's own loop too. Fails with where the
// pointer is, which window has the focus and what is held, when that did not come within the
// event limit.
::testing::AssertionResult ReadyForInput(wxWindow& window);
// The same for a GTK window that wx does not know (a system dialog): toplevel is its GtkWindow.
::testing::AssertionResult ReadyForInput(GtkWidget* toplevel);

// Where input would go now, for the message of a test whose keys or clicks did not arrive: the
// pointer and the window under it, the window with the X input focus, what is held (see
// DescribeDisplayInput), and which of the test's own windows the toolkit holds active.
std::string DisplayInputReport();

// Whether the deepest window at screen point (x, y) is one of this test process's own, with
// where input would go when it is not: for a click sent at once, without waiting for a window
// to see the pointer first.
::testing::AssertionResult PointIsOnOwnWindow(int x, int y);
