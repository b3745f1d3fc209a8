#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/choicdlg.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/palette.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "core/IldaFile.h"
#include "drawing/Segments.h"
#include "drawing/ui/DrawFrame.h"
#include "model/DocumentFactory.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "ui/ChoiceDialogLayout.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

void AppendBe32(std::vector<uint8_t>& to, uint32_t value)
{
    for (int i = 3; i >= 0; --i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendPngChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    AppendBe32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), body.begin(), body.end());
    AppendBe32(file, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A PNG's signature and header chunk alone, of one bit a pixel, grey.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    AppendBe32(header, width);
    AppendBe32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});
    AppendPngChunk(file, "IHDR", header);
    return file;
}

// A whole PNG of one bit a pixel, white in its upper half and black below: a few KB on disk
// for any size.
void WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> file = PngHeader(width, height);
    std::vector<uint8_t> data;
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::vector<uint8_t> row(1 + (width + 7) / 8);  // filter byte 0, then the pixels
    std::vector<uint8_t> out(1 << 16);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin() + 1, row.end(), y < height / 2 ? 0xFF : 0x00);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            data.insert(data.end(), out.begin(), out.end() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    AppendPngChunk(file, "IDAT", data);
    AppendPngChunk(file, "IEND", {});
    WriteBytes(path, file);
}

class DrawFrameTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterDrawingDocumentKinds(kinds);
        OpenMainWindow();
    }
    CDrawFrame* Drawing() { return dynamic_cast<CDrawFrame*>(frame->CurrentFrame()); }
    CDrawCanvasModel& Canvas() { return Drawing()->Canvas()->Model(); }
    // A drag of the canvas's mouse, in laser units.
    void Drag(int tool, IntPoint from, IntPoint to)
    {
        CDrawCanvasModel& m = Canvas();
        auto px = [&](IntPoint p, int& x, int& y) {
            double fx, fy;
            m.ToPixel(p.x, p.y, fx, fy);
            x = static_cast<int>(fx);
            y = static_cast<int>(fy);
        };
        int x0, y0, x1, y1;
        px(from, x0, y0);
        px(to, x1, y1);
        m.tool = tool;
        m.OnLeftDown(x0, y0);
        m.OnMouseMove(x1, y1, true, false);
        m.OnLeftUp(x1, y1);
    }

    TempDir dir;
};

