#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/MainFrame.h"
#include "core/IldaFile.h"
#include "model/DocumentFactory.h"
#include "model/KorvantelFile.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "ui/Viewer.h"
#include "ui/rules/ShellConfiguration.h"
#include "vision/VisionModule.h"
#include "vision/ui/VisionFrame.h"

namespace {

// A camera that sees a white rectangle on black, in a 320 x 240 image divided by divisor.
class FakeSource : public IImageSource {
public:
    explicit FakeSource(int divisor) : m_divisor(divisor) {}
    cv::Mat Grab(const VisionRect&) override
    {
        const int d = m_divisor;
        cv::Mat image(240 / d, 320 / d, CV_8UC3, cv::Scalar(0, 0, 0));
        cv::rectangle(image, cv::Rect(60 / d, 50 / d, 120 / d, 90 / d), cv::Scalar(255, 255, 255), cv::FILLED);
        return image;
    }
    std::wstring Problem() const override { return missing ? NoCameraText(0) : std::wstring(); }

    std::atomic<bool> missing{false};  // answers as a camera that is not there

private:
    const int m_divisor;
};

class VisionFrameTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterVisionDocumentKinds(kinds);
        MainFrameOptions options;
        options.visionSources = [this] {
            VisionSources sources;
            sources.camera = camera;
            sources.video = [this](const std::wstring& path) -> std::shared_ptr<IImageSource> {
                videoFiles.push_back(path);
                return path.empty() ? nullptr : MakeVideoFileSource(path);
            };
            return sources;
        };
        OpenMainWindow(std::move(options));
    }
    CVisionFrame* Vision() { return dynamic_cast<CVisionFrame*>(frame->CurrentFrame()); }
    void ChooseSource(CVisionFrame* vision, int item)
    {
        wxChoice* source = vision->Configuration()->SourceCombo();
        source->SetSelection(item);
        wxCommandEvent choose(wxEVT_CHOICE, source->GetId());
        choose.SetEventObject(source);
        choose.SetInt(item);
        source->ProcessWindowEvent(choose);
    }

    std::vector<std::wstring> videoFiles;
    std::shared_ptr<FakeSource> camera = std::make_shared<FakeSource>(1);  // read when a vision frame opens

    TempDir dir;
};

TEST_F(VisionFrameTest, RecordsStopsSavesAndReadsBack)
{
    Command(cmd::NewVision);
    CVisionFrame* vision = Vision();
    ASSERT_NE(vision, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Untitled - Korvantel Vision");
    ASSERT_TRUE(PumpUntil([&] { return vision->ViewerPane()->Viewer() && vision->VideoPane()->DrawnRect().width > 0; }));

    EXPECT_TRUE(Enabled(cmd::RecordingStart));
    EXPECT_FALSE(Enabled(cmd::RecordingStop));
    Command(cmd::RecordingStart);
    EXPECT_TRUE(Enabled(cmd::RecordingStop));
    for (int i = 0; i < 4; ++i) vision->Tick();
    const size_t recorded = vision->Recorder().Frames().size();
    EXPECT_GE(recorded, 4u);

    // The format dialog keeps its preselected format 5; the file goes where the chooser says.
    prompts.fileToSave = dir.Wide("rec.ild");
    Command(cmd::RecordingStop);
    EXPECT_FALSE(Enabled(cmd::RecordingStop));
    const IldaFile ilda = ReadIldaFile(dir.Wide("rec.ild"));
    EXPECT_EQ(ilda.frames.size(), vision->Recorder().Frames().size());
    EXPECT_FALSE(ilda.frames.back().points.empty());
    EXPECT_TRUE(prompts.messages.empty());

    // A cancelled save keeps the frames until the next Start.
    Command(cmd::RecordingStart);
    vision->Tick();
    prompts.fileToSave.reset();
    Command(cmd::RecordingStop);
    EXPECT_EQ(vision->Recorder().Frames().size(), 1u);

    // The document: Centerline chosen in the combo, saved, opened again.
    wxChoice* type = vision->Configuration()->TypeCombo();
    type->SetSelection(1);
    wxCommandEvent choose(wxEVT_CHOICE, type->GetId());
    choose.SetEventObject(type);
    choose.SetInt(1);
    type->ProcessWindowEvent(choose);
    EXPECT_TRUE(vision->Configuration()->InvertCheck()->IsShown());
    EXPECT_EQ(vision->Live().lowThreshold, 11);
    prompts.fileToSave = dir.Wide("doc.kvlv");
    Command(cmd::FileSave);  // no file yet: Save As
    EXPECT_FALSE(vision->Document().modified);

    prompts.filesToOpen = {dir.Wide("doc.kvlv")};
    Command(cmd::FileOpen);
    CVisionFrame* reopened = Vision();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Document().workType, VisionWorkType::Centerline);
    EXPECT_EQ(reopened->Configuration()->TypeCombo()->GetSelection(), 1);
    EXPECT_EQ(frame->GetTitle(), "doc.kvlv - Korvantel Vision");
}

