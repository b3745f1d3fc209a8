/*
 * Checks the way from an image to laser points: tracing pixel chains, cutting contours at the
 * image border, turning polylines into points, ordering them and drawing the spiral. Small
 * hand-made pixel sets test each step by itself, then a fixed scene goes through the whole tracers
 * by way of a fake image source. The last tests use the real camera and video file sources, with a
 * missing device and with paths that must not be played.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// Set only where the compiler reports the address sanitizer, because the leak scope in the camera
// test needs the sanitizer's header and runtime.
#define KORVANTEL_LSAN 1
#endif
#endif

#include "platform/Text.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "vision/Capture.h"

namespace {

using Chain = std::vector<cv::Point>;

class FakeSource : public IImageSource {
public:
    explicit FakeSource(cv::Mat image) : m_image(std::move(image)) {}
    // Returns a copy, because a cv::Mat shares its pixels when assigned: a tracer that drew into
    // the image would otherwise change what the next grab sees.
    cv::Mat Grab(const VisionRect&) override { return m_image.clone(); }

private:
    cv::Mat m_image;
};

// Takes the width first, while the cv::Mat constructor takes the rows first. Points outside the
// given size must not be passed, as at() does not check them in release builds.
cv::Mat Work(int cols, int rows, const Chain& set)
{
    cv::Mat work(rows, cols, CV_8UC1, cv::Scalar(0));
    for (const cv::Point& p : set) work.at<uint8_t>(p) = 255;
    return work;
}

// Both ends are included: x from 2 to 9 gives 8 points.
Chain HorizontalLine(int x0, int x1, int y)
{
    Chain line;
    for (int x = x0; x <= x1; ++x) line.push_back({x, y});
    return line;
}

TEST(ChainTracing, LinesFromAnEndOrTheMiddleRunLeftToRight)
{
    const Chain line = HorizontalLine(2, 9, 3);
    // The second seed lies inside the line, so the trace has to follow both directions and join
    // the halves into one chain that still starts at x = 2.
    for (const cv::Point seed : {cv::Point{2, 3}, cv::Point{5, 3}}) {
        cv::Mat work = Work(12, 6, line);
        Chain chain;
        CCapture::TraceChain(work, seed, chain);
        EXPECT_EQ(chain, line) << seed;
        // Every pixel but the seed is cleared.
        EXPECT_EQ(cv::countNonZero(work), 1);
    }
}

TEST(ChainTracing, StaircaseLeavesNoSideChains)
{
    // The points run (1,1), (2,1), (2,2), (3,2) and so on to (9,8). Steps such as (1,1) to (2,2)
    // also touch diagonally, so a trace could skip the pixel between them. With a minimum length
    // of 1, a single pixel left behind would show up as a second chain.
    Chain stairs;
    for (int i = 0; i < 8; ++i) {
        stairs.push_back({i + 1, i + 1});
        stairs.push_back({i + 2, i + 1});
    }
    cv::Mat work = Work(14, 14, stairs);
    const auto chains = CCapture::ScanChains(work, 1);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].front(), cv::Point(1, 1));
    EXPECT_EQ(chains[0].back(), cv::Point(9, 8));
}

TEST(ChainTracing, MinimumLengthKeepsExactlyThatMany)
{
    // The line has exactly 5 points, so a minimum of 5 keeps it and 6 drops it.
    for (const int32_t minimum : {5, 6}) {
        cv::Mat work = Work(10, 3, HorizontalLine(1, 5, 1));  // 5 points
        EXPECT_EQ(CCapture::ScanChains(work, minimum).size(), minimum == 5 ? 1u : 0u);
    }
}

TEST(ContourSplit, ClosedContourAndBorderRuns)
{
    // A closed contour inside the image loses its last two points.
    const Chain square = {{5, 5}, {6, 5}, {7, 5}, {7, 6}, {7, 7}, {6, 7}, {5, 7}, {5, 6}};
    const auto closed = CCapture::SplitAtBorder(square, 20, 20, 2);
    ASSERT_EQ(closed.size(), 1u);
    // Eight points go in and six come out, the last being (6,7).
    EXPECT_EQ(closed[0], Chain(square.begin(), square.end() - 2));

    // Runs between border contacts; the point before each contact stays out.
    const Chain along = {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {19, 5}};
    // In a 20 x 20 image the contacts are (0,5), (6,0) and (19,5), with x or y at 0 or 19. They
    // are left out themselves, and so are (5,5) and (6,5), the points just before the second and
    // third.
    const auto pieces = CCapture::SplitAtBorder(along, 20, 20, 2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (Chain{{1, 5}, {2, 5}, {3, 5}, {4, 5}}));
    EXPECT_EQ(pieces[1], (Chain{{6, 1}, {6, 2}, {6, 3}, {6, 4}}));

    // A contour that starts inside: its head joins the last piece when the ends touch.
    const Chain head = {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {0, 5}, {1, 5}, {2, 4}, {3, 3}, {4, 2}, {4, 1}};
    // The only contact is (0,5), which also removes (5,5) before it. The piece after it loses its
    // last two points, (4,2) and (4,1), and ends at (3,3). The contour's last point (4,1) touches
    // its first (5,2), so the head (5,2) to (5,4) is appended.
    const auto joined = CCapture::SplitAtBorder(head, 20, 20, 2);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0], (Chain{{1, 5}, {2, 4}, {3, 3}, {5, 2}, {5, 3}, {5, 4}}));
}

TEST(PolylinePoints, VertexColours)
{
    struct Case {
        cv::Vec3b bgr;
        uint32_t colour;
    };
    // Pixels are blue, green, red; the colour number holds red in its lowest byte. The brightest
    // channel is raised to 0xFE or 0xFF and the others by the same factor: blue 100 and green 50
    // give 50 x 255 / 100 = 127.5, cut to 0x7F. Black has nothing to raise and becomes white, so
    // that the line stays visible.
    const Case cases[] = {{{0, 0, 0}, 0x00FFFFFF}, {{0, 0, 128}, 0x000000FF}, {{0, 0, 200}, 0x000000FE}, {{100, 50, 0}, 0x00FE7F00}};
    for (const Case& c : cases) {
        cv::Mat image(20, 20, CV_8UC3, cv::Scalar(c.bgr[0], c.bgr[1], c.bgr[2]));
        const auto points = CCapture::PolylinesToPoints({HorizontalLine(2, 12, 10)}, 10, 10, 1.0, image);
        ASSERT_GE(points.size(), 3u);
        EXPECT_EQ(points[0].colour, 0u);  // the blanked move to the polyline
        EXPECT_EQ(points[1].colour, c.colour);
        EXPECT_EQ(points.back().colour, c.colour);
    }
}

TEST(PolylinePoints, DwellAtCornersAndYUp)
{
    cv::Mat image(100, 100, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    // A right angle at (60, 10): the corner is repeated 4 times.
    const Chain corner = {{10, 10}, {60, 10}, {60, 60}};
    const auto points = CCapture::PolylinesToPoints({corner}, 50, 50, 1.0, image);
    // The centre (50,50) becomes the origin and y turns upwards: pixel (60,10) gives x = 60 - 50 =
    // 10 and y = 50 - 10 = 40.
    const LaserPoint cornerPoint{10, 40, 0, 0x00FFFFFF};
    EXPECT_EQ(std::count(points.begin(), points.end(), cornerPoint), 4);
    EXPECT_EQ(points.back(), (LaserPoint{-40, 40, 0, 0x00FFFFFF}));  // ends at (10, 10), reversed towards the origin
}

// Lists only the corners, one more than the segments, swinging between x = 10 and x = 630. The
// long strokes make the conversion insert many points, which is how a few corners can fill the
// budget.
Chain Zigzag(int segments)
{
    Chain zigzag;
    for (int i = 0; i <= segments; ++i) zigzag.push_back({i % 2 ? 630 : 10, 10 + i * 10});
    return zigzag;
}

TEST(PolylinePoints, BudgetDropsTheListThatExceedsItAndAllAfter)
{
    cv::Mat image(480, 640, CV_8UC3, cv::Scalar(255, 255, 255));
    // Spreads the 640 pixels of width over the full 16-bit coordinate range.
    const double scale = 65535.0 / 640;
    const auto big = CCapture::PolylinesToPoints({Zigzag(30)}, 320, 240, scale, image);
    const auto small = CCapture::PolylinesToPoints({Zigzag(1)}, 320, 240, scale, image);
    const auto second = CCapture::PolylinesToPoints({Zigzag(20)}, 320, 240, scale, image);
    // Both conditions must hold for the checks below to mean anything: the 30-segment list fits by
    // itself, but not together with the 20-segment one.
    ASSERT_LT(big.size(), 3001u);
    ASSERT_GT(big.size() + second.size(), 3002u);

    // Only the 30-segment list comes back, although the 1-segment list is first in the input. The
    // 20-segment list overruns the budget, and the short one is dropped with it because it is
    // handled later.
    EXPECT_EQ(CCapture::PolylinesToPoints({Zigzag(1), Zigzag(30), Zigzag(20)}, 320, 240, scale, image), big);
    // Without the 20-segment list the short one is kept, so it was not its own size that removed
    // it above.
    EXPECT_EQ(CCapture::PolylinesToPoints({Zigzag(1), Zigzag(30)}, 320, 240, scale, image).size(), big.size() + small.size());
}

TEST(Ordering, NearestEndFirstWithABlankedPointBefore)
{
    const std::vector<LaserPoint> far = {{100, 0, 0, 1}, {200, 0, 0, 1}};
    const std::vector<LaserPoint> near = {{50, 0, 0, 2}, {10, 0, 0, 2}};
    // From the origin the nearest end is (10,0), the last point of the second list, so that list
    // comes first and is reversed. It finishes at (50,0), from where (100,0) is nearer than
    // (200,0), so the other list keeps its direction. Each list gets a copy of its first point
    // with colour 0 in front.
    const auto ordered = OrderPolylines({far, near});
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0], (std::vector<LaserPoint>{{10, 0, 0, 0}, {10, 0, 0, 2}, {50, 0, 0, 2}}));
    EXPECT_EQ(ordered[1], (std::vector<LaserPoint>{{100, 0, 0, 0}, {100, 0, 0, 1}, {200, 0, 0, 1}}));
    // Equal distances: the earlier list wins.
    const auto tie = OrderPolylines({{{0, 5, 0, 1}}, {{5, 0, 0, 2}}});
    // Both starts are at squared distance 25. Index 1 is read because index 0 is the blanked copy.
    EXPECT_EQ(tie[0][1].colour, 1u);
    // The squared distances are 9 + 16 = 25 and 1 + 1 = 2; the smaller one is returned.
    EXPECT_EQ(SquaredDistanceToNearerEnd({0, 0, 0, 0}, {3, 4, 0, 0}, {-1, 1, 0, 0}), 2.0);
}

TEST(Spiral, StopsAtTheBorderAndSamplesColours)
{
    cv::Mat image(480, 640, CV_8UC4, cv::Scalar(0x30, 0x20, 0x10, 0xFF));
    const auto spaced = CCapture::SpiralPoints(image, 12, 60);
    EXPECT_EQ(spaced.size(), 1280u);
    // Unlike the polylines, the spiral takes the pixel's colour unscaled: blue 0x30, green 0x20
    // and red 0x10. The fourth channel is not carried over.
    for (const LaserPoint& p : spaced) EXPECT_EQ(p.colour, 0x00302010u);
    // With the tighter spacing the point limit ends the spiral, not the border. A spacing of 0 is
    // handled as 1, since otherwise the spiral would never grow outwards.
    EXPECT_EQ(CCapture::SpiralPoints(image, 5, 60).size(), static_cast<size_t>(kSpiralMaxPoints));
    EXPECT_EQ(CCapture::SpiralPoints(image, 0, 60), CCapture::SpiralPoints(image, 1, 60));

    // Coordinates stay in range; black is blanked.
    cv::Mat black(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    // The huge size pushes the coordinates far beyond 16 bits, so they must end at the limits
    // instead of wrapping round.
    const auto big = CCapture::SpiralPoints(black, 20, 2000000000);
    ASSERT_FALSE(big.empty());
    for (const LaserPoint& p : big) {
        EXPECT_TRUE(p.x == 32767 || p.x == -32768 || p.x == 0);
        EXPECT_EQ(p.colour, 0u);
    }
}

// The rectangle covers x from 60 to 179 and the line starts at x = 200, so the two shapes do not
// touch and give separate contours.
cv::Mat Scene()
{
    cv::Mat image(240, 320, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(image, cv::Rect(60, 50, 120, 90), cv::Scalar(255, 255, 255), cv::FILLED);
    cv::line(image, {200, 30}, {300, 200}, cv::Scalar(0, 255, 0), 5);
    return image;
}

TEST(Tracers, SimpleSceneGivesBlankedPolylinesWithinBudget)
{
    CCapture capture;
    capture.SetSource(VisionSourceType::Camera, std::make_shared<FakeSource>(Scene()));
    const std::vector<std::vector<LaserPoint>> results = {
        capture.TraceEdges(5, 30, 2.5, 10, VisionSourceType::Camera, {}),
        capture.TraceContours(5, 128, 10, VisionSourceType::Camera, {}),
        capture.TraceCenterline(5, 11, 5.0, 10, VisionSourceType::Camera, true, {}),
    };
    for (const auto& points : results) {
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points[0].colour, 0u);
        const auto blanked = std::count_if(points.begin(), points.end(), [](const LaserPoint& p) { return p.colour == 0; });
        // Blanked moves are not charged to the budget, so their number is added to the limit.
        EXPECT_LE(points.size(), static_cast<size_t>(kVisionPointBudget + blanked));
    }
    // The rectangle and the line: two separate contours.
    const auto contours = results[1];
    // Each polyline begins with one blanked point, so counting colour 0 counts the polylines.
    EXPECT_EQ(std::count_if(contours.begin(), contours.end(), [](const LaserPoint& p) { return p.colour == 0; }), 2);
    EXPECT_FALSE(capture.CopyCurrentImage().empty());
}

TEST(Tracers, SettingsOpenCvRejectsAndEmptyImagesGiveNoError)
{
    CCapture capture;
    capture.SetSource(VisionSourceType::Camera, std::make_shared<FakeSource>(Scene()));
    // Only the absence of an exception is checked for these settings, not the points they give.
    EXPECT_NO_THROW(capture.TraceEdges(0, 30, -1.0, -3, VisionSourceType::Camera, {}));
    EXPECT_NO_THROW(capture.TraceEdges(4, 30, 1e300, 10, VisionSourceType::Camera, {}));
    EXPECT_NO_THROW(capture.TraceContours(2147483647, 128, -1, VisionSourceType::Camera, {}));
    EXPECT_NO_THROW(capture.TraceCenterline(6, 0, 5.0, 10, VisionSourceType::Camera, false, {}));
    EXPECT_NO_THROW(capture.TraceCenterline(7, 2147483647, 5.0, 10, VisionSourceType::Camera, false, {}));
    // No desktop source set: an empty image and no points.
    EXPECT_TRUE(capture.TraceEdges(5, 30, 2.5, 10, VisionSourceType::Desktop, {}).empty());
    EXPECT_TRUE(capture.Spiral(VisionSourceType::Desktop, 5, 60, {}).empty());

    // A camera that gives the blue substitute image: no edges, contours or skeleton.
    CCapture blue;
    // One colour all over, the same blue that the camera source gives when its device is missing,
    // so there is nothing to trace.
    blue.SetSource(VisionSourceType::Camera, std::make_shared<FakeSource>(cv::Mat(240, 320, CV_8UC3, cv::Scalar(255, 0, 0))));
    EXPECT_TRUE(blue.TraceEdges(5, 30, 2.5, 10, VisionSourceType::Camera, {}).empty());
    EXPECT_TRUE(blue.TraceContours(5, 128, 10, VisionSourceType::Camera, {}).empty());
    EXPECT_TRUE(blue.TraceCenterline(5, 11, 5.0, 10, VisionSourceType::Camera, false, {}).empty());
}

TEST(Clamps, KernelsOddAndAtLeastThree)
{
    // Values below 3 become 3 and even ones go up to the next odd number, as 4 to 5. The largest
    // int is already odd and is changed only by the upper limit of 255.
    const std::pair<int32_t, int32_t> cases[] = {{-7, 3}, {0, 3}, {3, 3}, {4, 5}, {15, 15}, {2147483647, 255}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ClampKernel(in), out) << in;
    EXPECT_EQ(ClampMinLength(-4), 0);
}

}  // namespace

TEST(CameraSource, AMissingCameraGivesTheBlueBlockAndNamesTheDevice)
{
    // No machine has 64 video devices: this index stands for a camera that is not there.
    std::unique_ptr<IImageSource> source;
    TempDir dir;
    {
#ifdef KORVANTEL_LSAN
        // Any back end includes libgphoto2's camera detection, which leaks a USB device list
        // per camera model it knows, inside a port module that is unloaded before the report.
        __lsan::ScopedDisabler libgphoto2Leaks;
#endif
        // What the vision libraries print of their own goes to standard error: caught in a file.
        std::fflush(stderr);
        // The redirection works on descriptor 2 itself, because the libraries may write there
        // without using this program's streams. The saved copy is needed to bring the real
        // standard error back.
        const int saved = ::dup(2);
        const int caught = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(caught, 2);
        source = MakeCameraSource(63);
        // Text still buffered has to reach the file before descriptor 2 is switched back.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(caught);
        ::close(saved);
    }
    std::ifstream file(dir / "stderr");
    const std::string printed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed.find("[ WARN"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("[ERROR"), std::string::npos) << printed;
    EXPECT_EQ(source->Problem(), L"No camera found: /dev/video63");
    const cv::Mat image = source->Grab({});
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.cols, 320);
    EXPECT_EQ(image.rows, 240);
    EXPECT_EQ(image.at<cv::Vec3b>(120, 160), cv::Vec3b(255, 0, 0));
    // Handing out the substitute image must not clear the problem text.
    EXPECT_EQ(source->Problem(), L"No camera found: /dev/video63");
}

TEST(VideoFileSource, OnlyARegularFilePlays)
{
    // A named pipe would block the decoder's open for ever and a device would be read without
    // end: neither reaches it, and the source gives no images as for a file that is not there.
    TempDir dir;
    const auto clip = dir / "clip.avi";
    {
        // cv::Size is width then height, while the cv::Mat below is rows then columns: both mean
        // 64 x 32. The block closes the writer, so the clip is complete before it is read.
        cv::VideoWriter writer(clip.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, cv::Size(64, 32));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 5; ++i) writer.write(cv::Mat(32, 64, CV_8UC3, cv::Scalar(0, 0, 255)));
    }
    const auto pipe = MakeNamedPipe(dir / "pipe.mp4");
    // The link has a video's name but leads to a device, so a check of the name or of the link
    // alone would let it through.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.mp4");
    std::filesystem::create_directory(dir / "folder.mp4");
    const struct {
        std::filesystem::path path;
        bool plays;
    } cases[] = {
        {clip, true},
        {pipe, false},
        {dir / "zero.mp4", false},
        {"/dev/zero", false},
        {dir / "folder.mp4", false},
        {dir / "missing.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const cv::Mat image = CallBesidePipe(pipe, [&] { return MakeVideoFileSource(PathToWide(c.path))->Grab({}); });
        EXPECT_EQ(image.empty(), !c.plays);
    }
}
