// Load Background Image of a picture that takes long, as a user meets it: the windows go on
// painting and running their events while the picture is decoded on a worker, the progress
// window shows how far it got, and its Cancel, clicked on the display, leaves the image that
// was there. And pictures decoded straight to their kept size look as the toolkit's decoder
// made them look.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/timer.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/RasterScale.h"
#include "drawing/BackgroundImage.h"
#include "drawing/ui/DrawFrame.h"
#include "model/DocumentFactory.h"
#include "platform/FileIo.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"
#include "tests/timeline/XTestPointer.h"
#include "ui/WorkProgress.h"

using namespace std::chrono_literals;

namespace {

using picturefiles::EncodeGif;
using picturefiles::EncodeJpeg;
using picturefiles::EncodeTiff;
using picturefiles::EncodePng;
using picturefiles::JpegOptions;
using picturefiles::PngOptions;

// A PNG of 1 bit a pixel, white above and black below, whose side x side pixels take seconds to
// decode on any machine (16000 x 16000: 256 megapixels).
std::vector<uint8_t> HugeTwoTonePng(uint32_t side) { return picturefiles::TwoTonePng(side, side); }

// What the window's thread does while a picture loads, looked at from a timer every 20 ms (a
// timer runs in whatever event loop the thread is in): it asks the canvas to paint, and once the
// progress window shows some progress it clicks its Cancel through the display.
class LoadWatcher {
public:
    explicit LoadWatcher(wxWindow& canvas) : m_canvas(canvas)
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_canvas.Bind(wxEVT_PAINT, &LoadWatcher::OnPaint, this);
    }
    ~LoadWatcher()
    {
        m_timer.Stop();
        m_canvas.Unbind(wxEVT_PAINT, &LoadWatcher::OnPaint, this);
    }
    void Start(bool cancel)
    {
        m_cancel = cancel;
        m_loading = true;
        m_timer.Start(20);
    }
    void Stop()
    {
        m_loading = false;
        m_timer.Stop();
    }

    int Ticks() const { return m_ticks; }
    int Paints() const { return m_paints; }
    bool ProgressShown() const { return m_shown; }
    int LargestGauge() const { return m_gauge; }

private:
    void OnPaint(wxPaintEvent& event)
    {
        if (m_loading) ++m_paints;
        event.Skip();
    }
    void Tick()
    {
        if (!m_loading) return;
        ++m_ticks;
        m_canvas.Refresh(false);
        auto* progress = dynamic_cast<CWorkProgressDlg*>(wxWindow::FindWindowByName(CDrawFrame::kPictureLoadProgressName));
        if (!progress || !progress->IsModal() || !progress->IsShownOnScreen()) return;
        m_shown = true;
        m_gauge = std::max(m_gauge, progress->Gauge()->GetValue());
        if (!m_cancel || m_gauge == 0 || !progress->CancelButton()->IsEnabled()) return;
        // Again now and then, should a click come before the toolkit placed the button.
        if (m_clicks++ % 25 != 0) return;
        const wxRect cancel = progress->CancelButton()->GetScreenRect();
        XTestClickAt(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
    }

    wxWindow& m_canvas;
    wxTimer m_timer;
    bool m_loading = false;
    bool m_cancel = false;
    int m_ticks = 0;
    int m_paints = 0;
    int m_clicks = 0;
    bool m_shown = false;
    int m_gauge = 0;
};

class BackgroundLoadTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterDrawingDocumentKinds(kinds);
        OpenMainWindow();
        Command(cmd::NewDrawing);
    }
    CDrawFrame* Drawing() { return dynamic_cast<CDrawFrame*>(frame->CurrentFrame()); }
    void Load(const std::filesystem::path& file)
    {
        prompts.messages.clear();
        prompts.filesToOpen = {PathToWide(file)};
        Command(cmd::LoadBackgroundImage);
    }

    TempDir dir;
};

}  // namespace

