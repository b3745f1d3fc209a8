/*
 * Converts a region between laser units and control pixels and turns mouse input into a new size
 * or position. SetRegion stores the laser centre and derives the pixel centre from it; drags
 * change only the scales and the pixel centre, and GetRegion converts that back. A drag runs from
 * LeftDown, which picks the part, through MouseMove, which applies it, to LeftUp. The control
 * needs a size from UpdateMetrics or Resize before a drag can change anything.
 */
#include "timeline/DisplayRegionModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A third of this, 65536 units, is the projection square, which is where the factors 3 and 6 in
// the scale formulas come from.
constexpr float kSpan = 196608.0f;  // laser units across the control
constexpr float kHalfSpan = 98304.0f;

bool Near(float a, float b) { return std::fabs(a - b) < static_cast<float>(DisplayRegionModel::kTolerance); }

std::wstring Fixed(float v, int decimals)
{
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point everywhere. It writes no
    // terminator, hence the string ends at result.ptr. The largest float has 39 digits before the
    // point, so 64 characters are enough for the 0 or 1 decimals used here.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v), std::chars_format::fixed, decimals);
    return std::wstring(buffer, result.ptr);
}

}  // namespace

void DisplayRegionModel::UpdateMetrics(int clientWidth, int clientHeight)
{
    width = clientWidth - (clientWidth % 2 != 0 ? 1 : 0);
    height = clientHeight - (clientHeight % 2 != 0 ? 1 : 0);
    halfWidth = static_cast<float>(clientWidth / 2);
    halfHeight = static_cast<float>(clientHeight / 2);
}

int DisplayRegionModel::Resize(int clientWidth, int clientHeight)
{
    // Nothing is updated for a non-square size: 320 x 300 returns 300, and the metrics change when
    // the control comes back as 300 x 300.
    if (clientWidth != clientHeight) return clientHeight;
    UpdateMetrics(clientWidth, clientHeight);
    DeriveCentrePixels();
    return 0;
}

void DisplayRegionModel::DeriveCentrePixels()
{
    // Avoids a division by zero; the pixel centre keeps its value until there is a size. At width
    // 300 a pixel is 655.36 units, so centreX 0 gives 150. Y is flipped: centreY 32768 gives 65536
    // / 655.36 = 100, above the middle.
    if (width <= 0 || height <= 0) return;
    centrePixelX = (centreX + kHalfSpan) / (kSpan / static_cast<float>(width));
    centrePixelY = (kHalfSpan - centreY) / (kSpan / static_cast<float>(height));
}

bool DisplayRegionModel::SetRegion(float newXScale, float newYScale, float newCentreX, float newCentreY)
{
    xScale = newXScale;
    yScale = newYScale;
    centreX = newCentreX;
    centreY = newCentreY;
    // The values are kept even without a size, and a later Resize derives the pixel centre from
    // them.
    if (width == 0 || height == 0) return false;
    DeriveCentrePixels();
    return true;
}

effectconfig::RegionValues DisplayRegionModel::GetRegion() const
{
    effectconfig::RegionValues r{xScale, yScale, centreX, centreY};
    if (width > 0 && height > 0) {
        // Inverse of DeriveCentrePixels. The pixel centre is the source because a move leaves
        // centreX and centreY untouched; without a size the stored values are returned.
        r.centreX = kSpan / static_cast<float>(width) * centrePixelX - kHalfSpan;
        r.centreY = kHalfSpan - kSpan / static_cast<float>(height) * centrePixelY;
    }
    return r;
}

void DisplayRegionModel::LeftDown(int x, int y)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float l = Left(), r = Right(), t = Top(), b = Bottom();
    const float tol = static_cast<float>(kTolerance);
    // The sides come first and the left before the right, so on a rectangle only 2 pixels wide,
    // where both are near, the left one is taken.
    if (Near(fx, l)) {
        dragPart = Near(fy, t) ? DisplayRegionDragPart::TopLeft : Near(fy, b) ? DisplayRegionDragPart::BottomLeft : DisplayRegionDragPart::LeftEdge;
    } else if (Near(fx, r)) {
        dragPart = Near(fy, t) ? DisplayRegionDragPart::TopRight : Near(fy, b) ? DisplayRegionDragPart::BottomRight : DisplayRegionDragPart::RightEdge;
    } else if (Near(fy, t)) {
        dragPart = DisplayRegionDragPart::TopEdge;
    } else if (Near(fy, b)) {
        dragPart = DisplayRegionDragPart::BottomEdge;
    } else if (l + tol <= fx && fx <= r - tol && t + tol <= fy && fy < b - tol) {
        dragPart = DisplayRegionDragPart::Move;
        // Keeps the pointer's distance from the centre, so the rectangle does not jump to the
        // pointer. With the centre at 150 and a press at 160, grabX is 10, and a move to 165 puts
        // the centre at 155.
        grabX = x - static_cast<int32_t>(centrePixelX);
        grabY = y - static_cast<int32_t>(centrePixelY);
    } else {
        dragPart = DisplayRegionDragPart::None;
    }
}