TEST_F(DrawFrameTest, NewDrawingShowsOneEmptyFrame)
{
    Command(cmd::NewDrawing);
    ASSERT_NE(Drawing(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Untitled - Korvantel Drawing");
    EXPECT_TRUE(frame->IsToolbarShown(314));
    EXPECT_EQ(Drawing()->FramesPane()->List()->GetCount(), 1u);
    EXPECT_EQ(Drawing()->FramesPane()->List()->GetString(0), "Frame 1");
    EXPECT_FALSE(Enabled(cmd::EditUndo));
    EXPECT_FALSE(Enabled(cmd::EditRedo));
    EXPECT_FALSE(Enabled(cmd::DrawImage));
    EXPECT_FALSE(Enabled(cmd::ZoomIn));
    EXPECT_TRUE(Enabled(cmd::HardwareConfiguration));  // the main window hands the frame its dialog
    EXPECT_TRUE(Enabled(cmd::LoadBackgroundImage));
    EXPECT_GT(Canvas().UnitsPerPixel(), 0.0);
}

TEST_F(DrawFrameTest, DrawUndoSaveReopenAndExport)
{
    Command(cmd::NewDrawing);
    Command(cmd::DrawRectangle);
    EXPECT_EQ(Drawing()->Mode(), 1);
    Drag(Canvas().tool, {-10000, -10000}, {0, 0});
    Drag(canvastool::Line, {5000, 5000}, {15000, 5000});
    Drag(canvastool::Line, {15000, 5000}, {15000, 15000});
    Drag(canvastool::Point, {-20000, 20000}, {-20000, 20000});
    CDrawing& drawing = Drawing()->Drawing();
    ASSERT_EQ(drawing.frames[0]->shapes.size(), 3u);
    EXPECT_TRUE(Enabled(cmd::EditUndo));
    // The Properties pane shows the selected point.
    EXPECT_EQ(Drawing()->PropertiesPane()->Shape(), drawing.frames[0]->shapes[2].get());
    EXPECT_NE(Drawing()->PropertiesPane()->Grid()->GetPropertyByLabel("Distance from origin"), nullptr);

    Command(cmd::EditUndo);
    EXPECT_EQ(drawing.frames[0]->shapes.size(), 2u);
    Command(cmd::EditRedo);
    EXPECT_EQ(drawing.frames[0]->shapes.size(), 3u);
    EXPECT_TRUE(drawing.modified);

    prompts.fileToSave = dir.Wide("pic.kvld");
    Command(cmd::FileSave);
    ASSERT_TRUE(std::filesystem::exists(dir / "pic.kvld"));
    EXPECT_FALSE(drawing.modified);
    const std::vector<LaserFrame> expected = drawing.ToLaserFrames();

    prompts.modalResult = wxID_OK;  // the format list: the first entry, format 5
    prompts.fileToSave = dir.Wide("pic.ild");
    Command(cmd::SaveAsIlda);
    const IldaFile ilda = ReadIldaFile(dir.Wide("pic.ild"));
    ASSERT_EQ(ilda.frames.size(), 1u);
    ASSERT_EQ(ilda.frames[0].points.size(), expected[0].points.size());
    for (size_t i = 0; i < expected[0].points.size(); ++i) {
        EXPECT_EQ(ilda.frames[0].points[i].x, expected[0].points[i].x);
        EXPECT_EQ(ilda.frames[0].points[i].y, expected[0].points[i].y);
    }

    frame->OpenFile(dir.Wide("pic.kvld"));
    ASSERT_NE(Drawing(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Korvantel Drawing");
    CDrawing& reopened = Drawing()->Drawing();
    ASSERT_EQ(reopened.frames.size(), 1u);
    ASSERT_EQ(reopened.frames[0]->shapes.size(), 3u);
    EXPECT_EQ(reopened.frames[0]->shapes[0]->Kind(), ShapeKind::Rectangle);
    EXPECT_EQ(reopened.frames[0]->shapes[1]->Kind(), ShapeKind::LineList);
    EXPECT_EQ(static_cast<CLineList&>(*reopened.frames[0]->shapes[1]).segments.size(), 2u);
    EXPECT_EQ(reopened.ToLaserFrames()[0].points, expected[0].points);
}

TEST_F(DrawFrameTest, TheBackgroundImageIsReadOnlyFromARegularFile)
{
    Command(cmd::NewDrawing);
    Drag(canvastool::Rectangle, {-10000, -10000}, {0, 0});
    CDrawing& drawing = Drawing()->Drawing();
    ASSERT_TRUE(drawing.modified);

    // A pipe would hold the window for ever (with the unsaved drawing) and a device be read
    // without end: each is refused, as a file that is no picture is, with the reason.
    MakeNamedPipe(dir / "pipe.png");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.png");
    WriteBytes(dir / "notes.png", {'n', 'o', 't', 'e', 's'});
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"pipe.png", L"Not a regular file."},
        {"zero.png", L"Not a regular file."},
        {"notes.png", L"The file is not a PNG, JPEG, BMP, GIF or TIFF picture."},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        prompts.messages.clear();
        prompts.filesToOpen = {dir.Wide(name)};
        {
            PipeGuard guard(dir / "pipe.png");
            Command(cmd::LoadBackgroundImage);
        }
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, L"Unable to load image:  " + Utf8ToWide(name) + L"\r\n" + reason);
        EXPECT_FALSE(Canvas().ImageLoaded());
        EXPECT_EQ(&Drawing()->Drawing(), &drawing);
        EXPECT_TRUE(drawing.modified);
    }

    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(40, 30);
    picture.SetRGB(wxRect(0, 0, 40, 30), 200, 40, 10);
    ASSERT_TRUE(picture.SaveFile(wxString(dir.Wide("picture.png")), wxBITMAP_TYPE_PNG));
    prompts.messages.clear();
    prompts.filesToOpen = {dir.Wide("picture.png")};
    Command(cmd::LoadBackgroundImage);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(Canvas().ImageLoaded());
    EXPECT_EQ(Drawing()->Mode(), 8);
}

// A picture file larger than the canvas can use is refused before it is read, however good a
// picture it starts with: reading one of 2 GiB held the window for seconds and took its size in
// memory, only to fail.
TEST_F(DrawFrameTest, APictureFileTooLargeForTheCanvasIsRefusedUnread)
{
    Command(cmd::NewDrawing);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(40, 30);
    picture.SetRGB(wxRect(0, 0, 40, 30), 200, 40, 10);
    const std::filesystem::path file = dir / "huge.png";
    ASSERT_TRUE(picture.SaveFile(wxString(PathToWide(file)), wxBITMAP_TYPE_PNG));
    std::filesystem::resize_file(file, kMaxBackgroundImageBytes + 1);  // a hole: nothing is written
    prompts.filesToOpen = {PathToWide(file)};
    Command(cmd::LoadBackgroundImage);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load image:  huge.png\r\nThe file is larger than the 256 MB a background image may have.");
    EXPECT_FALSE(Canvas().ImageLoaded());
    EXPECT_EQ(Drawing()->Mode(), 0);
}

// A picture small on disk but huge in pixels is judged by the size its header gives before it
// is decoded: taken and scaled once to what the canvas can show, or refused with the reason.
// Taken at its own size, a 16000 x 16000 picture of 31 KB held the window for minutes.
TEST_F(DrawFrameTest, APictureHugeInPixelsIsJudgedByItsHeaderBeforeItIsDecoded)
{
    WritePng(dir / "huge.png", 16000, 16000);
    ASSERT_LT(std::filesystem::file_size(dir / "huge.png"), 200'000u);
    // Headers alone: decoding either fails at once, so a refusal that names the size was decided
    // by the header.
    WriteBytes(dir / "wide.png", PngHeader(20000, 20000));
    WriteBytes(dir / "damaged.png", PngHeader(300, 200));
    struct Case {
        const char* name;
        std::wstring reason;  // empty: taken
        int keptWidth = 0, keptHeight = 0;
    };
    const Case cases[] = {
        {"huge.png", L"", 4096, 4096},
        {"wide.png", L"The picture is 20000 x 20000 pixels, more than the 256 megapixels a background image may have."},
        {"damaged.png", L"The picture's data cannot be decoded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command(cmd::NewDrawing);
        prompts.messages.clear();
        prompts.filesToOpen = {dir.Wide(c.name)};
        Command(cmd::LoadBackgroundImage);
        if (!c.reason.empty()) {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, L"Unable to load image:  " + Utf8ToWide(c.name) + L"\r\n" + c.reason);
            EXPECT_FALSE(Canvas().ImageLoaded());
            continue;
        }
        EXPECT_TRUE(prompts.messages.empty());
        ASSERT_TRUE(Canvas().ImageLoaded());
        const CBackgroundImage* image = Drawing()->Canvas()->Image();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->KeptWidth(), c.keptWidth);
        EXPECT_EQ(image->KeptHeight(), c.keptHeight);
        EXPECT_EQ(Drawing()->Mode(), 8);
        CDrawWnd& canvas = *Drawing()->Canvas();
        canvas.Refresh(false);
        canvas.Update();
        ASSERT_TRUE(PumpUntil([&] { return canvas.PaintedImage().IsOk(); }));
        EXPECT_LE(canvas.PaintedImage().GetWidth(), canvas.GetClientSize().x);
        EXPECT_LE(canvas.PaintedImage().GetHeight(), canvas.GetClientSize().y);
        SaveScreenshot(*frame, std::string("drawing-background-") + c.name);
    }
}

// Pictures written by the usual encoders (the toolkit's own) are sized by their headers as
// their decoders size them, and decoded by the decoder of their format.
TEST_F(DrawFrameTest, APictureOfEachFormatReadIsTaken)
{
    wxInitAllImageHandlers();
    wxImage picture(300, 200);
    picture.SetRGB(wxRect(0, 0, 300, 100), 255, 255, 255);
    unsigned char levels[] = {0, 255};
    picture.SetPalette(wxPalette(2, levels, levels, levels));  // the GIF encoder writes a palette it is given
    const std::pair<const char*, wxBitmapType> formats[] = {
        {"picture.png", wxBITMAP_TYPE_PNG}, {"picture.jpg", wxBITMAP_TYPE_JPEG}, {"picture.bmp", wxBITMAP_TYPE_BMP},
        {"picture.gif", wxBITMAP_TYPE_GIF}, {"picture.tif", wxBITMAP_TYPE_TIFF},
    };
    for (const auto& [name, type] : formats) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(picture.SaveFile(wxString(dir.Wide(name)), type));
        Command(cmd::NewDrawing);
        prompts.messages.clear();
        prompts.filesToOpen = {dir.Wide(name)};
        Command(cmd::LoadBackgroundImage);
        EXPECT_TRUE(prompts.messages.empty()) << (prompts.messages.empty() ? "" : WideToUtf8(prompts.messages[0].text));
        ASSERT_TRUE(Canvas().ImageLoaded());
        ASSERT_NE(Drawing()->Canvas()->Image(), nullptr);
        EXPECT_EQ(Drawing()->Canvas()->Image()->KeptWidth(), 300);
        EXPECT_EQ(Drawing()->Canvas()->Image()->KeptHeight(), 200);
    }
}

