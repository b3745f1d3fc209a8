/*
 * Drives a real timeline window with made-up mouse events and checks both what it paints and what
 * it does to the project. The timeline tests call Bind first, since no project exists before it,
 * then put elements, cues or audio straight into the project, send events through Mouse, and read
 * the result from a Painted bitmap or the project itself. Drags go to a runner set with
 * SetDragRunner, which talks to the drop target while the press is still being handled. At zoom
 * 1000 a pixel is 10 ms, so x 300 means 3000 ms.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <fstream>

#include "app/KorvantelApp.h"
#include "core/AppConfiguration.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "platform/Text.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "timeline/TimelinePanel.h"
#include "timeline/ui/Timeline.h"
#include "timeline/ui/TimelineContainer.h"
#include "ui/DxViewer.h"
#include "ui/WndDropTarget.h"
#include "ui/rules/CurrentDrag.h"

namespace {

// The pixel as 0xRRGGBB.
uint32_t PixelOf(const wxBitmap& bitmap, int x, int y)
{
    // Converts the whole bitmap on each call, which is fine for a handful of pixels but slow in a
    // loop over many. The point must lie inside the bitmap.
    const wxImage image = bitmap.ConvertToImage();
    return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y);
}

constexpr uint32_t kWhite = 0xFFFFFFu, kBlack = 0u, kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu, kYellow = 0xFFFF00u;

// Writes a 16-bit PCM stereo file byte by byte, low byte first, so the result doesn't depend on
// the machine's byte order. A frame is 4 bytes: two channels of two bytes.
void WriteStereoWav(const std::filesystem::path& path, int rate, int frames, int16_t amplitude)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xFF)); out.put(static_cast<char>(v >> 8)); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 36 bytes of header and the samples. For 16000 frames
    // that is 36 + 64000 = 64036.
    u32(static_cast<uint32_t>(36 + frames * 4));
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 4));
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(static_cast<uint32_t>(frames * 4));
    // The sign flips from frame to frame, alike in both channels, so two neighbouring frames
    // already hold both peaks and the waveform is equally loud along its whole length.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) u16(static_cast<uint16_t>(i % 2 ? amplitude : -amplitude));
}

// The frame owns the timeline as its child window, so the raw pointers hold until TearDown
// destroys the frame.
class TimelineGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = g_currentProject.load();
        m_period = g_framePeriodMs.load();
        // The zoom is process-wide and the zoom commands change it, so it is set before each test;
        // the pixel positions below rely on it.
        g_timelineZoom.store(1000);
        frame = new wxFrame(nullptr, wxID_ANY, "timeline", wxDefaultPosition, wxSize(900, 300));
        timeline = new CTimeline(frame, TestApp().Prompts());
        timeline->SetSize(0, 0, 800, 200);
        frame->Show();
        PumpUntil([&] { return timeline->IsShownOnScreen(); });
    }
    // Gives the timeline a new project of the given length in ms, whose folder is the temporary
    // directory, so a bare audio file name is looked up there. The size event is processed
    // directly, so the layout is done when this returns, without waiting for the event loop.
    void Bind(int32_t duration)
    {
        project = std::make_unique<CProject>(L"Test", 30, L"/tmp/t.kvlp", PathToWide(dir.Path()) + L"/");
        project->duration = duration;
        timeline->SetProject(project.get());
        timeline->SetSize(0, 0, 800, 200);
        wxSizeEvent size(wxSize(800, 200));
        timeline->GetEventHandler()->ProcessEvent(size);
    }
    void TearDown() override
    {
        // Destroy only schedules a top-level window for deletion; the pump lets it happen. The
        // project goes after that, because the timeline was given a raw pointer to it.
        frame->Destroy();
        PumpPending();
        project.reset();
        g_currentProject.store(m_project);
        g_framePeriodMs.store(m_period);
    }
    // Paints into memory, so the pixels don't depend on what covers the window on the display. The
    // bitmap is taken out of the DC before it is handed on, as wxWidgets requires.
    wxBitmap Painted()
    {
        wxBitmap bitmap(timeline->GetClientSize());
        wxMemoryDC dc(bitmap);
        timeline->PaintTo(dc);
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }
    // Puts the element straight into the layer's map, leaving no undo step. An element with the
    // same start would be replaced, and the layer index is not checked.
    std::shared_ptr<CAnimation> Element(size_t layer, int32_t start, int32_t end)
    {
        auto e = MakeAnimation(start, project->layers[layer].get());
        e->endTime = end;
        project->layers[layer]->elements[start] = e;
        return e;
    }
    // Handled before this returns, so a test can check the outcome on its next line. A motion with
    // left set counts as a drag, one without it as a hover.
    void Mouse(wxEventType type, int x, int y, bool left = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = left;
        event.SetEventObject(timeline);
        timeline->GetEventHandler()->ProcessEvent(event);
    }

    TempDir dir;
    wxFrame* frame = nullptr;
    CTimeline* timeline = nullptr;
    std::unique_ptr<CProject> project;

private:
    CProject* m_project = nullptr;
    float m_period = 0;
};

}  // namespace

TEST_F(TimelineGuiTest, PaintsRulerStripsCuesPointerAndPlayRange)
{
    Bind(6000);
    project->cueTimes[1000] = 0x00FF00;  // green
    auto e = Element(0, 2000, 3000);
    {
        std::lock_guard lock(e->bitmapMutex);
        // One pixel of width per 10 ms: 2000 to 3000 ms covers x 200 to 300. The raster keeps red
        // in its lowest byte, so this value is blue, which PixelOf gives as 0x0000FF. The lock
        // ends before the redraw.
        e->thumbnail = RgbaRaster(100, 29);
        e->thumbnail.Fill(0xFFFF0000u);  // blue
    }
    timeline->Controller().RedrawAll();
    Mouse(wxEVT_MOTION, 300, 150);
    const wxBitmap bitmap = Painted();
    EXPECT_EQ(PixelOf(bitmap, 50, 10), kWhite);                  // the ruler
    EXPECT_EQ(PixelOf(bitmap, 250, 30), kBlue);      // the element's strip
    EXPECT_EQ(PixelOf(bitmap, 100, 150), kGreen);     // the cue's line
    EXPECT_EQ(PixelOf(bitmap, 300, 180), kWhite);                // the pointer line
    EXPECT_EQ(PixelOf(bitmap, 400, 180), kBlack);                // below the strips
    EXPECT_EQ(PixelOf(bitmap, 600, 10), kRed);      // the play range's end
    EXPECT_EQ(PixelOf(bitmap, 0, 10) & 0x00FF00, 0x00FF00u);               // and its start
}

TEST_F(TimelineGuiTest, AudioBandShowsTheWaveformWithItsEndLine)
{
    auto config = std::make_shared<CAppConfiguration>();
    config->ShowAudioPanel = true;
    CAppConfiguration::SetInstance(config);
    WriteStereoWav(dir / "song.wav", 8000, 16000, 12000);  // 2 s
    Bind(2000);
    project->audioFile = L"song.wav";
    // Bind handed the project over before it had an audio file, so it is set again for the
    // timeline to take the file up.
    timeline->SetProject(project.get());
    ASSERT_TRUE(timeline->Controller().AudioLayerShown());
    // The waveform is rendered in the background; painting before it is finished could show an
    // empty band.
    ASSERT_TRUE(PumpUntil([&] { return !timeline->Controller().Waveform().Rendering(); }));
    ASSERT_TRUE(timeline->Controller().Waveform().HasLevels());
    PumpPending();
    const wxBitmap bitmap = Painted();
    // The audio band is the bottom 33 px of the 200 px window, so it starts at y 167. The 2 s of
    // sound end at x 200.
    const int band = 200 - 33;
    EXPECT_EQ(PixelOf(bitmap, 100, band + 16), kYellow);  // loud: the full bar
    EXPECT_EQ(PixelOf(bitmap, 100, band + 1), kYellow);
    EXPECT_EQ(PixelOf(bitmap, 200, band + 5), kYellow);   // the end of the audio
    EXPECT_EQ(PixelOf(bitmap, 300, band + 16), kBlack);               // nothing beyond
}

TEST_F(TimelineGuiTest, PressOnACueStartsItsDragAndTheDropMovesIt)
{
    Bind(60000);
    project->cueTimes[1000] = 0xFF;
    std::string offered;
    // Stands in for the toolkit's drag loop and acts as the drop target's caller. The two refused
    // drops come first, which shows that a refusal leaves the drag alive for the right one.
    timeline->SetDragRunner([&](wxDataObject& data) {
        auto& custom = dynamic_cast<wxCustomDataObject&>(data);
        offered = DragToken(custom);
        EXPECT_EQ(custom.GetFormat(), DragFormat(DragKind::CueTime));
        CTimelimeDropTarget* target = timeline->DropTarget();
        EXPECT_EQ(target->DragOverFormat(custom.GetFormat(), 300, 60, 0), wxDragMove);
        // The token is right but the format is another kind's; the next drop has the right format
        // but a token other than the one offered. Both must match.
        EXPECT_EQ(target->DropToken(DragFormat(DragKind::AnimationElement), offered, 300, 60), wxDragNone);
        EXPECT_EQ(target->DropToken(custom.GetFormat(), "1:1:517:1000", 300, 60), wxDragNone);
        EXPECT_EQ(target->DropToken(custom.GetFormat(), offered, 300, 60), wxDragMove);
    });
    Mouse(wxEVT_LEFT_DOWN, 100, 5, true);
    Mouse(wxEVT_LEFT_UP, 100, 5);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(project->cueTimes.count(1000), 0u);
    EXPECT_EQ(project->cueTimes.count(3000), 1u);
    // The drag has ended: its token no longer drops.
    EXPECT_EQ(timeline->DropTarget()->DropToken(DragFormat(DragKind::CueTime), offered, 400, 60), wxDragNone);
}

TEST_F(TimelineGuiTest, PressOnAnEdgeResizesAndInsideDragsTheElement)
{
    Bind(60000);
    auto a = Element(0, 1000, 2000);
    // The element covers x 100 to 200, so x 199 is on its right edge. Pulled to x 250, it ends at
    // 2500 ms, and the whole pull is one undo step.
    Mouse(wxEVT_LEFT_DOWN, 199, 30, true);
    Mouse(wxEVT_MOTION, 250, 30, true);
    Mouse(wxEVT_LEFT_UP, 250, 30);
    EXPECT_EQ(a->endTime, 2500);
    EXPECT_EQ(project->undoStack.size(), 1u);

    // A press inside moves it, through the drop target, to another layer.
    int drags = 0;
    timeline->SetDragRunner([&](wxDataObject& data) {
        ++drags;
        auto& custom = dynamic_cast<wxCustomDataObject&>(data);
        EXPECT_EQ(custom.GetFormat(), DragFormat(DragKind::AnimationElement));
        CTimelimeDropTarget* target = timeline->DropTarget();
        EXPECT_EQ(target->DragOverFormat(custom.GetFormat(), 500, 70, 0), wxDragMove);
        EXPECT_EQ(target->DragOverFormat(custom.GetFormat(), 500, 5, 0), wxDragNone);  // the ruler
        EXPECT_EQ(target->DragOverFormat(DragFormat(DragKind::DmxElement), 500, 70, 0), wxDragNone);
        EXPECT_EQ(target->DropToken(custom.GetFormat(), DragToken(custom), 500, 70), wxDragMove);
    });
    Mouse(wxEVT_LEFT_DOWN, 150, 30, true);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(project->layers[0]->elements.count(1000), 0u);
    // The drop point gives the new start: x 500 is 5000 ms, although the element was grabbed 500
    // ms after its start. The same object moves; it isn't copied.
    ASSERT_EQ(project->layers[1]->elements.count(5000), 1u);
    EXPECT_EQ(project->layers[1]->elements.at(5000), a);
    EXPECT_FALSE(CurrentDrag().Active());
}

TEST_F(TimelineGuiTest, ContainerLaysOutThePreviewAndZoomCommands)
{
    // The container brings its own timeline, so the project goes to that one and Bind isn't used.
    // The preview is a square as high as the container, up to 100 px: 80 at height 80, 100 at
    // height 300.
    auto* container = new CTimelineContainer(frame, TestApp().Prompts());
    project = std::make_unique<CProject>(L"Test", 30, L"/tmp/t.kvlp", L"/tmp/");
    project->duration = 60000;
    container->Timeline()->SetProject(project.get());
    container->SetSize(0, 0, 600, 80);
    PumpPending();
    EXPECT_EQ(container->Preview()->GetSize(), wxSize(80, 80));
    container->SetSize(0, 0, 600, 300);
    PumpPending();
    EXPECT_EQ(container->Preview()->GetSize().x, 100);
    EXPECT_FALSE(container->CommandEnabled(timelinecmd::ZoomIn));
    EXPECT_FALSE(container->CommandEnabled(timelinecmd::AudioLayer));
    // Three steps out lead from 1000 to 10000, where zooming out is disabled, and three steps in
    // lead back to 1000.
    container->OnZoomOut();
    EXPECT_TRUE(container->CommandEnabled(timelinecmd::ZoomIn));
    container->OnZoomOut();
    container->OnZoomOut();
    EXPECT_FALSE(container->CommandEnabled(timelinecmd::ZoomOut));  // 10000: 750 px show 75 s
    container->OnZoomIn();
    container->OnZoomIn();
    container->OnZoomIn();
    EXPECT_EQ(g_timelineZoom.load(), 1000);
}
