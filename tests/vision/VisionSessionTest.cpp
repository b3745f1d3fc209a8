/*
 * Exercises the vision session's parts without a window or a camera. The controls turn slider and
 * combo positions into document fields and live settings, and the worker reads those live settings
 * while it traces images from a capture. A fake source supplies the capture with one fixed
 * picture, so results don't depend on hardware. The recorder and the image fitting are tested on
 * their own with small literal values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "core/IldaFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"
#include "vision/VisionSession.h"

namespace {

class FakeSource : public IImageSource {
public:
    explicit FakeSource(cv::Mat image) : m_image(std::move(image)) {}
    // A clone shares no pixels with m_image, so drawing on a grabbed image cannot change the next
    // one.
    cv::Mat Grab(const VisionRect&) override { return m_image.clone(); }

private:
    cv::Mat m_image;
};

TEST(VisionControls, SlidersWriteTheDocumentAndTheLiveSettings)
{
    CVisionFile document;
    VisionLiveSettings live;
    CVisionControls controls(document, live);
    // The slider gives a position, not the value itself: position 3 stands for kernel 7.
    controls.KernelSlider(3);
    EXPECT_EQ(document.edgeKern, 7);
    EXPECT_EQ(live.kernel, 7);
    // For edges this slider counts tenths, so 25 becomes 2.5.
    controls.HighSlider(25);
    EXPECT_EQ(document.thresholdFactor, 2.5);
    EXPECT_EQ(live.factor, 2.5);
    EXPECT_TRUE(document.modified);

    document.centerlineThresholdKern = 15;
    document.centerlineC = 7;
    document.centerlineMinLineLength = 3;
    document.centerlineInvert = true;
    // Choosing a work type reloads the live settings from that type's own document fields: here
    // the low threshold comes from centerlineThresholdKern and the factor from centerlineC. Combo
    // item 1 appears as 4 in the live settings, so the item index must not be stored as the type.
    controls.WorkTypeItemChosen(1);
    EXPECT_EQ(document.workType, VisionWorkType::Centerline);
    EXPECT_EQ(live.workType, 4);
    EXPECT_EQ(live.lowThreshold, 15);
    EXPECT_EQ(live.factor, 7.0);
    EXPECT_EQ(live.minLength, 3);
    EXPECT_TRUE(live.invert);

    controls.LowSlider(4);
    EXPECT_EQ(document.centerlineThresholdKern, 11);
    EXPECT_EQ(live.lowThreshold, 11);
    // The same slider now writes centerlineC in whole units, 9 giving 9.0, and the edge factor
    // must stay at 2.5.
    controls.HighSlider(9);
    EXPECT_EQ(document.centerlineC, 9.0);
    EXPECT_EQ(document.thresholdFactor, 2.5);

    // The spiral keeps the tracer settings; a rectangle is kept only for the Desktop source.
    controls.WorkTypeItemChosen(3);
    EXPECT_EQ(live.lowThreshold, 11);
    // The source is not yet Desktop, so this rectangle must be dropped; the same call after item 1
    // is chosen is kept.
    controls.RegionChosen({1, 2, 3, 4});
    EXPECT_TRUE(document.desktopRegion.Empty());
    controls.SourceItemChosen(1);
    controls.RegionChosen({1, 2, 30, 40});
    EXPECT_EQ(document.desktopRegion, (VisionRect{1, 2, 30, 40}));
    EXPECT_EQ(live.sourceType, 3);

    // The Video item plays the document's media file; choosing a file marks the document.
    document.modified = false;
    controls.SourceItemChosen(2);
    EXPECT_EQ(document.sourceType, VisionSourceType::Video);
    EXPECT_EQ(live.sourceType, 1);
    controls.MediaFileChosen(L"/clips/show.avi");
    EXPECT_EQ(document.mediaFile, L"/clips/show.avi");
    EXPECT_TRUE(document.modified);
}

TEST(VisionControls, LayoutPerWorkType)
{
    CVisionFile document;
    document.centerlineInvert = true;
    // Layout runs the opposite way to the sliders, from document values to positions: a high
    // position of 25 shows a factor of 2.5. The invert box stays hidden for edges although
    // centerlineInvert is set.
    const VisionControlLayout edges = LayoutForWorkType(document, VisionWorkType::Edges);
    EXPECT_EQ(edges.kernel, 3);
    EXPECT_EQ(edges.low, 60);
    EXPECT_EQ(edges.lowMax, 255);
    EXPECT_EQ(edges.high, 25);
    EXPECT_TRUE(edges.highVisible);
    EXPECT_FALSE(edges.invertVisible);
    const VisionControlLayout centre = LayoutForWorkType(document, VisionWorkType::Centerline);
    EXPECT_EQ(centre.low, 4);
    EXPECT_EQ(centre.lowMax, 20);
    EXPECT_EQ(centre.high, 5);
    EXPECT_EQ(centre.highMax, 20);
    EXPECT_TRUE(centre.invertVisible && centre.invertChecked);
    const VisionControlLayout contours = LayoutForWorkType(document, VisionWorkType::Contours);
    EXPECT_EQ(contours.lengthMin, 1);
    EXPECT_FALSE(contours.highVisible);
    EXPECT_TRUE(LayoutForWorkType(document, VisionWorkType::Spiral).spiral);
    // A type without a combo entry gives -1, which must not be taken for an item index.
    EXPECT_EQ(WorkTypeComboItem(VisionWorkType::Raster), -1);
    EXPECT_EQ(SourceComboItem(VisionSourceType::Video), 2);
    EXPECT_EQ(SourceComboItem(VisionSourceType::Image), -1);
}

TEST(VisionRecorder, StopsAtTheLimitAndStartClears)
{
    CVisionRecorder recorder;
    // Before Start a frame is dropped, and false here doesn't mean that it was stored.
    EXPECT_FALSE(recorder.Append({{1, 2, 0, 3}}));
    EXPECT_TRUE(recorder.Frames().empty());
    recorder.Start();
    // Counting from 1 adds one frame fewer than the limit, 17999 of 18000. The next Append fills
    // the last place, returns true and ends the recording by itself.
    for (size_t i = 1; i < CVisionRecorder::kMaxFrames; ++i) ASSERT_FALSE(recorder.Append({}));
    EXPECT_TRUE(recorder.Append({}));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(recorder.Append({}));  // frame 18001 is never recorded
    EXPECT_EQ(recorder.Frames().size(), CVisionRecorder::kMaxFrames);
    recorder.Start();
    EXPECT_TRUE(recorder.Frames().empty());
}

TEST(VisionRecorder, SavesAnIldaFileOfEveryFrame)
{
    TempDir dir;
    // The empty middle frame must survive the round trip, so three frames are expected back and
    // the last keeps index 2.
    const std::vector<std::vector<LaserPoint>> frames = {{{100, -200, 0, 0x00FF0000}, {300, 400, 0, 0}}, {}, {{-5, 5, 0, 0x0000FF00}}};
    SaveRecordingAsIlda(frames, dir.Wide("rec.ild"), 5);
    const IldaFile back = ReadIldaFile(dir.Wide("rec.ild"));
    ASSERT_EQ(back.frames.size(), 3u);
    // The reader leads a frame that starts lit with a blanked copy of its first point.
    ASSERT_EQ(back.frames[0].points.size(), 3u);
    EXPECT_EQ(back.frames[0].points[1].x, 100);
    EXPECT_EQ(back.frames[0].points[2].y, 400);
    EXPECT_EQ(back.frames[2].points.back().y, 5);
    EXPECT_ANY_THROW(SaveRecordingAsIlda(frames, dir.Wide("missing/rec.ild"), 5));
    // An unsupported last argument must be refused before the file is created, so that no stub is
    // left behind.
    EXPECT_ANY_THROW(SaveRecordingAsIlda(frames, dir.Wide("bad.ild"), 2));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.ild"));
}

TEST(VisionWorker, TracesUntilStoppedAndSurvivesBadSettings)
{
    cv::Mat scene(120, 160, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(scene, cv::Rect(30, 30, 60, 40), cv::Scalar(255, 255, 255), cv::FILLED);
    CCapture capture;
    capture.SetSource(VisionSourceType::Camera, std::make_shared<FakeSource>(scene));
    VisionLiveSettings live;
    CVisionWorker worker(capture, live);
    EXPECT_FALSE(worker.TraceOnce().empty());
    // The settings change after the worker was built, so it has to read them afresh for each
    // trace.
    live.workType = static_cast<int32_t>(VisionWorkType::Raster);
    EXPECT_EQ(worker.TraceOnce().size(), CCapture::SpiralPoints(scene, 5, 60).size());  // Raster traces as Spiral

    live.workType = 0;
    // A negative kernel and a NaN factor must not end the thread; reaching three passes shows that
    // it carries on. They are set before Start, while no worker thread is reading them.
    live.kernel = -4;
    live.factor = std::nan("");
    worker.Start();
    // The deadline turns a stalled worker into a failed expectation instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (worker.Passes() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    worker.Stop();
    EXPECT_GE(worker.Passes(), 3u);
}

TEST(VisionPane, FitsImagesKeepingTheirAspect)
{
    // The tighter side sets the scale: 400/640 is 0.625, so the height is 480 x 0.625 = 300 and
    // the spare 100 rows are split into 50 above and below.
    EXPECT_EQ(FitImage(400, 400, 640, 480), (FitRect{0, 50, 400, 300}));
    EXPECT_EQ(FitImage(800, 300, 640, 480), (FitRect{200, 0, 400, 300}));
    // A box without width gives an empty rectangle.
    EXPECT_EQ(FitImage(0, 300, 640, 480), FitRect{});
}

}  // namespace