TEST_F(VisionFrameTest, VideoSourcePlaysTheChosenMediaFileAndKeepsItInTheDocument)
{
    // A short clip twice as wide as high (the fake camera is 4:3), so the video pane shows
    // which source it draws.
    const std::string clip = (dir / "clip.avi").string();
    {
        cv::VideoWriter writer(clip, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, cv::Size(200, 100));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 25; ++i) {
            cv::Mat image(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
            cv::rectangle(image, cv::Rect(40, 30, 60, 50), cv::Scalar(255, 255, 255), cv::FILLED);
            writer.write(image);
        }
    }
    Command(cmd::NewVision);
    CVisionFrame* vision = Vision();
    ASSERT_NE(vision, nullptr);
    wxChoice* source = vision->Configuration()->SourceCombo();
    ASSERT_EQ(source->GetCount(), 3u);
    EXPECT_EQ(source->GetString(2), "Video");

    // Cancelling the chooser with no file to play goes back to the camera.
    prompts.filesToOpen.clear();
    ChooseSource(vision, 2);
    EXPECT_EQ(source->GetSelection(), 0);
    EXPECT_EQ(vision->Document().sourceType, VisionSourceType::Camera);
    EXPECT_EQ(vision->Live().sourceType, 0);

    prompts.filesToOpen = {dir.Wide("clip.avi")};
    ChooseSource(vision, 2);
    EXPECT_EQ(vision->Document().sourceType, VisionSourceType::Video);
    EXPECT_EQ(vision->Document().mediaFile, dir.Wide("clip.avi"));
    EXPECT_EQ(vision->Live().sourceType, 1);
    EXPECT_EQ(videoFiles.back(), dir.Wide("clip.avi"));
    ASSERT_TRUE(PumpUntil([&] {
        vision->Tick();
        const wxRect drawn = vision->VideoPane()->DrawnRect();
        return drawn.height > 10 && std::abs(drawn.width - 2 * drawn.height) <= 2;
    }));

    // Saved and opened again: the Video item and its file come back.
    prompts.fileToSave = dir.Wide("video.kvlv");
    Command(cmd::FileSave);
    prompts.filesToOpen = {dir.Wide("video.kvlv")};
    Command(cmd::FileOpen);
    CVisionFrame* reopened = Vision();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Document().mediaFile, dir.Wide("clip.avi"));
    EXPECT_EQ(reopened->Configuration()->SourceCombo()->GetSelection(), 2);
    EXPECT_EQ(videoFiles.back(), dir.Wide("clip.avi"));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(VisionFrameTest, AVideoFileThatIsAPipeOrADeviceIsNeverOpened)
{
    // Opening either would hold the window for ever (the pipe has no writer) or read without end:
    // the document opens, or the file is chosen, and there is nothing to play, as for a file
    // that is not there.
    prompts.threeWayAnswer = QuestionAnswer::No;  // the chosen file changes the document: not saved
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "named pipe" : "/dev/zero");
        const std::filesystem::path named = dir / (pipe ? "pipe.mp4" : "zero.mp4");
        if (pipe) MakeNamedPipe(named);
        else std::filesystem::create_symlink("/dev/zero", named);
        const std::string document = pipe ? "pipe.kvlv" : "zero.kvlv";
        {
            CVisionFile vision;
            vision.sourceType = VisionSourceType::Video;
            vision.mediaFile = PathToWide(named);
            SaveDocument(vision, dir.Wide(document));
        }
        prompts.filesToOpen = {dir.Wide(document)};
        {
            PipeGuard guard(named);
            Command(cmd::FileOpen);
        }
        CVisionFrame* opened = Vision();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->Document().mediaFile, PathToWide(named));
        EXPECT_EQ(opened->Configuration()->SourceCombo()->GetSelection(), 2);
        EXPECT_EQ(videoFiles.back(), PathToWide(named));

        // Chosen for the Video source of a new document: the opened frame is gone (a new one may
        // well be made at its address) and the new one has no file yet.
        const wxWeakRef<CVisionFrame> old(opened);
        Command(cmd::NewVision);
        EXPECT_FALSE(old);
        CVisionFrame* fresh = Vision();
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(fresh->Document().mediaFile.empty());
        prompts.filesToOpen = {PathToWide(named)};
        {
            PipeGuard guard(named);
            ChooseSource(fresh, 2);
        }
        EXPECT_EQ(fresh->Document().mediaFile, PathToWide(named));
        EXPECT_EQ(videoFiles.back(), PathToWide(named));
        fresh->Tick();
        EXPECT_TRUE(prompts.messages.empty());
    }
}

