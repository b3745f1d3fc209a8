// Keys typed through the X server reach the test's own window whatever was left on the shared
// display before: the input focus on another client's window, a key held down, and GTK's own
// later focus changes still count after the test moved the focus. Input that goes astray is
// named. Alone on the display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ModalTyping.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

using namespace std::chrono_literals;

// Another client of the display, as a window of another test process or of a program a test
// started is: a window of its own, mapped away from the test's, that can take the input focus.
class OtherClient {
public:
    OtherClient() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 1000, 700, 200, 200, 0, 0, 0);
        XStoreName(m_display, m_window, "other client");
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    // What it held is let go, should the test have ended before it was: the next test would
    // find it held.
    ~OtherClient()
    {
        if (!m_display) return;
        for (const KeyCode key : m_held) XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        XCloseDisplay(m_display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool Connected() const { return m_display != nullptr; }
    // The focus taken now, dated by the server's clock.
    void TakeFocus()
    {
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    bool HasFocus() const { return FocusWindow() == m_window; }
    // A key pressed and left down, as a test that ended in the middle of a shortcut leaves it.
    void HoldKey(KeySym key)
    {
        m_held.push_back(XKeysymToKeycode(m_display, key));
        XTestFakeKeyEvent(m_display, m_held.back(), True, CurrentTime);
        XSync(m_display, False);
    }
    Window FocusWindow() const
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus;
    }

private:
    Display* m_display;
    Window m_window = None;
    std::vector<KeyCode> m_held;
};

Window XidOf(wxWindow& topLevel)
{
    return GDK_WINDOW_XID(gtk_widget_get_window(static_cast<GtkWidget*>(topLevel.GetHandle())));
}

class DisplayInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "typing", wxPoint(0, 0), wxSize(300, 200));
        text = new wxTextCtrl(frame, wxID_ANY);
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return text->IsShownOnScreen(); }));
        ASSERT_TRUE(other.Connected());
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpPending();
    }

    OtherClient other;
    wxFrame* frame = nullptr;
    wxTextCtrl* text = nullptr;
};

TEST_F(DisplayInputTest, KeysReachTheTestsWindowThoughAnotherClientTookTheFocus)
{
    other.TakeFocus();
    ASSERT_TRUE(other.HasFocus());
    ASSERT_TRUE(modaltyping::FocusWithPointer(*text));
    EXPECT_EQ(other.FocusWindow(), XidOf(*frame));
    EXPECT_TRUE(modaltyping::TypeText(*text, L"typed"));
}

TEST_F(DisplayInputTest, AKeyLeftHeldIsLetGoBeforeTheTestTypes)
{
    other.HoldKey(XK_Shift_L);
    ASSERT_TRUE(modaltyping::FocusWithPointer(*text));
    EXPECT_TRUE(modaltyping::TypeText(*text, L"lower"));
}

// The test moves the focus dated by the server's clock; GTK dates its own (a window raised) by the
// process's last press, which the server would ignore as older.
TEST_F(DisplayInputTest, AWindowRaisedAfterwardsStillTakesTheFocus)
{
    ASSERT_TRUE(modaltyping::FocusWithPointer(*text));
    ASSERT_TRUE(modaltyping::TypeText(*text, L"a"));
    // The focus below must be dated after the press, or the toolkit's own date would still win.
    GdkWindow* own = gtk_widget_get_window(frame->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return gdk_x11_get_server_time(own) > gdk_x11_display_get_user_time(gdk_window_get_display(own)); }));
    ASSERT_TRUE(ReadyForInput(*frame));
    auto* second = new wxFrame(nullptr, wxID_ANY, "second", wxPoint(400, 0), wxSize(300, 200));
    second->Show();
    ASSERT_TRUE(PumpUntil([&] { return second->IsShownOnScreen(); }));
    second->Raise();
    EXPECT_TRUE(PumpUntil([&] { return other.FocusWindow() == XidOf(*second); })) << DisplayInputReport();
    second->Destroy();
    PumpPending();
}

TEST_F(DisplayInputTest, TheReportNamesTheWindowThatHasTheFocusAndWhatIsHeld)
{
    other.TakeFocus();
    other.HoldKey(XK_Control_L);
    const std::string report = DisplayInputReport();
    EXPECT_NE(report.find("X input focus on 0x"), std::string::npos) << report;
    EXPECT_NE(report.find("\"other client\""), std::string::npos) << report;
    EXPECT_NE(report.find("held: Control"), std::string::npos) << report;
    ASSERT_TRUE(ReadyForInput(*frame));
    EXPECT_NE(DisplayInputReport().find("held: nothing"), std::string::npos) << DisplayInputReport();
}

}  // namespace