// The image is painted from a bitmap no larger than the canvas, upright and where the image
// lies; a repaint for anything but the image's place or the canvas's size draws the same bitmap
// again rather than converting the picture anew.
TEST_F(DrawFrameTest, TheBackgroundImageIsPaintedFromABitmapOfTheCanvasSize)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(6000, 3000);
    picture.SetRGB(wxRect(0, 0, 6000, 1500), 255, 0, 0);
    picture.SetRGB(wxRect(0, 1500, 6000, 1500), 0, 0, 255);
    picture.SetRGB(wxRect(0, 0, 1500, 3000), 0, 255, 0);
    ASSERT_TRUE(picture.SaveFile(wxString(dir.Wide("flag.png")), wxBITMAP_TYPE_PNG));
    Command(cmd::NewDrawing);
    prompts.filesToOpen = {dir.Wide("flag.png")};
    Command(cmd::LoadBackgroundImage);
    ASSERT_TRUE(Canvas().ImageLoaded());
    CDrawWnd& canvas = *Drawing()->Canvas();
    auto repaint = [&] {
        canvas.Refresh(false);
        canvas.Update();
        PumpPending();
    };
    repaint();
    ASSERT_TRUE(PumpUntil([&] { return canvas.PaintedImage().IsOk(); }));
    const wxSize client = canvas.GetClientSize();
    const wxBitmap first = canvas.PaintedImage();
    EXPECT_LE(first.GetWidth(), client.x);
    EXPECT_LE(first.GetHeight(), client.y);

    // The client pixel of a point of the picture given in parts of its width and height.
    auto pixelOf = [&](double u, double v) {
        double x, y, w, h, x0, y0, x1, y1;
        Canvas().ImageRect(x, y, w, h);
        Canvas().ToPixel(x, y, x0, y0);
        Canvas().ToPixel(x + w, y + h, x1, y1);
        return wxPoint(static_cast<int>(std::min(x0, x1) + u * std::fabs(x1 - x0)), static_cast<int>(std::min(y0, y1) + v * std::fabs(y1 - y0)));
    };
    auto colourAt = [&](double u, double v) {
        const wxPoint at = pixelOf(u, v) - canvas.PaintedImageOrigin();
        const wxImage shown = canvas.PaintedImage().ConvertToImage();
        if (!wxRect(shown.GetSize()).Contains(at)) return std::string("outside");
        return std::to_string(shown.GetRed(at.x, at.y)) + "," + std::to_string(shown.GetGreen(at.x, at.y)) + "," +
               std::to_string(shown.GetBlue(at.x, at.y));
    };
    EXPECT_EQ(colourAt(0.6, 0.25), "255,0,0");
    EXPECT_EQ(colourAt(0.6, 0.75), "0,0,255");
    EXPECT_EQ(colourAt(0.1, 0.5), "0,255,0");

    // A shape drawn over the image: the same bitmap is painted.
    Drag(canvastool::Rectangle, {-10000, -10000}, {5000, 5000});
    repaint();
    EXPECT_TRUE(canvas.PaintedImage().IsSameAs(first));

    // The image dragged: made again, where the image now is.
    const wxPoint before = pixelOf(0.6, 0.25);
    Drag(canvastool::Image, {0, 0}, {8000, 0});
    repaint();
    EXPECT_FALSE(canvas.PaintedImage().IsSameAs(first));
    EXPECT_GT(pixelOf(0.6, 0.25).x, before.x);
    EXPECT_EQ(colourAt(0.6, 0.25), "255,0,0");
    EXPECT_EQ(colourAt(0.1, 0.5), "0,255,0");
    SaveScreenshot(*frame, "drawing-background-flag");
}

