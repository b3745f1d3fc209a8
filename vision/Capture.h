// Turns the newest image of a source into the points of one laser frame: Canny edges or an
// adaptive-threshold skeleton followed pixel by pixel, threshold contours cut at the image
// border, or a colour-sampling spiral. Image pixels are (x right, y down); laser points are
// int16 with y up, 0x00BBGGRR colours, 0 = blanked. The tracers run on the vision worker only;
// the UI thread copies the image CurrentImage shows under the capture mutex.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "core/LaserFrame.h"
#include "vision/ImageSource.h"
#include "vision/VisionFile.h"

struct TracedPolyline {
    std::vector<cv::Point> vertices;  // after simplification
    int32_t originalCount = 0;        // pixel points before simplification
};

// The most points the polylines of one pass may give (plus one blanked point per polyline).
constexpr int kVisionPointBudget = 3000;
// The most points of one spiral.
constexpr int kSpiralMaxPoints = 1500;

class CCapture {
public:
    CCapture() = default;
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    // The source grabbed for a source code (Image shares Desktop's unless set). Not while a
    // tracer runs.
    void SetSource(VisionSourceType type, std::shared_ptr<IImageSource> source);

    // Fills the colour image and, when kernel is not 0, the grey blurred one.
    void Grab(int32_t kernel, VisionSourceType source, const VisionRect& region);

    std::vector<LaserPoint> TraceEdges(int32_t kernel, int32_t low, double factor, int32_t minLength, VisionSourceType source,
                                       const VisionRect& region);
    std::vector<LaserPoint> TraceContours(int32_t kernel, int32_t low, int32_t minLength, VisionSourceType source, const VisionRect& region);
    std::vector<LaserPoint> TraceCenterline(int32_t kernel, int32_t blockSize, double c, int32_t minLength, VisionSourceType source,
                                            bool invert, const VisionRect& region);
    std::vector<LaserPoint> Spiral(VisionSourceType source, int32_t spacing, int32_t size, const VisionRect& region);

    // A copy of the newest colour image (empty before the first grab). Any thread.
    cv::Mat CopyCurrentImage() const;

    // Follows the chain of set pixels through seed, clearing the pixels it steps on; the chain
    // runs from one end through the seed to the other.
    static void TraceChain(cv::Mat& work, cv::Point seed, std::vector<cv::Point>& chain);
    static bool StepChain(cv::Mat& work, cv::Point& current, int& direction, std::vector<cv::Point>& chain);
    // Every chain of the work image with at least minLength points, scanned row by row.
    static std::vector<std::vector<cv::Point>> ScanChains(cv::Mat& work, int32_t minLength);
    // The pieces of a contour between its contacts with the border of a cols x rows image.
    static std::vector<std::vector<cv::Point>> SplitAtBorder(const std::vector<cv::Point>& contour, int cols, int rows, int32_t minLength);
    // Simplifies, dwells, interpolates, applies the point budget and orders; colour is the
    // image the pixels were traced from (3 or 4 channels, blue first).
    static std::vector<LaserPoint> PolylinesToPoints(const std::vector<std::vector<cv::Point>>& polylines, int32_t centreX, int32_t centreY,
                                                     double scale, const cv::Mat& colour);
    static std::vector<LaserPoint> SpiralPoints(const cv::Mat& colour, int32_t spacing, int32_t size);

private:
    std::vector<LaserPoint> ChainsToPoints(int32_t minLength);

    mutable std::mutex m_mutex;  // guards m_colourImage
    std::array<std::shared_ptr<IImageSource>, 4> m_sources;
    cv::Mat m_colourImage;
    cv::Mat m_greyImage;  // worker only
    cv::Mat m_workImage;  // worker only
};

std::vector<std::vector<LaserPoint>> OrderPolylines(std::vector<std::vector<LaserPoint>> lists);
double SquaredDistanceToNearerEnd(const LaserPoint& p, const LaserPoint& first, const LaserPoint& last);

// Settings a document may hold that OpenCV rejects: kernels and block sizes become odd and at
// least 3 (and at most 255, so a hostile document cannot stall the worker), lengths >= 0.
int32_t ClampKernel(int32_t kernel);
int32_t ClampMinLength(int32_t minLength);