// A picture of 256 megapixels took the window's thread for half a minute on a loaded machine,
// painting nothing. Now the windows paint while it is decoded, the progress window shows how
// far it got, and Cancel leaves the image that was there, without a word.
TEST_F(BackgroundLoadTest, TheWindowAnswersWhileAHugePictureLoadsAndCancelKeepsTheImageThatWasThere)
{
    WriteBytes(dir / "small.png", EncodePng(40, 30, {}, [](uint32_t, uint32_t, uint16_t* s) { s[0] = 200, s[1] = 40, s[2] = 10; }));
    WriteBytes(dir / "huge.png", HugeTwoTonePng(16000));
    Load(dir / "small.png");
    ASSERT_TRUE(prompts.messages.empty());
    const CBackgroundImage* before = Drawing()->Canvas()->Image();
    ASSERT_NE(before, nullptr);

    LoadWatcher watcher(*Drawing()->Canvas());
    watcher.Start(true);
    Load(dir / "huge.png");
    watcher.Stop();
    EXPECT_GT(watcher.Ticks(), 0) << "the window's events ran while the picture was decoded";
    EXPECT_GT(watcher.Paints(), 0) << "the canvas painted while the picture was decoded";
    EXPECT_TRUE(watcher.ProgressShown());
    EXPECT_GT(watcher.LargestGauge(), 0) << "the progress window showed how far the decoding got";
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Drawing()->Canvas()->Image(), before);
    EXPECT_EQ(Drawing()->Canvas()->Image()->KeptWidth(), 40);
    EXPECT_EQ(wxWindow::FindWindowByName(CDrawFrame::kPictureLoadProgressName), nullptr);
}

// Left alone, the long load ends by itself: the progress window goes and the picture is the
// background image, kept at the largest side kept.
TEST_F(BackgroundLoadTest, AHugePictureLoadedToTheEndReplacesTheImage)
{
    WriteBytes(dir / "huge.png", HugeTwoTonePng(12000));
    LoadWatcher watcher(*Drawing()->Canvas());
    watcher.Start(false);
    Load(dir / "huge.png");
    watcher.Stop();
    EXPECT_GT(watcher.Ticks(), 0);
    EXPECT_TRUE(prompts.messages.empty());
    const CBackgroundImage* image = Drawing()->Canvas()->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->KeptWidth(), 4096);
    EXPECT_EQ(image->KeptHeight(), 4096);
    EXPECT_EQ(image->Levels().front().Pixel(100, 1000), 0xFFFFFFFFu);
    EXPECT_EQ(image->Levels().front().Pixel(100, 3000), 0xFF000000u);
    EXPECT_EQ(Drawing()->Mode(), 8);
    EXPECT_EQ(wxWindow::FindWindowByName(CDrawFrame::kPictureLoadProgressName), nullptr);
}