TEST_F(DrawFrameTest, ClosingAModifiedDrawingAsksToSave)
{
    Command(cmd::NewDrawing);
    Drag(canvastool::Rectangle, {0, 0}, {1000, 1000});
    prompts.threeWayAnswer = QuestionAnswer::Yes;
    prompts.fileToSave.reset();  // the save is cancelled: the frame stays
    Command(cmd::FileClose);
    EXPECT_EQ(prompts.questions.size(), 1u);
    ASSERT_NE(Drawing(), nullptr);
    prompts.threeWayAnswer = QuestionAnswer::No;  // No: closes without saving
    Command(cmd::FileClose);
    EXPECT_EQ(Drawing(), nullptr);
}

// A drawing closed while a row's editor holds a value not yet entered: the grid's last change
// event, sent as it is destroyed, must not reach the half-destroyed panes and frame (the
// sanitizers catch the call).
TEST_F(DrawFrameTest, ClosingWithAnOpenPropertyEditorDropsTheValueNotEntered)
{
    Command(cmd::NewDrawing);
    Drag(canvastool::Point, {1000, 1000}, {1000, 1000});
    wxPropertyGrid* grid = Drawing()->PropertiesPane()->Grid();
    wxPGProperty* row = grid->GetPropertyByLabel("Distance from origin");
    ASSERT_NE(row, nullptr);
    grid->SelectProperty(row, true);
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    editor->SetValue("1234");
    prompts.threeWayAnswer = QuestionAnswer::No;  // closed without saving
    Command(cmd::FileClose);
    PumpPending();
    EXPECT_EQ(Drawing(), nullptr);
}