// The centre stays fixed and the bottom mirrors the top. If the mirrored edge would leave the
// control, it is pinned and the top is worked back from it: height 300, centre 200 and y 50 give
// bottom 350, pinned to 299, so top 101 and yScale 198 x 3 / 300 = 1.98.
void DisplayRegionModel::DragTop(float y)
{
    const float cy = centrePixelY;
    float top = std::max(std::min(y, cy - 2.0f), 0.0f);
    float bottom = 2.0f * cy - top;
    if (bottom > static_cast<float>(height - 1)) {
        bottom = static_cast<float>(height - 1);
        top = 2.0f * cy - bottom;
    }
    yScale = (bottom - top) * 3.0f / static_cast<float>(height);
}

// Mirror image of DragTop, pinned at 0: height 300, centre 100 and y 250 put the top at -50, so it
// becomes 0, the bottom 200 and yScale 2.0.
void DisplayRegionModel::DragBottom(float y)
{
    const float cy = centrePixelY;
    float bottom = std::max(std::min(y, static_cast<float>(height - 1)), cy + 2.0f);
    float top = 2.0f * cy - bottom;
    if (top < 0.0f) {
        top = 0.0f;
        bottom = 2.0f * cy;
    }
    yScale = (bottom - top) * 3.0f / static_cast<float>(height);
}

void DisplayRegionModel::DragLeft(float x)
{
    const float cx = centrePixelX;
    float left = std::max(std::min(x, cx - 2.0f), 0.0f);
    float right = 2.0f * cx - left;
    if (right > static_cast<float>(width - 1)) {
        right = static_cast<float>(width - 1);
        left = 2.0f * cx - right;
    }
    xScale = (right - left) * 3.0f / static_cast<float>(width);
}

void DisplayRegionModel::DragRight(float x)
{
    const float cx = centrePixelX;
    float right = std::max(std::min(x, static_cast<float>(width - 1)), cx + 2.0f);
    float left = 2.0f * cx - right;
    if (left < 0.0f) {
        left = 0.0f;
        right = 2.0f * cx;
    }
    xScale = (right - left) * 3.0f / static_cast<float>(width);
}

bool DisplayRegionModel::MouseMove(int x, int y)
{
    if (dragPart == DisplayRegionDragPart::None) {
        Hover(x, y);
        return false;
    }
    // The drag functions divide by the width or height.
    if (width <= 0 || height <= 0) return false;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    using P = DisplayRegionDragPart;
    switch (dragPart) {
    case P::TopEdge: DragTop(fy); break;
    case P::BottomEdge: DragBottom(fy); break;
    case P::LeftEdge: DragLeft(fx); break;
    case P::RightEdge: DragRight(fx); break;
    // A corner is two independent drags: one sets only yScale, the other only xScale, so their
    // order is free and the proportions are not kept.
    case P::TopLeft: DragTop(fy); DragLeft(fx); break;
    case P::TopRight: DragTop(fy); DragRight(fx); break;
    case P::BottomLeft: DragBottom(fy); DragLeft(fx); break;
    case P::BottomRight: DragBottom(fy); DragRight(fx); break;
    case P::Move: {
        centrePixelX = static_cast<float>(x - grabX);
        centrePixelY = static_cast<float>(y - grabY);
        // The scales don't change in a move, so only the centre is limited. Height 300 with yScale
        // 1 has a half height of 50, which holds the centre between 50 and 249.
        const float hw = HalfWidthPixels(), hh = HalfHeightPixels();
        if (centrePixelY - hh < 0.0f) centrePixelY = hh;
        if (centrePixelY + hh > static_cast<float>(height - 1)) centrePixelY = static_cast<float>(height - 1) - hh;
        if (centrePixelX - hw < 0.0f) centrePixelX = hw;
        if (centrePixelX + hw > static_cast<float>(width - 1)) centrePixelX = static_cast<float>(width - 1) - hw;
        break;
    }
    case P::None: break;
    }
    return true;
}

bool DisplayRegionModel::LeftUp()
{
    if (dragPart == DisplayRegionDragPart::None) return false;
    dragPart = DisplayRegionDragPart::None;
    return true;
}

void DisplayRegionModel::Hover(int x, int y)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float l = Left(), r = Right(), t = Top(), b = Bottom();
    const float tol = static_cast<float>(kTolerance);
    using C = DisplayRegionCursor;
    // Reset first, so a pointer outside every zone does not keep the last shape.
    hoverCursor = C::Arrow;
    if (Near(fx, l)) {
        hoverCursor = Near(fy, t) ? C::SizeNwSe : Near(fy, b) ? C::SizeNeSw : C::SizeWe;
    } else if (Near(fx, r)) {
        hoverCursor = Near(fy, t) ? C::SizeNeSw : Near(fy, b) ? C::SizeNwSe : C::SizeWe;
    } else if ((Near(fy, t) && l + tol < fx && fx < r - tol) || Near(fy, b)) {
        hoverCursor = C::SizeNs;
    } else if (l + tol < fx && fx < r - tol && t + tol <= fy && fy < b - tol) {
        hoverCursor = C::Move;
    }
}

std::wstring DisplayRegionModel::CentreText() const
{
    // Y is subtracted the other way round to make up positive: pixel centre (170, 100) in a
    // 300-pixel control reads "C=(20,50)".
    return L"C=(" + Fixed(centrePixelX - halfWidth, 0) + L"," + Fixed(halfHeight - centrePixelY, 0) + L")";
}

std::wstring DisplayRegionModel::ScaleText() const
{
    return L"X=" + Fixed(xScale * 100.0f, 1) + L", Y=" + Fixed(yScale * 100.0f, 1);
}