// PNG, JPEG, GIF and TIFF pictures are decoded straight to the size they are kept at; they look
// as the toolkit's decoder, decoding the whole picture, made them look: PNG and TIFF bit for bit,
// JPEG (scaled by its decoder first) within a few levels, GIF within one. Small pictures and ones
// kept smaller.
TEST(BackgroundPictureLook, PicturesDecodedToTheirKeptSizeLookAsTheToolkitMadeThem)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    TempDir dir;
    auto pattern = [](uint32_t x, uint32_t y, uint16_t* s) {
        s[0] = static_cast<uint16_t>(x * 255 / 5000);
        s[1] = static_cast<uint16_t>((y * 7 + x / 50) % 256);
        s[2] = static_cast<uint16_t>((x / 4 + y / 4) % 2 ? 220 : 30);
        s[3] = static_cast<uint16_t>(y % 13 == 0 ? 0 : (x / 20 + y * 3) % 256);
    };
    const std::vector<png_color> palette = {{0, 0, 0}, {250, 10, 10}, {20, 200, 30}, {255, 255, 255}};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int largest;  // the largest channel difference allowed
    };
    PngOptions rgba{PNG_COLOR_TYPE_RGB_ALPHA, 8};
    PngOptions interlaced16{PNG_COLOR_TYPE_RGB_ALPHA, 16, true};
    PngOptions paletteMask{PNG_COLOR_TYPE_PALETTE, 8, false, palette, {255, 0}};
    PngOptions grey{PNG_COLOR_TYPE_GRAY_ALPHA, 8, true};
    auto wide = [&](uint32_t x, uint32_t y, uint16_t* s) {
        pattern(x, y, s);
        for (int i = 0; i < 4; ++i) s[i] = static_cast<uint16_t>(s[i] * 256 + x % 7);
    };
    auto indexed = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = static_cast<uint16_t>((x / 3 + y) % 4); };
    auto byIndex = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = static_cast<uint16_t>((x / 7 + y * 3) % 256); };
    const std::vector<Case> cases = {
        {"png rgba", EncodePng(300, 200, rgba, pattern), 0},
        {"png rgba kept smaller", EncodePng(5000, 300, rgba, pattern), 0},
        {"png 16 bits interlaced", EncodePng(301, 203, interlaced16, wide), 0},
        {"png 16 bits interlaced kept smaller", EncodePng(4500, 70, interlaced16, wide), 0},
        {"png palette, a colour transparent", EncodePng(300, 200, paletteMask, indexed), 0},
        {"png grey and alpha interlaced", EncodePng(300, 200, grey, pattern), 0},
        {"jpeg baseline", EncodeJpeg(300, 200, JpegOptions{JCS_RGB, false}, pattern), 0},
        {"jpeg progressive kept smaller", EncodeJpeg(5000, 300, JpegOptions{JCS_RGB, true}, pattern), 12},
        {"jpeg grey", EncodeJpeg(300, 200, JpegOptions{JCS_GRAYSCALE, false}, pattern), 0},
        {"jpeg cmyk kept smaller", EncodeJpeg(4800, 64, JpegOptions{JCS_CMYK, true}, pattern), 0},
        // The toolkit made an opaque magenta (255, 0, 255) 255, 0, 254: its colour for the
        // transparent one.
        {"gif transparent colour", EncodeGif("GIF89a", 300, 200, {{300, 200, false, {}, 3, indexed}}), 1},
        {"gif interlaced kept smaller, frames after", EncodeGif("GIF89a", 5000, 90, {{5000, 90, true, {}, -1, byIndex}, {10, 10, false, {}, -1, indexed}}), 1},
        {"tiff rgb with alpha in strips", EncodeTiff(300, 200, {PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, 8, COMPRESSION_LZW, 8}, pattern), 0},
        {"tiff grey kept smaller", EncodeTiff(5000, 120, {PHOTOMETRIC_MINISBLACK, 1, 0, 8, COMPRESSION_DEFLATE, 16}, pattern), 0},
        {"tiff palette in tiles, from the bottom", EncodeTiff(300, 200, {PHOTOMETRIC_PALETTE, 1, 0, 8, COMPRESSION_NONE, 0, 32, ORIENTATION_BOTLEFT}, indexed), 0},
        {"gif own colours", EncodeGif("GIF87a", 300, 200, {{300, 200, false, {{255, 0, 255}, {1, 2, 3}, {250, 0, 0}, {0, 0, 0}}, -1, indexed}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "picture";
        WriteBytes(file, c.file);
        // The toolkit's whole picture, kept as before.
        wxImage whole;
        {
            wxMemoryInputStream stream(c.file.data(), c.file.size());
            wxLogNull quiet;  // as the program read them: libtiff's warnings said nothing
            const wxBitmapType type = c.file[0] == 0x89  ? wxBITMAP_TYPE_PNG
                                      : c.file[0] == 'G' ? wxBITMAP_TYPE_GIF
                                      : c.file[0] == 'I' || c.file[0] == 'M' ? wxBITMAP_TYPE_TIFF
                                                         : wxBITMAP_TYPE_JPEG;
            ASSERT_TRUE(whole.LoadFile(stream, type));
        }
        if (whole.HasMask() && !whole.HasAlpha()) whole.InitAlpha();
        const std::optional<PictureHeader> header = ReadPictureHeader(c.file);
        ASSERT_TRUE(header);
        const BackgroundImagePlan plan = PlanBackgroundImage(header);
        const CBackgroundImage before(ScalePictureDown(whole.GetData(), whole.HasAlpha() ? whole.GetAlpha() : nullptr, whole.GetWidth(),
                                                       whole.GetHeight(), plan.keptWidth, plan.keptHeight));

        PictureDecodeProgress progress;
        const BackgroundPicture now = LoadBackgroundPicture(file, progress, [](auto&&...) -> RgbaRaster {
            throw std::logic_error("PNG, JPEG, GIF and TIFF are not left to other decoders");
        });
        ASSERT_NE(now.image, nullptr) << WideToUtf8(now.refusal);
        EXPECT_EQ(now.width, static_cast<float>(whole.GetWidth()));
        EXPECT_EQ(now.height, static_cast<float>(whole.GetHeight()));
        const RgbaRaster& a = before.Levels().front();
        const RgbaRaster& b = now.image->Levels().front();
        ASSERT_EQ(b.Width(), a.Width());
        ASSERT_EQ(b.Height(), a.Height());
        int largest = 0;
        for (size_t i = 0; i < a.Pixels().size(); ++i)
            for (int channel = 0; channel < 4; ++channel)
                largest = std::max(largest, std::abs(static_cast<int>(a.Pixels()[i] >> (8 * channel) & 0xFF) -
                                                     static_cast<int>(b.Pixels()[i] >> (8 * channel) & 0xFF)));
        EXPECT_LE(largest, c.largest);
    }
}