TEST_F(DrawFrameTest, FramesPaneEditsTheFrameList)
{
    Command(cmd::NewDrawing);
    CFramesPane* pane = Drawing()->FramesPane();
    pane->RunCommand(cmd::FrameNew);
    pane->RunCommand(cmd::FrameNew);
    CDrawing& drawing = Drawing()->Drawing();
    ASSERT_EQ(drawing.frames.size(), 3u);
    EXPECT_EQ(pane->List()->GetSelection(), 2);
    EXPECT_EQ(Canvas().CurrentFrame(), drawing.frames[2].get());
    Drag(canvastool::Point, {100, 100}, {100, 100});

    pane->List()->SetSelection(1);
    pane->RunCommand(cmd::FrameCopy);
    ASSERT_EQ(drawing.frames.size(), 4u);
    EXPECT_EQ(pane->List()->GetSelection(), 2);
    EXPECT_EQ(Canvas().CurrentFrame(), drawing.frames[2].get());

    pane->List()->SetSelection(3);
    DrawingFrame* withPoint = drawing.frames[3].get();
    pane->RunCommand(cmd::FrameMoveUp);
    EXPECT_EQ(drawing.frames[2].get(), withPoint);
    EXPECT_EQ(pane->List()->GetSelection(), 2);
    EXPECT_EQ(Canvas().CurrentFrame(), withPoint);
    EXPECT_TRUE(Canvas().CanUndo());

    pane->RunCommand(cmd::FrameDelete);
    EXPECT_EQ(drawing.frames.size(), 3u);
    EXPECT_EQ(pane->List()->GetSelection(), 1);
    for (const auto& f : drawing.frames) EXPECT_NE(f.get(), withPoint);
    EXPECT_FALSE(Canvas().CanUndo());
}

