/*
 * Turns images into laser points. Grab stores the colour image and, for the tracers, a blurred
 * grey one. TraceEdges and TraceCenterline derive a binary image that ScanChains consumes pixel by
 * pixel, while TraceContours takes OpenCV contours and cuts them at the image border. Both routes
 * meet in PolylinesToPoints, which simplifies, scales, colours and orders the lines. Spiral skips
 * the tracing and samples the colour image along a spiral. m_mutex guards the colour image against
 * CopyCurrentImage; the grey and work images are used without a lock, so the tracing calls must
 * not overlap.
 */
#include "vision/Capture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "drawing/OutputGeometry.h"
#include "vision/VisionModule.h"

namespace {

// Direction d: 0 up, 1 up right, 2 right, ... 7 up left (x right, y down).
constexpr int kOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
// The neighbours tried from a current direction: straight on first, then 45, 90 and 135
// degrees off, the way back last.
constexpr int kPriority[8][8] = {{0, 1, 7, 2, 6, 3, 5, 4}, {1, 0, 2, 7, 3, 6, 4, 5}, {2, 1, 3, 0, 4, 7, 5, 6},
                                 {3, 2, 4, 1, 5, 0, 6, 7}, {4, 3, 5, 2, 6, 1, 7, 0}, {5, 4, 6, 3, 7, 0, 2, 1},
                                 {6, 7, 5, 0, 4, 1, 3, 2}, {7, 0, 6, 1, 5, 2, 4, 3}};
// The two pixels that touch both the old and the new pixel of a step, as directions from the
// new one: clearing them keeps a staircase from leaving side chains behind.
constexpr int kSidePixels[8][2] = {{5, 3}, {4, 6}, {7, 5}, {0, 6}, {7, 1}, {0, 2}, {1, 3}, {4, 2}};

// Half a turn is four of the eight directions, so 1 (up right) gives 5 (down left).
constexpr int Opposite(int d) { return (d + 4) % 8; }

bool Inside(const cv::Mat& image, cv::Point p) { return p.x >= 0 && p.y >= 0 && p.x < image.cols && p.y < image.rows; }

// Converting an out-of-range double to an integer is undefined in C++, so the limits are applied
// before the cast.
int16_t ClampToInt16(double value)
{
    if (!(value > -32768.0)) return -32768;  // NaN too
    if (value > 32767.0) return 32767;
    return static_cast<int16_t>(value);  // truncates toward zero
}

// The pixel's colour as 0x00BBGGRR; images are blue first with 3 or 4 channels.
void PixelBgr(const cv::Mat& image, int x, int y, uint32_t& blue, uint32_t& green, uint32_t& red)
{
    blue = green = red = 0;
    if (x < 0 || y < 0 || x >= image.cols || y >= image.rows || image.depth() != CV_8U || image.channels() < 3) return;
    const uint8_t* pixel = image.ptr<uint8_t>(y) + static_cast<size_t>(x) * image.elemSize();
    blue = pixel[0];
    green = pixel[1];
    red = pixel[2];
}

// Scales the colour until its strongest channel is 255, keeping the hue but not the brightness:
// blue 51, green 102, red 0 gives k = 2.5 and 0x007FFF00. Black, or a pixel that cannot be read,
// becomes white, which also avoids dividing by zero.
uint32_t VertexColour(const cv::Mat& image, cv::Point v)
{
    uint32_t b, g, r;
    PixelBgr(image, v.x, v.y, b, g, r);
    if (b + g + r == 0) return 0x00FFFFFF;
    const double k = 255.0 / std::max({b, g, r});
    return (static_cast<uint32_t>(b * k) << 16) | (static_cast<uint32_t>(g * k) << 8) | static_cast<uint32_t>(r * k);
}

}  // namespace

// OpenCV's blur and adaptive threshold need an odd size. 0 becomes 3, 4 becomes 5 and 300 becomes
// 255; since 255 is odd, rounding up cannot leave the range.
int32_t ClampKernel(int32_t kernel)
{
    kernel = std::clamp(kernel, 3, 255);
    return kernel % 2 == 0 ? kernel + 1 : kernel;
}

