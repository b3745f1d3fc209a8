#include "tests/support/DisplayInput.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/GuiTestSupport.h"
#include "tests/support/Waits.h"
#include "tests/support/WxPump.h"
#include "tests/support/XDisplayProbe.h"

// Last: Xlib's macros (None, Bool, Status ...) would break the headers above. The file stays out
// of the batched build for the same reason.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

// Pumps the loop that runs now (inside a modal dialog, the dialog's own) until done() holds.
bool PumpHere(const std::function<bool()>& done)
{
    if (auto* loop = dynamic_cast<wxGUIEventLoop*>(wxEventLoopBase::GetActive()))
        return PumpLoopUntil(*loop, done, kEventLimit);
    return PumpUntil(done);
}

// The X connection of the toolkit: what this process's windows are known by.
Display* ToolkitDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// Whether window or one of its ancestors is a window of this process's toolkit.
bool IsOwnWindow(Display* display, Window window)
{
    GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
    for (Window at = window; at != None;) {
        if (gdk_x11_window_lookup_for_display(gdk, at)) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (at == root) return false;
        at = parent;
    }
    return false;
}

// Lets go of every key and button that is held down: no test holds one across its own start
// of input, so what is held now was left by an earlier test (a key left down would turn the
// test's letters into shortcuts). Returns what was let go, for the log.
std::string LetGoOfHeld(Display* display)
{
    std::string released;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int code = 8; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8)))) continue;
        XTestFakeKeyEvent(display, static_cast<unsigned>(code), False, CurrentTime);
        const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
        const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr;
        released += std::string(released.empty() ? "" : ", ") + "key " + (name ? name : std::to_string(code));
    }
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    const unsigned buttons[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    for (unsigned button = 1; button <= 5; ++button) {
        if (!(mask & buttons[button - 1])) continue;
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        released += std::string(released.empty() ? "" : ", ") + "button " + std::to_string(button);
    }
    XSync(display, False);
    return released;
}

// Whether the X input focus is on xid or inside it.
bool FocusIsIn(Display* display, Window xid)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window at = focus; at != None && at != PointerRoot;) {
        if (at == xid) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (at == root) return false;
        at = parent;
    }
    return false;
}

// Raises the window and gives it the X input focus, dated now by the server's clock. GTK dates
// its own focus changes (a raised window) by the process's last key or button press, which the
// server ignores when a later focus change came before: the toolkit's time is moved up to now
// with the window's user time.
void FocusNow(GdkWindow* window)
{
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const guint32 now = gdk_x11_get_server_time(window);
    gdk_x11_window_set_user_time(window, now);
    XRaiseWindow(display, GDK_WINDOW_XID(window));
    XSetInputFocus(display, GDK_WINDOW_XID(window), RevertToParent, now);
    XSync(display, False);
}

}  // namespace

::testing::AssertionResult ReadyForInput(GtkWidget* toplevel)
{
    if (!toplevel || !GTK_IS_WINDOW(toplevel)) return ::testing::AssertionFailure() << "no GTK window to give input to";
    Display* display = ToolkitDisplay();
    if (!display) return ::testing::AssertionFailure() << "the toolkit has no X display";
    const auto viewable = [&] {
        GdkWindow* window = gtk_widget_get_window(toplevel);
        if (!window || !gtk_widget_get_mapped(toplevel)) return false;
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, GDK_WINDOW_XID(window), &attributes) && attributes.map_state == IsViewable;
    };
    if (!PumpHere(viewable))
        return ::testing::AssertionFailure() << "the window never showed on the display; " << DisplayInputReport();
    const std::string released = LetGoOfHeld(display);
    if (!released.empty())
        std::fprintf(stderr, "[display input] let go of what an earlier test left held: %s\n", released.c_str());
    GdkWindow* window = gtk_widget_get_window(toplevel);
    const Window xid = GDK_WINDOW_XID(window);
    auto asked = std::chrono::steady_clock::now();
    FocusNow(window);
    const bool ready = PumpHere([&] {
        if (!FocusIsIn(display, xid)) {
            // Taken by another client meanwhile, or the request came before the window could
            // take it: asked again now and then.
            if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(250)) {
                asked = std::chrono::steady_clock::now();
                FocusNow(window);
            }
            return false;
        }
        return gtk_window_has_toplevel_focus(GTK_WINDOW(toplevel)) != FALSE;
    });
    if (ready) return ::testing::AssertionSuccess();
    const char* title = gtk_window_get_title(GTK_WINDOW(toplevel));
    return ::testing::AssertionFailure() << "the window \"" << (title ? title : "") << "\" did not get the input focus: "
                                         << DisplayInputReport();
}

::testing::AssertionResult ReadyForInput(wxWindow& window)
{
    if (!PumpHere([&] { return window.IsShownOnScreen(); }))
        return ::testing::AssertionFailure() << "the window never showed on the screen; " << DisplayInputReport();
    wxWindow* top = wxGetTopLevelParent(&window);
    if (!top) return ::testing::AssertionFailure() << "the window has no top-level window";
    return ReadyForInput(static_cast<GtkWidget*>(top->GetHandle()));
}

std::string DisplayInputReport()
{
    Display* display = ToolkitDisplay();
    std::string report = DescribeDisplayInput(display);
    std::string active;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (!gtk_window_is_active(window)) continue;
        const char* title = gtk_window_get_title(window);
        active += std::string(active.empty() ? "" : ", ") + "\"" + (title ? title : "") + "\"";
    }
    g_list_free(windows);
    report += "; the toolkit's active window: " + (active.empty() ? std::string("none") : active);
    return report;
}

::testing::AssertionResult PointIsOnOwnWindow(int x, int y)
{
    Display* display = ToolkitDisplay();
    if (!display) return ::testing::AssertionFailure() << "the toolkit has no X display";
    const Window root = DefaultRootWindow(display);
    Window deepest = root;
    for (Window at = root;;) {
        int tx = 0, ty = 0;
        Window child = None;
        if (!XTranslateCoordinates(display, root, at, x, y, &tx, &ty, &child) || child == None) break;
        deepest = at = child;
    }
    if (deepest != root && IsOwnWindow(display, deepest)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") is " << DescribeDisplayWindow(display, deepest)
                                         << ", not a window of this test; " << DisplayInputReport();
}