TEST_F(DrawFrameTest, IldaFileOpensAsFramesToLookAt)
{
    {
        CIldaFileWriter writer(dir.Wide("show.ild"), 5, 2);
        LaserFrame f;
        f.isEmpty = false;
        f.points = {{0, 0, 0, 0}, {1000, 0, 0, 0xFF}, {1000, 1000, 0, 0xFF00}};
        writer.WriteFrame(f);
        f.points.push_back({0, 1000, 0, 0xFF0000});
        writer.WriteFrame(f);
        writer.Close();
    }
    frame->OpenFile(dir.Wide("show.ild"));
    ASSERT_NE(Drawing(), nullptr);
    CFramesPane* pane = Drawing()->FramesPane();
    EXPECT_EQ(pane->List()->GetCount(), 2u);
    EXPECT_TRUE(Canvas().IldaView());
    EXPECT_EQ(Canvas().Statistics().points, 3);
    FramesPaneRules rules = pane->Rules();
    EXPECT_FALSE(rules.CanNew() || rules.CanCopy() || rules.CanDelete());
    pane->List()->SetSelection(1);
    wxCommandEvent change(wxEVT_LISTBOX, CFramesPane::kListId);
    change.SetEventObject(pane->List());
    change.SetInt(1);
    pane->List()->ProcessWindowEvent(change);
    EXPECT_EQ(Canvas().Statistics().points, 4);
    pane->RunCommand(cmd::FrameDelete);  // disabled for ILDA files: nothing happens
    EXPECT_EQ(pane->List()->GetCount(), 2u);

    // An ILDA file without frames shows an empty canvas.
    {
        CIldaFileWriter writer(dir.Wide("empty.ild"), 5, 0);
        writer.Close();
    }
    frame->OpenFile(dir.Wide("empty.ild"));
    ASSERT_NE(Drawing(), nullptr);
    EXPECT_EQ(Drawing()->FramesPane()->List()->GetCount(), 0u);
    EXPECT_TRUE(Canvas().CurrentFrame()->shapes.empty());
}