int32_t ClampMinLength(int32_t minLength) { return std::max(minLength, 0); }

// Neither this nor Grab locks m_sources, so sources must not be exchanged while a grab runs. An
// index outside the table is ignored.
void CCapture::SetSource(VisionSourceType type, std::shared_ptr<IImageSource> source)
{
    const auto index = static_cast<size_t>(type);
    if (index < m_sources.size()) m_sources[index] = std::move(source);
}

// A kernel of 0 asks for the colour image alone. An empty m_greyImage afterwards tells the tracers
// that there is nothing to trace. Other kernels must already be odd, which the callers ensure with
// ClampKernel.
void CCapture::Grab(int32_t kernel, VisionSourceType source, const VisionRect& region)
{
    const auto index = static_cast<size_t>(source);
    std::shared_ptr<IImageSource> from = index < m_sources.size() ? m_sources[index] : nullptr;
    // The Image source falls back to the desktop when none was set for it.
    if (!from && source == VisionSourceType::Image) from = m_sources[static_cast<size_t>(VisionSourceType::Desktop)];
    // Grabbed before the lock is taken, so a slow source does not hold up CopyCurrentImage.
    cv::Mat image = from ? from->Grab(region) : cv::Mat();
    {
        std::lock_guard lock(m_mutex);
        m_colourImage = image;
    }
    if (kernel == 0 || image.empty()) {
        m_greyImage.release();
        return;
    }
    // Window and desktop images keep the red-first weights their documents were tuned with.
    cv::cvtColor(image, m_greyImage, source == VisionSourceType::Camera ? cv::COLOR_BGR2GRAY : cv::COLOR_RGB2GRAY);
    cv::GaussianBlur(m_greyImage, m_greyImage, cv::Size(kernel, kernel), 0, 0);
}

cv::Mat CCapture::CopyCurrentImage() const
{
    std::lock_guard lock(m_mutex);
    // Copying a cv::Mat only shares its pixels; the clone gives the caller pixels of its own.
    return m_colourImage.clone();
}

// Moves to the first set neighbour in order of least turning, appends it and clears it together
// with the step's side pixels. Clearing is what makes the tracing end: a pixel taken once is not
// found again. False means no set neighbour is left, and current and direction are unchanged.
bool CCapture::StepChain(cv::Mat& work, cv::Point& current, int& direction, std::vector<cv::Point>& chain)
{
    for (const int c : kPriority[direction]) {
        const cv::Point candidate(current.x + kOffsets[c][0], current.y + kOffsets[c][1]);
        if (!Inside(work, candidate) || work.at<uint8_t>(candidate) == 0) continue;
        direction = c;
        work.at<uint8_t>(candidate) = 0;
        chain.push_back(candidate);
        for (const int s : kSidePixels[c]) {
            const cv::Point side(candidate.x + kOffsets[s][0], candidate.y + kOffsets[s][1]);
            if (Inside(work, side)) work.at<uint8_t>(side) = 0;
        }
        current = candidate;
        return true;
    }
    return false;
}

// Follows the line from the seed in one direction until it ends, then from the seed the other way,
// since a scan usually meets a line somewhere in its middle. The seed is not cleared here, so a
// ring can close by stepping onto it.
void CCapture::TraceChain(cv::Mat& work, cv::Point seed, std::vector<cv::Point>& chain)
{
    chain.push_back(seed);
    cv::Point current = seed;
    int direction = 2;
    int firstDirection = -1;
    while (StepChain(work, current, direction, chain))
        if (firstDirection < 0) firstDirection = direction;
    // Without a first step the seed has no set neighbour, and firstDirection is still -1, which
    // Opposite must not get.
    if (chain.size() < 2) return;

    std::vector<cv::Point> back;
    current = seed;
    direction = Opposite(firstDirection);
    while (StepChain(work, current, direction, back)) {
    }
    // The second pass ran away from the seed, so it goes in front reversed: seed s, forward a b
    // and back p q give q p s a b.
    chain.insert(chain.begin(), back.rbegin(), back.rend());
}