TEST_F(VisionFrameTest, RecordingStopsItselfAtTheLimitAndOffersTheSave)
{
    // Eighteen thousand ticks: a small camera image in a small window keeps each one cheap (a
    // large image costs a map and an unmap of memory under the sanitizers, slow on a busy
    // machine).
    camera = std::make_shared<FakeSource>(4);
    frame->SetSize(480, 360);
    PumpPending();
    Command(cmd::NewVision);
    CVisionFrame* vision = Vision();
    ASSERT_NE(vision, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !vision->Live().sourceType && vision->VideoPane()->DrawnRect().width > 0; }));
    Command(cmd::RecordingStart);
    prompts.fileToSave = dir.Wide("full.ild");
    for (int i = 0; i < 18000; ++i) vision->Tick();
    EXPECT_FALSE(vision->Recorder().Recording());
    EXPECT_FALSE(Enabled(cmd::RecordingStop));
    vision->Tick();  // frame 18001 is never recorded
    EXPECT_EQ(vision->Recorder().Frames().size(), 18000u);

    // The save runs after the tick that filled the recording, as a Stop by the user would.
    ASSERT_TRUE(PumpUntil([&] { return !prompts.modalTitles.empty(); }));
    EXPECT_EQ(ReadIldaFile(dir.Wide("full.ild")).frames.size(), 18000u);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(VisionFrameTest, TheStatusBarSaysWhileTheCameraIsMissing)
{
    constexpr auto kLimit = std::chrono::seconds(60);
    const auto status = [&] { return frame->GetStatusBar()->GetStatusText(0).ToStdWstring(); };
    camera->missing = true;
    Command(cmd::NewVision);
    CVisionFrame* vision = Vision();
    ASSERT_NE(vision, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return status() == L"No camera found: /dev/video0"; }, kLimit)) << status();

    // Only the camera's own source complains; back on the camera it does again.
    ChooseSource(vision, 1);
    EXPECT_TRUE(PumpUntil([&] { return status().empty(); }, kLimit)) << status();
    ChooseSource(vision, 0);
    EXPECT_TRUE(PumpUntil([&] { return status() == L"No camera found: /dev/video0"; }, kLimit)) << status();

    // A camera plugged in clears it.
    camera->missing = false;
    EXPECT_TRUE(PumpUntil([&] { return status().empty(); }, kLimit)) << status();

    // The next frame does not inherit the complaint.
    camera->missing = true;
    EXPECT_TRUE(PumpUntil([&] { return !status().empty(); }, kLimit));
    frame->RestoreBrowserFrame();
    EXPECT_EQ(status(), L"");
}

TEST_F(VisionFrameTest, DesktopGrabSeesAWindowOfKnownColour)
{
    auto* window = new wxFrame(nullptr, wxID_ANY, "colour", wxPoint(100, 120), wxSize(200, 160), wxBORDER_NONE | wxSTAY_ON_TOP);
    window->SetBackgroundColour(wxColour(200, 40, 10));
    window->Show();
    window->Raise();
    auto source = MakeDesktopSource();
    cv::Mat image;
    const wxRect shown = window->GetScreenRect();
    PumpUntil([&] {
        window->Refresh();
        window->Update();
        image = source->Grab({shown.x, shown.y, shown.x + shown.width, shown.y + shown.height});
        if (image.empty()) return false;
        const cv::Vec4b centre = image.at<cv::Vec4b>(image.rows / 2, image.cols / 2);
        return centre[0] == 10 && centre[1] == 40 && centre[2] == 200;
    });
    window->Destroy();
    ASSERT_EQ(image.type(), CV_8UC4);
    EXPECT_EQ(image.cols, shown.width / 2);
    EXPECT_EQ(image.rows, shown.height / 2);
    const cv::Vec4b centre = image.at<cv::Vec4b>(image.rows / 2, image.cols / 2);
    EXPECT_EQ(centre[0], 10);
    EXPECT_EQ(centre[1], 40);
    EXPECT_EQ(centre[2], 200);

    // Regions outside the screen or of absurd size give empty images, never an X error.
    EXPECT_TRUE(source->Grab({-500, -500, -10, -10}).empty());
    EXPECT_TRUE(source->Grab({5000000, 0, 2147483647, 100}).empty());
    EXPECT_TRUE(source->Grab({10, 10, 10, 300}).empty());
    EXPECT_FALSE(source->Grab({-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}).empty());
}

}  // namespace

namespace {

class MissingVisionModuleTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterVisionDocumentKinds(kinds);
        MainFrameOptions options;
        options.loadVisionModule = [] { throw VisionModuleError("The vision module /opt/k/libKorvantelVision.so was not found."); };
        OpenMainWindow(std::move(options));
    }

    TempDir dir;
};

TEST_F(MissingVisionModuleTest, TheUserIsToldAndTheCurrentFrameStays)
{
    const std::wstring text = L"The vision module /opt/k/libKorvantelVision.so was not found.";
    CKorvantelFrame* browser = frame->CurrentFrame();
    ASSERT_NE(browser, nullptr);
    Command(cmd::NewVision);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, text);
    EXPECT_EQ(frame->CurrentFrame(), browser);

    // A vision document is not opened either, and stays in the recent files: nothing is wrong
    // with it.
    CVisionFile document;
    SaveDocument(document, dir.Wide("v.kvlv"));
    frame->FileHistory().AddFileToHistory(wxString(dir.Wide("v.kvlv")));
    frame->OpenRecentFile(cmd::WxId(cmd::RecentFileFirst));
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, text);
    EXPECT_EQ(frame->CurrentFrame(), browser);
    EXPECT_EQ(frame->FileHistory().GetCount(), 1u);
}

}  // namespace
