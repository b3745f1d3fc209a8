/*
 * Drives the viewer in a real window: toolbar commands, slider, play timer, projector list and the
 * OpenGL preview. Test frames carry their number in the x of their first point, so both the
 * recorded frame events and the preview's current points tell which frame is on show. Commands and
 * clicks are called directly and act at once, while timer ticks, queued frames and repaints need
 * the event loop to be pumped. The last tests capture the preview's picture and count its coloured
 * pixels.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <thread>

#include "core/AppConfiguration.h"
#include "tests/support/GuiTestSupport.h"
#include "ui/Viewer.h"

namespace {

// Coordinates are narrowed to 16 bits, so they must lie within -32768 to 32767. The colour has red
// in its lowest byte and green in the next: 0x0000FF is red, 0x00FF00 green.
LaserPoint P(int x, int y, uint32_t colour) { return {static_cast<int16_t>(x), static_cast<int16_t>(y), 0, colour}; }

// Frame i starts at x = first + i, so Frames(100, 2) is numbered 2 to 101 and can follow Frames(2)
// without a gap.
std::vector<LaserFrame> Frames(int n, int first = 0)
{
    std::vector<LaserFrame> frames(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        LaserFrame& f = frames[static_cast<size_t>(i)];
        f.isEmpty = false;
        f.points = {P(first + i, 0, 0), P(first + i, 1000, 0x0000FF)};
    }
    return frames;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(400, 400));
        viewer = new CViewer(frame);
        // The event carries a pointer to the frame. Only the number is copied out while the
        // handler runs, so nothing here depends on how long that frame lives. The frame must have
        // at least one point.
        frame->Bind(EVT_VIEWER_FRAME_SHOWN, [this](wxCommandEvent& e) {
            shown.push_back(static_cast<const LaserFrame*>(e.GetClientData())->points[0].x);
        });
        frame->Bind(EVT_VIEWER_PROJECTOR_CHANGED, [this](wxCommandEvent& e) {
            projectorEvents.emplace_back(e.GetInt(), e.GetString().ToStdWstring());
        });
        frame->Show();
        PumpUntil([&] { return viewer->IsShownOnScreen(); });
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpPending();
        // The configuration is shared by the whole process, so it is cleared here, once the window
        // that reads it is gone, to keep one test's projectors out of the next.
        CAppConfiguration::SetInstance(nullptr);
    }

    // The number of the frame in the preview, or -1 when it has no points. Frames numbered from 0
    // up cannot be mistaken for the empty case.
    int ShownX() const
    {
        const auto points = viewer->Preview()->Points();
        return points.empty() ? -1 : points[0].x;
    }

    wxFrame* frame = nullptr;
    CViewer* viewer = nullptr;
    std::vector<int> shown;
    std::vector<std::pair<int, std::wstring>> projectorEvents;
};

}  // namespace

TEST_F(ViewerTest, ToolbarCommandsFollowTheirEnableRulesAndShowTheirFrame)
{
    // Setting a sequence starts playback by itself, and while it plays the slider is locked and
    // single steps are disabled.
    viewer->SetFrames(Frames(3));
    EXPECT_TRUE(viewer->TimerRunning());
    EXPECT_FALSE(viewer->Slider()->IsEnabled());
    EXPECT_TRUE(viewer->Toolbar()->IsShown());
    EXPECT_TRUE(viewer->Slider()->IsShown());
    // The buttons' states are brought up to date by this call, so it is repeated after Pause,
    // before they are read again.
    viewer->Toolbar()->UpdateButtons();
    // The toolbar knows its tools by the command number less 30000.
    auto enabled = [&](int command) { return viewer->Toolbar()->GetToolEnabled(command - 30000); };
    EXPECT_TRUE(enabled(viewer::Rewind));
    EXPECT_TRUE(enabled(viewer::Pause));
    EXPECT_FALSE(enabled(viewer::Play));
    EXPECT_FALSE(enabled(viewer::Back));
    EXPECT_FALSE(enabled(viewer::Forward));

    viewer->Command(viewer::Pause);
    EXPECT_FALSE(viewer->TimerRunning());
    EXPECT_TRUE(viewer->Slider()->IsEnabled());
    viewer->Toolbar()->UpdateButtons();
    EXPECT_TRUE(enabled(viewer::Play));
    EXPECT_TRUE(enabled(viewer::Back));
    EXPECT_FALSE(enabled(viewer::Pause));

    // Forgets the frames played so far, so that the list compared below holds just the three
    // commands' frames.
    shown.clear();
    viewer->Command(viewer::Rewind);
    viewer->Command(viewer::Back);  // from frame 0 to frame 2
    // The slider counts from 1 while frames count from 0, so frame 2 stands at 3.
    EXPECT_EQ(viewer->Slider()->GetValue(), 3);
    EXPECT_EQ(ShownX(), 2);
    viewer->Command(viewer::Forward);  // from frame 2 to frame 0
    EXPECT_EQ(viewer->Slider()->GetValue(), 1);
    EXPECT_EQ(ShownX(), 0);
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 0}));

    // Setting a wxSlider from code sends no event, so the scroll handler is called by hand.
    // Position 2 is frame 1.
    viewer->Slider()->SetValue(2);
    viewer->OnSliderScroll();
    EXPECT_EQ(ShownX(), 1);

    viewer->Command(viewer::Play);
    EXPECT_TRUE(viewer->TimerRunning());
    EXPECT_FALSE(viewer->Slider()->IsEnabled());

    // An empty sequence stops the timer, hides the controls and clears the preview.
    viewer->SetFrames({});
    EXPECT_FALSE(viewer->TimerRunning());
    EXPECT_FALSE(viewer->Toolbar()->IsShown());
    EXPECT_FALSE(viewer->Slider()->IsShown());
    EXPECT_TRUE(viewer->Preview()->Points().empty());
}

TEST_F(ViewerTest, TheTimerShowsOneFramePerTwentyMilliseconds)
{
    viewer->SetFrames(Frames(3));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return shown.size() >= 6; }));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The list begins with 1 because setting the sequence sends no event for frame 0; the first
    // tick moves on to frame 1. More than six events may have arrived, so only the first six are
    // compared.
    EXPECT_EQ((std::vector<int>(shown.begin(), shown.begin() + 6)), (std::vector<int>{1, 2, 0, 1, 2, 0}));
    // Six ticks of 20 ms cannot come sooner than about 100 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
    EXPECT_EQ(viewer->Slider()->GetValue(), viewer->Model().CurrentIndex() + 1);
}

TEST_F(ViewerTest, FramesQueuedFromAnotherThreadAreAppendedWhileItPlays)
{
    viewer->SetFrames(Frames(2));
    std::thread producer([this] {
        // The batches start at 2, 102 and 202, so after the first two frames each frame's x equals
        // its index. The loop below thereby checks the order as well as the number.
        for (int batch = 0; batch < 3; ++batch) viewer->QueueFrames(Frames(100, 2 + 100 * batch));
    });
    // The thread is joined before any event is pumped, so QueueFrames must not wait for the user
    // interface thread, or this would hang.
    producer.join();
    ASSERT_TRUE(PumpUntil([&] { return viewer->Model().FrameCount() == 302; }));
    EXPECT_TRUE(viewer->TimerRunning());
    EXPECT_EQ(viewer->Slider()->GetMax(), 302);
    for (int i = 0; i < 302; ++i) EXPECT_EQ(viewer->Model().Frames()[static_cast<size_t>(i)].points[0].x, i);

    // A single frame drops the sequence.
    const std::vector<LaserPoint> one{P(7, 7, 0), P(9, 9, 0xFF)};
    viewer->SetFrame(one);
    EXPECT_FALSE(viewer->Model().HasFrames());
    EXPECT_EQ(ShownX(), 7);
}

TEST_F(ViewerTest, TheProjectorListKeepsTheChosenProjectorByExactName)
{
    // Puts a new configuration with these projectors in place. The viewer takes no notice until
    // LoadProjectorNames is called.
    auto configure = [](std::vector<std::wstring> names) {
        auto configuration = std::make_unique<CAppConfiguration>();
        for (const auto& name : names) {
            CProjectorConfiguration p;
            p.Name = name;
            configuration->ProjectorConfigs.push_back(std::move(p));
        }
        CAppConfiguration::SetInstance(std::move(configuration));
    };
    // Without a configuration, loading throws instead of showing an empty list.
    CAppConfiguration::SetInstance(nullptr);
    EXPECT_THROW(viewer->LoadProjectorNames(), InstanceNotSetError);

    configure({L"Left", L"Right"});
    EXPECT_EQ(viewer->LoadProjectorNames(), 2);
    EXPECT_EQ(viewer->ProjectorName(), L"Left");
    // Setting the selection from code sends no event either, so the user's choice is imitated by
    // an event built by hand.
    viewer->ProjectorCombo()->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, viewer->ProjectorCombo()->GetId());
    choice.SetEventObject(viewer->ProjectorCombo());
    viewer->ProjectorCombo()->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(viewer->ProjectorName(), L"Right");
    ASSERT_EQ(projectorEvents.size(), 1u);
    EXPECT_EQ(projectorEvents[0], (std::pair<int, std::wstring>{1, L"Right"}));

    // The two entries before the match are traps: one begins with the chosen name, the other
    // differs from it only in case.
    configure({L"Right side", L"right", L"Right"});
    EXPECT_EQ(viewer->LoadProjectorNames(), 3);
    EXPECT_EQ(viewer->ProjectorName(), L"Right");  // not the first entry beginning with it
    EXPECT_EQ(viewer->ProjectorCombo()->GetSelection(), 2);

    // The chosen name is missing from this list, so the first entry takes its place.
    configure({L"Front"});
    viewer->LoadProjectorNames();
    EXPECT_EQ(viewer->ProjectorName(), L"Front");

    // With nothing to choose from, the last name is kept although the list is empty.
    configure({});
    EXPECT_EQ(viewer->LoadProjectorNames(), 0);
    EXPECT_EQ(viewer->ProjectorName(), L"Front");
    EXPECT_EQ(viewer->ProjectorCombo()->GetCount(), 0u);
    EXPECT_EQ(projectorEvents.size(), 1u);  // loading sends nothing

    // Unlike loading, this call reports the projector it settles on. "Front" is not in the list,
    // so that is entry 0.
    viewer->SetProjectorNames({L"A", L"B"});
    ASSERT_EQ(projectorEvents.size(), 2u);
    EXPECT_EQ(projectorEvents[1], (std::pair<int, std::wstring>{0, L"A"}));
}

TEST_F(ViewerTest, PreviewCyclesItsViewsAndCoalescesRepaintsFromOtherThreads)
{
    CDxViewer* preview = viewer->Preview();
    EXPECT_EQ(preview->ViewMode(), CDxViewer::Flat);
    preview->Click();
    EXPECT_EQ(preview->ViewMode(), CDxViewer::Beams);
    preview->Click();
    EXPECT_EQ(preview->ViewMode(), CDxViewer::BeamsAndScreen);
    preview->Click();
    EXPECT_EQ(preview->ViewMode(), CDxViewer::Flat);
    preview->SetCycleOnClick(false);
    preview->Click();
    EXPECT_EQ(preview->ViewMode(), CDxViewer::Flat);

    std::thread worker([preview] {
        std::vector<LaserPoint> points{P(0, 0, 0), P(100, 100, 0xFF)};
        for (int i = 0; i < 1000; ++i) {
            // The same vector is changed and passed again on each round, so the preview has to
            // take its own copy of the points.
            points[0].x = static_cast<int16_t>(i);
            preview->SetFrame(points, true);
        }
    });
    worker.join();
    // No events have been pumped since the thread began, so the repaint it asked for is still
    // waiting. Once it has run, the points are those of the last call.
    EXPECT_TRUE(preview->RepaintPending());
    ASSERT_TRUE(PumpUntil([&] { return !preview->RepaintPending(); }));
    EXPECT_EQ(ShownX(), 999);
}

TEST_F(ViewerTest, ARedLineAppearsInTheFlatViewAndBeamsInTheBeamView)
{
    CDxViewer* preview = viewer->Preview();
    // The first drawing needs a working OpenGL context, which can take long on a slow driver,
    // hence the generous limit.
    ASSERT_TRUE(PumpUntil([&] { return preview->CanvasDrawn(); }, std::chrono::seconds(60)));
    // A horizontal red line across the middle of the field.
    const std::vector<LaserPoint> line{P(-20000, 0, 0), P(20000, 0, 0x0000FF)};
    preview->SetFrame(line, false);
    RgbaRaster picture;
    ASSERT_TRUE(preview->Capture(picture)) << "no OpenGL picture";
    const int w = picture.Width(), h = picture.Height();
    ASSERT_GT(w, 50);
    ASSERT_GT(h, 50);
    auto reddish = [](uint32_t p) {
        const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        return r > 100 && g < 40 && b < 40;
    };
    // The field is a centred square as wide as the smaller side, with 65535 units across it. With
    // a side of 300 a pixel is 218.45 units, so the line lies on row 149 of the square and is 183
    // pixels long.
    const int side = std::min(w, h);
    const int offsetX = w > h ? (w - h) / 2 : 0;
    const int offsetY = h > w ? (h - w) / 2 : 0;
    const int row = offsetY + static_cast<int>(32767 / (65535.0f / side));
    int red = 0;
    // Three rows are searched so that the line may fall one pixel off. A thicker line counts more
    // than once per column, which is why the length is only a lower bound.
    for (int x = 0; x < w; ++x)
        for (int y = row - 1; y <= row + 1; ++y) red += reddish(picture.Pixel(x, y));
    const int expectedLength = static_cast<int>(40000 / (65535.0f / side));
    EXPECT_GE(red, expectedLength - 4);
    EXPECT_FALSE(reddish(picture.Pixel(offsetX + 2, row)));  // the line starts well inside the field
    // Beyond two rows from the line, everything must be plain background.
    int elsewhere = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) elsewhere += std::abs(y - row) > 2 && picture.Pixel(x, y) != kOpaqueBlack;
    EXPECT_EQ(elsewhere, 0);

    // Above the eye's height the beam fan is a visible sheet; the screen line alone is thin.
    const std::vector<LaserPoint> high{P(-20000, 15000, 0), P(20000, 15000, 0x0000FF)};
    preview->SetFrame(high, false);
    preview->SetViewMode(CDxViewer::Beams);
    ASSERT_TRUE(preview->Capture(picture));
    // Every pixel that is not background counts, whatever its shade, since the beams need not have
    // the line's full colour.
    int beams = 0;
    for (uint32_t p : picture.Pixels()) beams += p != kOpaqueBlack;
    preview->SetViewMode(CDxViewer::BeamsAndScreen);
    ASSERT_TRUE(preview->Capture(picture));
    int withScreen = 0;
    for (uint32_t p : picture.Pixels()) withScreen += p != kOpaqueBlack;
    EXPECT_GT(beams, 1000);
    // The second view adds the line on the screen to the same beams, so it cannot cover fewer
    // pixels.
    EXPECT_GE(withScreen, beams);
    // The projector's end of the fan is the middle of the picture.
    EXPECT_NE(picture.Pixel(w / 2, h / 2 - 2), kOpaqueBlack);
}

// Does without the fixture, whose SetUp shows the window at once; here the time before it is shown
// is what matters.
TEST(ViewerPreview, MakesItsGlCanvasOnlyOnceItIsOnScreen)
{
    // A window with a preview must not wait for the GL driver before it appears.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(400, 400));
    auto* viewer = new CViewer(frame);
    CDxViewer* preview = viewer->Preview();
    // Gives anything already queued the chance to run, so the checks below show that the canvas
    // really waits for the window to be shown.
    PumpPending();
    EXPECT_FALSE(preview->CanvasDrawn());
    EXPECT_TRUE(preview->GetChildren().empty());
    RgbaRaster picture;
    EXPECT_FALSE(preview->Capture(picture));

    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return preview->CanvasDrawn(); }, std::chrono::seconds(60)));
    const std::vector<LaserPoint> line{P(-20000, 0, 0), P(20000, 0, 0x00FF00)};
    preview->SetFrame(line, true);
    ASSERT_TRUE(preview->Capture(picture)) << "no OpenGL picture";
    EXPECT_GT(std::count_if(picture.Pixels().begin(), picture.Pixels().end(), [](uint32_t p) { return ((p >> 8) & 0xFF) > 100; }), 0);
    // The canvas covers the control and follows its size.
    viewer->SetSize(300, 200);
    // The new size reaches the canvas through events, so the check is repeated while they are
    // pumped. A single child also shows that no second canvas was made.
    EXPECT_TRUE(PumpUntil([&] { return preview->GetChildren().size() == 1 && preview->GetChildren().front()->GetSize() == preview->GetClientSize(); },
                          std::chrono::seconds(60)));
    frame->Destroy();
    PumpPending();
}