// Consumes work: traced pixels are cleared, so the scan does not start a second chain on them.
// minLength counts pixels.
std::vector<std::vector<cv::Point>> CCapture::ScanChains(cv::Mat& work, int32_t minLength)
{
    std::vector<std::vector<cv::Point>> kept;
    for (int y = 0; y < work.rows; ++y)
        for (int x = 0; x < work.cols; ++x) {
            if (work.at<uint8_t>(y, x) == 0) continue;
            std::vector<cv::Point> chain;
            TraceChain(work, {x, y}, chain);
            if (static_cast<int64_t>(chain.size()) >= minLength) kept.push_back(std::move(chain));
        }
    return kept;
}

// Cuts a contour where it touches the image edge, so the edge itself is not drawn. With 10 points,
// contact only at 4 and minLength 2, the first run gives points 0 to 2 and is held as head. The
// second run, from 5 to the end, gives 5 to 7. If point 0 is next to point 9, both join to 5 6 7 0
// 1 2.
std::vector<std::vector<cv::Point>> CCapture::SplitAtBorder(const std::vector<cv::Point>& contour, int cols, int rows, int32_t minLength)
{
    std::vector<std::vector<cv::Point>> pieces;
    const auto onBorder = [&](cv::Point p) { return p.x == 0 || p.x == cols - 1 || p.y == 0 || p.y == rows - 1; };
    const size_t n = contour.size();
    bool inRun = false;
    size_t start = 0;
    std::vector<cv::Point> head;
    bool haveHead = false;
    for (size_t i = 0; i < n; ++i) {
        if (!inRun) {
            if (!onBorder(contour[i])) {
                inRun = true;
                start = i;
            }
            continue;
        }
        // A run ends at a border contact or at the last point, whichever comes first.
        if (!onBorder(contour[i]) && i != n - 1) continue;
        inRun = false;
        const size_t end = i;
        if (static_cast<int64_t>(end - start) <= minLength) continue;
        // The point before the contact and the contact itself stay out.
        std::vector<cv::Point> piece(contour.begin() + static_cast<ptrdiff_t>(start), contour.begin() + static_cast<ptrdiff_t>(end - 1));
        // A run from the first point may be the tail of the contour's last run, so it is held back
        // until that run is known.
        if (start == 0 && end < n - 1) {
            head = std::move(piece);
            haveHead = true;
            continue;
        }
        if (end == n - 1 && haveHead && !head.empty() && std::abs(head.front().x - contour[n - 1].x) <= 1 &&
            std::abs(head.front().y - contour[n - 1].y) <= 1) {
            // The closed contour goes on through its starting point.
            piece.insert(piece.end(), head.begin(), head.end());
            haveHead = false;
        }
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

double SquaredDistanceToNearerEnd(const LaserPoint& p, const LaserPoint& first, const LaserPoint& last)
{
    const auto squared = [&](const LaserPoint& q) {
        const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y;
        return dx * dx + dy * dy;
    };
    return std::min(squared(first), squared(last));
}

// Greedy ordering to shorten the dark travel: from the present position it takes the line with the
// nearest end, then goes on from that line's far end. Empty lists are dropped first because
// front() and back() need a point.
std::vector<std::vector<LaserPoint>> OrderPolylines(std::vector<std::vector<LaserPoint>> lists)
{
    std::vector<std::vector<LaserPoint>> ordered;
    std::vector<std::vector<LaserPoint>> pending;
    for (auto& list : lists)
        if (!list.empty()) pending.push_back(std::move(list));
    LaserPoint position;
    while (!pending.empty()) {
        // Coordinates in the 16-bit range give squared distances up to about 8.6e9, so the first
        // candidate is below this start value.
        double best = 1e11;
        size_t chosen = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            const double d = SquaredDistanceToNearerEnd(position, pending[i].front(), pending[i].back());
            if (d < best) {
                best = d;
                chosen = i;
            }
        }
        std::vector<LaserPoint> list = std::move(pending[chosen]);
        pending.erase(pending.begin() + static_cast<ptrdiff_t>(chosen));
        const auto squared = [&](const LaserPoint& q) {
            const double dx = static_cast<double>(position.x) - q.x, dy = static_cast<double>(position.y) - q.y;
            return dx * dx + dy * dy;
        };
        // Reversed when its last point is nearer, so drawing begins at the near end.
        if (squared(list.back()) < squared(list.front())) std::reverse(list.begin(), list.end());
        position = list.back();
        // An unlit copy of the first point leads each list, so the beam travels there dark.
        LaserPoint dark = list.front();
        dark.colour = 0;
        list.insert(list.begin(), dark);
        ordered.push_back(std::move(list));
    }
    return ordered;
}

// Image rows grow downwards and laser y upwards, hence the swapped subtraction. With 640x480
// pixels the callers' scale is about 102.4, so column 0 gives (0 - 320) * scale = -32767 and row 0
// gives 24575.
std::vector<LaserPoint> CCapture::PolylinesToPoints(const std::vector<std::vector<cv::Point>>& polylines, int32_t centreX, int32_t centreY,
                                                    double scale, const cv::Mat& colour)
{
    std::vector<TracedPolyline> records;
    for (const auto& polyline : polylines) {
        if (polyline.size() < 2) continue;
        TracedPolyline record;
        // Drops vertices that lie within 2 pixels of the simplified line; false treats the line as
        // open.
        cv::approxPolyDP(polyline, record.vertices, 2.0, false);
        if (record.vertices.size() < 2) continue;
        record.originalCount = static_cast<int32_t>(polyline.size());
        records.push_back(std::move(record));
    }
    // The longest lines come first, so they get the point budget before the short ones.
    std::stable_sort(records.begin(), records.end(), [](const TracedPolyline& a, const TracedPolyline& b) { return a.originalCount > b.originalCount; });

    std::vector<std::vector<LaserPoint>> lists;
    size_t total = 0;
    for (const TracedPolyline& record : records) {
        const auto& v = record.vertices;
        std::vector<LaserPoint> laser(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            laser[i].x = ClampToInt16((static_cast<double>(v[i].x) - centreX) * scale);
            laser[i].y = ClampToInt16((static_cast<double>(centreY) - v[i].y) * scale);
            laser[i].colour = VertexColour(colour, v[i]);
        }
        std::vector<LaserPoint> list;
        for (size_t g = 0; g + 1 < v.size(); ++g) {
            int copies = 1;
            if (g > 0) {
                const float angle = static_cast<float>(SegmentAngleDegrees({v[g - 1].x, v[g - 1].y}, {v[g].x, v[g].y}, {v[g + 1].x, v[g + 1].y}));
                // Corner points are repeated according to the angle: 180 gives 1 copy, 90 gives 6
                // - 2 = 4 and 0 gives 6. The first point has no corner and gets one.
                copies = 6 - static_cast<int>(angle / 180.0f * 5.0f);
            }
            list.insert(list.end(), static_cast<size_t>(copies), laser[g]);
            AppendInterpolatedLine(list, laser[g], laser[g + 1], 1000);
        }
        list.push_back(laser.back());
        // Stops at the first line that does not fit, even if a later, shorter one would.
        if (total + list.size() > static_cast<size_t>(kVisionPointBudget)) break;
        total += list.size();
        lists.push_back(std::move(list));
    }

    std::vector<LaserPoint> out;
    for (auto& list : OrderPolylines(std::move(lists))) out.insert(out.end(), list.begin(), list.end());
    return out;
}

// Walks outwards from the image centre until the first point outside the image or the point limit.
// Colours are taken as they are, without the brightening of VertexColour. size is the number of
// laser units per pixel.
std::vector<LaserPoint> CCapture::SpiralPoints(const cv::Mat& colour, int32_t spacing, int32_t size)
{
    std::vector<LaserPoint> points;
    if (colour.empty()) return points;
    const double a = std::max(spacing, 1);
    const double twoPi = 8.0 * std::atan(1.0);
    const int halfCols = colour.cols / 2, halfRows = colour.rows / 2;
    double angle = twoPi;
    double r = a;
    for (int i = 0; i < kSpiralMaxPoints; ++i) {
        // An angle of a / r at radius r is an arc of about a pixels, and the radius grows by a per
        // turn, so points and turns are equally spaced. Spacing 10 starts at r = 10; one radian
        // further r is about 11.6.
        angle = angle + a / r;
        r = a * angle / twoPi;
        const double px = std::cos(angle) * r + halfCols;
        const double py = std::sin(angle) * r + halfRows;
        if (px < 0 || px > colour.cols - 1 || py < 0 || py > colour.rows - 1) break;
        LaserPoint p;
        p.x = ClampToInt16((px - halfCols) * size);
        p.y = ClampToInt16((halfRows - py) * size);
        uint32_t b, g, rd;
        PixelBgr(colour, static_cast<int>(px), static_cast<int>(py), b, g, rd);
        p.colour = (b << 16) | (g << 8) | rd;
        points.push_back(p);
    }
    return points;
}

std::vector<LaserPoint> CCapture::ChainsToPoints(int32_t minLength)
{
    // Uses up m_workImage, which must be refilled before another call.
    const auto chains = ScanChains(m_workImage, minLength);
    const cv::Mat colour = m_colourImage;  // only this thread replaces it
    return PolylinesToPoints(chains, colour.cols / 2, colour.rows / 2, 65535.0 / std::max(colour.rows, colour.cols), colour);
}

std::vector<LaserPoint> CCapture::TraceEdges(int32_t kernel, int32_t low, double factor, int32_t minLength, VisionSourceType source,
                                             const VisionRect& region)
{
    Grab(ClampKernel(kernel), source, region);
    if (m_greyImage.empty()) return {};
    // The upper threshold is a multiple of the lower one: low 50 and factor 2.5 give 125. The
    // limits below keep NaN and infinite values away from Canny.
    double high = std::trunc(static_cast<double>(low) * factor);
    if (!(high >= -1e9)) high = 0;  // NaN
    high = std::min(high, 1e9);
    cv::Canny(m_greyImage, m_workImage, low, high, 3, false);
    return ChainsToPoints(ClampMinLength(minLength));
}

std::vector<LaserPoint> CCapture::TraceContours(int32_t kernel, int32_t low, int32_t minLength, VisionSourceType source, const VisionRect& region)
{
    Grab(ClampKernel(kernel), source, region);
    if (m_greyImage.empty()) return {};
    minLength = ClampMinLength(minLength);
    cv::threshold(m_greyImage, m_greyImage, low, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    // Each contour pixel is kept, because SplitAtBorder measures length in points and needs
    // neighbouring points to be adjacent.
    cv::findContours(m_greyImage, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    const cv::Mat colour = m_colourImage;
    std::vector<std::vector<cv::Point>> pieces;
    for (const auto& contour : contours) {
        if (static_cast<int64_t>(contour.size()) < minLength) continue;
        for (auto& piece : SplitAtBorder(contour, colour.cols, colour.rows, minLength)) pieces.push_back(std::move(piece));
    }
    return PolylinesToPoints(pieces, colour.cols / 2, colour.rows / 2, 65535.0 / std::max(colour.rows, colour.cols), colour);
}

std::vector<LaserPoint> CCapture::TraceCenterline(int32_t kernel, int32_t blockSize, double c, int32_t minLength, VisionSourceType source,
                                                  bool invert, const VisionRect& region)
{
    Grab(ClampKernel(kernel), source, region);
    if (m_greyImage.empty()) return {};
    // The inverted threshold below marks pixels darker than their surroundings, so bright lines
    // are traced by inverting the image first.
    if (invert) cv::bitwise_not(m_greyImage, m_greyImage);
    cv::adaptiveThreshold(m_greyImage, m_workImage, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, ClampKernel(blockSize), c);
    VisionModule().thin(m_workImage);
    return ChainsToPoints(ClampMinLength(minLength));
}

std::vector<LaserPoint> CCapture::Spiral(VisionSourceType source, int32_t spacing, int32_t size, const VisionRect& region)
{
    Grab(0, source, region);
    // Taken only after Grab has returned and released its own lock.
    std::lock_guard lock(m_mutex);
    return SpiralPoints(m_colourImage, spacing, size);
}