// At the window sizes users run the program in, the panes show what they hold: every button of
// the Frames pane, a long ILDA file's list from its first frame, and every property name of each
// kind of shape in full.
TEST_F(DrawFrameTest, PanesShowTheirWholeContentAtCommonScreenSizes)
{
    {
        CIldaFileWriter writer(dir.Wide("long.ild"), 5, 300);
        LaserFrame f;
        f.isEmpty = false;
        f.points = {{0, 0, 0, 0}, {1000, 0, 0, 0xFF}, {1000, 1000, 0, 0xFF00}};
        for (int n = 0; n < 300; ++n) writer.WriteFrame(f);
        writer.Close();
    }
    for (const wxSize size : {wxSize(1280, 800), wxSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        frame->SetSize(size);
        frame->OpenFile(dir.Wide("long.ild"));
        ASSERT_NE(Drawing(), nullptr);
        CFramesPane* pane = Drawing()->FramesPane();
        ASSERT_TRUE(PumpUntil([&] { return pane->IsShownOnScreen() && pane->List()->GetTopItem() != wxNOT_FOUND; },
                              std::chrono::seconds(60)));
        PumpPending();
        EXPECT_EQ(pane->List()->GetSelection(), 0);
        EXPECT_EQ(pane->List()->GetTopItem(), 0) << "the first frame is in view";
        wxAuiToolBar* toolbar = pane->Toolbar();
        ASSERT_EQ(toolbar->GetToolCount(), 5u);
        for (size_t n = 0; n < toolbar->GetToolCount(); ++n) {
            const wxRect tool = toolbar->GetToolRect(toolbar->FindToolByIndex(static_cast<int>(n))->GetId());
            EXPECT_LE(tool.GetRight(), toolbar->GetClientSize().x) << "button " << n << " is cut off";
        }
        SaveScreenshot(*frame, "drawing-ilda-" + std::to_string(size.x));

        Command(cmd::NewDrawing);
        ASSERT_TRUE(PumpUntil([&] { return Drawing()->PropertiesPane()->IsShownOnScreen(); }, std::chrono::seconds(60)));
        for (const int tool : {canvastool::CustomShape, canvastool::Point, canvastool::Circle, canvastool::Bezier, canvastool::Line}) {
            SCOPED_TRACE("tool " + std::to_string(tool));
            Drag(tool, {-10000, -10000}, {5000, 8000});
            PumpPending();
            wxPropertyGrid* grid = Drawing()->PropertiesPane()->Grid();
            ASSERT_GT(grid->GetRoot()->GetChildCount(), 0u);
            // The splitter as shown against the least position that still shows every name whole.
            const int shown = grid->GetSplitterPosition();
            grid->SetSplitterLeft(true);
            EXPECT_GE(shown, grid->GetSplitterPosition()) << "a property name is cut off";
            grid->SetSplitterPosition(shown);
        }
        SaveScreenshot(*frame, "drawing-properties-" + std::to_string(size.x));
    }
}

// An edit in the Properties grid shows at once in the rows that follow from it: their values,
// and whether they can be edited. The rows stay the same rows.
TEST_F(DrawFrameTest, AnEditShowsInTheRowsThatFollowFromIt)
{
    Command(cmd::NewDrawing);
    Drag(canvastool::CustomShape, {-1000, -2000}, {3000, 4000});
    wxPropertyGrid* grid = Drawing()->PropertiesPane()->Grid();
    ASSERT_TRUE(PumpUntil([&] { return grid->GetPropertyByLabel("Width") != nullptr; }, std::chrono::seconds(60)));
    const CShape& ring = *Drawing()->Drawing().frames[0]->shapes.at(0);
    wxPGProperty* width = grid->GetPropertyByLabel("Width");
    const wxString distance = grid->GetPropertyByLabel("Distance from origin")->GetValueAsString();
    wxPGProperty* percentage = grid->GetPropertyByLabel("Secondary Radius Percentage");
    ASSERT_NE(percentage, nullptr);
    EXPECT_FALSE(percentage->IsEnabled());

    grid->ChangePropertyValue(grid->GetPropertyByLabel("Enable Secondary Radius"), true);
    EXPECT_TRUE(PumpUntil([&] { return grid->GetPropertyByLabel("Secondary Radius Percentage")->IsEnabled(); }, std::chrono::seconds(60)));
    grid->ChangePropertyValue(grid->GetPropertyByLabel("X"), -3000L);  // "Start"'s
    ASSERT_EQ(ring.startX, -3000);
    EXPECT_TRUE(PumpUntil([&] { return grid->GetPropertyByLabel("Width")->GetValue().GetLong() == ring.endX + 3000; },
                          std::chrono::seconds(60)));
    PumpPending();
    EXPECT_EQ(grid->GetPropertyByLabel("Width"), width);
    EXPECT_EQ(grid->GetPropertyByLabel("Secondary Radius Percentage"), percentage);
    EXPECT_NE(grid->GetPropertyByLabel("Distance from origin")->GetValueAsString(), distance);
}

// Save as ILDA offers its formats in a list that shows all four without scrolling.
TEST_F(DrawFrameTest, TheIldaFormatListShowsEveryFormat)
{
    Command(cmd::NewDrawing);
    int shown = -1;
    unsigned count = 0;
    prompts.modalResult = wxID_CANCEL;
    prompts.onModal = [&](wxDialog& dialog) {
        wxListBox* list = ChoiceList(dynamic_cast<wxSingleChoiceDialog&>(dialog));
        ASSERT_NE(list, nullptr);
        dialog.Show();
        ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen() && list->GetCountPerPage() > 0; }, std::chrono::seconds(60)));
        SaveScreenshot(dialog, "drawing-ilda-formats");
        shown = list->GetCountPerPage();
        count = list->GetCount();
        dialog.Hide();
    };
    Command(cmd::SaveAsIlda);
    EXPECT_EQ(count, 4u);
    EXPECT_GE(shown, static_cast<int>(count)) << "whole rows in view";
}

TEST_F(DrawFrameTest, ColorsPanePicksTheCanvasColour)
{
    Command(cmd::NewDrawing);
    CColorsPane* colours = Drawing()->ColorsPane();
    colours->PaletteCombo()->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, CColorsPane::kPaletteComboId);
    choose.SetEventObject(colours->PaletteCombo());
    choose.SetInt(2);
    colours->PaletteCombo()->ProcessWindowEvent(choose);
    EXPECT_EQ(colours->Model().Palette().size(), 8u);
    colours->PressAt(30, colours->Model().GridTop() + 5);  // yellow
    EXPECT_EQ(Canvas().currentColour, 0xFFFFFF00u);
    colours->PressAt(5, 5);  // the band picks nothing
    EXPECT_EQ(Canvas().currentColour, 0xFFFFFF00u);
}

}  // namespace
