#include "ui/MediaPlayerHost.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <array>
#include <cstring>

#include "tests/support/GuiTestSupport.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

class RecordingHostEvents : public IMediaPlayerHostEvents {
public:
    void OnMediaPlayerEvent(int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

// The host's pixels at the centre and near a corner as GTK draws the host with the video widget
// inside it, rendered offscreen: windows of other tests on the shared virtual screen cannot
// cover them.
std::array<wxColour, 2> HostPixels(wxWindow* host)
{
    GtkWidget* widget = host->GetHandle();
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width < 16 || height < 16) return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto at = [&](int x, int y) {
        uint32_t pixel = 0;  // xRGB in the machine's byte order
        std::memcpy(&pixel, data + static_cast<ptrdiff_t>(y) * stride + x * 4, sizeof pixel);
        return wxColour((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
    };
    std::array<wxColour, 2> pixels{at(width / 2, height / 2), at(12, 12)};
    cairo_surface_destroy(surface);
    return pixels;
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
        const std::array<wxColour, 2> pixels = HostPixels(host);
        return Near(pixels[0], colour, 24) && Near(pixels[1], colour, 24);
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
    EXPECT_TRUE(PumpUntil([&] { return HostShows(wxColour(0, 255, 0)); })) << "the video's green in the host";

    ASSERT_TRUE(PumpUntil([&] { return !events.codes.empty(); }));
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
    ASSERT_TRUE(PumpUntil([&] { return !events.codes.empty(); }));
    EXPECT_TRUE(HostShows(CMFPlayerHost::kBackground));

    // A video after the audio brings the video widget back; a failed open hides it again.
    ASSERT_TRUE(WriteRawVideoAvi(dir / "blue.avi", 30, 30, 0xff0000ffu));
    ASSERT_TRUE(host->OpenMedia(dir / "blue.avi"));
    EXPECT_TRUE(host->ShowsVideo());
    ASSERT_EQ(host->Player().Start(0), MediaResult::Ok);
    EXPECT_TRUE(PumpUntil([&] { return HostShows(wxColour(0, 0, 255)); }));
    EXPECT_FALSE(host->OpenMedia(dir / "missing.avi"));
    EXPECT_FALSE(host->ShowsVideo());
    EXPECT_TRUE(PumpUntil([&] { return HostShows(CMFPlayerHost::kBackground); }));
}

}  // namespace
