#include "ui/MediaPlayerHost.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "tests/support/GuiTestSupport.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TempDir.h"

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

class RecordingHostEvents : public IMediaPlayerHostEvents {
public:
    void OnMediaPlayerEvent(int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

// The colour at (x, y) of the window as the X server shows it (read from the root window: the
// video widget draws through GTK into the toplevel, not into the host's own surface).
wxColour ScreenPixel(wxWindow* window, int x, int y)
{
    const wxPoint at = window->ClientToScreen(wxPoint(x, y));
    Display* display = XOpenDisplay(nullptr);
    if (!display) return wxNullColour;
    wxColour colour;
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap)) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        auto channel = [&](unsigned long mask) {
            if (!mask) return 0;
            int shift = 0;
            while (!((mask >> shift) & 1u)) ++shift;
            return static_cast<int>(((pixel & mask) >> shift) * 255u / (mask >> shift));
        };
        colour = wxColour(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return colour;
}

bool Near(const wxColour& a, const wxColour& b, int tolerance)
{
    return a.IsOk() && std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

class MediaPlayerHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No sound card on the test machine; the video goes to the real GTK sink.
        ForceFakeMediaSinks("audio");
        frame = new wxFrame(nullptr, wxID_ANY, "media", wxDefaultPosition, wxSize(400, 300));
        host = new CMFPlayerHost(frame, wxID_ANY, wxPoint(0, 0), wxSize(320, 240));
        host->SetSink(&events);
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return host->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpPending();
    }
    // The centre of the host and a point near its corner show colour.
    bool HostShows(const wxColour& colour)
    {
        const wxSize size = host->GetClientSize();
        return Near(ScreenPixel(host, size.x / 2, size.y / 2), colour, 24) && Near(ScreenPixel(host, 12, 12), colour, 24);
    }

    TempDir dir;
    wxFrame* frame = nullptr;
    CMFPlayerHost* host = nullptr;
    RecordingHostEvents events;
};

TEST_F(MediaPlayerHostTest, PlaysTheVideoIntoTheHostWindowAndReportsTheEnd)
{
    ASSERT_TRUE(WriteRawVideoAvi(dir / "green.avi", 60, 30, 0xff00ff00u));
    EXPECT_TRUE(PumpUntil([&] { return HostShows(CMFPlayerHost::kBackground); })) << "the background before any media";

    ASSERT_TRUE(host->OpenMedia(dir / "green.avi"));
    EXPECT_TRUE(host->ShowsVideo());
    ASSERT_EQ(host->Player().Start(0), MediaResult::Ok);
    EXPECT_TRUE(PumpUntil([&] { return HostShows(wxColour(0, 255, 0)); }, 5000ms)) << "the video's green in the host";

    ASSERT_TRUE(PumpUntil([&] { return !events.codes.empty(); }, 10000ms));
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(events.codes, std::vector<int32_t>{kMediaEndedCode}) << "the end, once, on the UI thread";
    EXPECT_EQ(host->Player().State(), MediaState::Stopped);
}

TEST_F(MediaPlayerHostTest, AudioOnlyMediaShowsTheBackground)
{
    WritePcmWav(dir / "tone.wav", 500);
    ASSERT_TRUE(host->OpenMedia(dir / "tone.wav"));
    EXPECT_FALSE(host->ShowsVideo());
    ASSERT_EQ(host->Player().Start(0), MediaResult::Ok);
    EXPECT_TRUE(PumpUntil([&] { return HostShows(CMFPlayerHost::kBackground); }));
    ASSERT_TRUE(PumpUntil([&] { return !events.codes.empty(); }, 10000ms));
    EXPECT_TRUE(HostShows(CMFPlayerHost::kBackground));

    // A video after the audio brings the video widget back; a failed open hides it again.
    ASSERT_TRUE(WriteRawVideoAvi(dir / "blue.avi", 30, 30, 0xff0000ffu));
    ASSERT_TRUE(host->OpenMedia(dir / "blue.avi"));
    EXPECT_TRUE(host->ShowsVideo());
    ASSERT_EQ(host->Player().Start(0), MediaResult::Ok);
    EXPECT_TRUE(PumpUntil([&] { return HostShows(wxColour(0, 0, 255)); }, 5000ms));
    EXPECT_FALSE(host->OpenMedia(dir / "missing.avi"));
    EXPECT_FALSE(host->ShowsVideo());
    EXPECT_TRUE(PumpUntil([&] { return HostShows(CMFPlayerHost::kBackground); }));
}

}  // namespace
