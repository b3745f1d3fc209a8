/*
 * Keeps a rectangle inside a 65535-unit square and reshapes it by mouse or arrow keys. Pointer
 * pixels become units through unitsPerPixel, so SetSide has to run before any pointer call.
 * LeftDown picks dragMode from the edges near the pointer, and Drag and Key then change the
 * rectangle according to it. A body drag also needs the grab offset that Hover stored, so a Hover
 * inside the rectangle must come before the press.
 */
#include "ui/rules/ScannerPositionerModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Rnd(double v) { return static_cast<int32_t>(std::round(v)); }

}  // namespace

void ScannerPositionerModel::SetSide(int side)
{
    // A collapsed control keeps its last scale; a side of 0 would make unitsPerPixel infinite.
    // With side 256 a pixel is about 256 units and grip about 1024.
    if (side <= 0) return;
    unitsPerPixel = 65535.0 / side;
    grip = unitsPerPixel * 4;
}

// Laser y grows upwards and control y downwards, so b, the bottom edge, adds half the height to
// the flipped centre. Scales of 0.5 around centre 0 give left 16384, right 49152, top 16383 and
// bottom 49151. Nothing is clamped here.
void ScannerPositionerModel::SetRegion(double xScale, double yScale, float centerX, float centerY)
{
    const double sw = xScale * 65535;
    const double sh = yScale * 65535;
    const double l = centerX - sw * 0.5 + 32768;
    const double b = 32767 - centerY + sh * 0.5;
    left = Rnd(l);
    right = Rnd(l + sw);
    top = Rnd(b - sh);
    bottom = Rnd(b);
}

// The rectangle is widened by grip on each side, so an edge can also be caught from just outside
// it.
bool ScannerPositionerModel::Over(int32_t x, int32_t y) const
{
    return left - grip < x && x < right + grip && top - grip < y && y < bottom + grip;
}

int32_t ScannerPositionerModel::ToUnits(int pixel) const { return Rnd(pixel * unitsPerPixel); }

void ScannerPositionerModel::LeftDown(int x, int y)
{
    if (!enabled) return;
    const int32_t X = ToUnits(x);
    const int32_t Y = ToUnits(y);
    // The Near tests are one-sided (NearLeft holds for any x left of the edge), so they mean
    // something only after Over has passed. Left is tested before right and top before bottom,
    // which decides the hit when the rectangle is narrower than two grips.
    if (!Over(X, Y)) {
        dragMode = PositionerHit::None;
    } else if (NearLeft(X)) {
        dragMode = NearTop(Y) ? PositionerHit::TopLeft : NearBottom(Y) ? PositionerHit::BottomLeft : PositionerHit::LeftEdge;
    } else if (NearRight(X)) {
        dragMode = NearTop(Y) ? PositionerHit::TopRight : NearBottom(Y) ? PositionerHit::BottomRight : PositionerHit::RightEdge;
    } else if (NearTop(Y)) {
        dragMode = PositionerHit::TopEdge;
    } else if (NearBottom(Y)) {
        dragMode = PositionerHit::BottomEdge;
    } else {
        dragMode = PositionerHit::Move;
    }
}

void ScannerPositionerModel::Hover(int x, int y)
{
    const int32_t X = ToUnits(x);
    const int32_t Y = ToUnits(y);
    hoverMode = PositionerCursor::Arrow;
    if (!Over(X, Y)) return;
    if (NearLeft(X)) {
        hoverMode = NearTop(Y) ? PositionerCursor::SizeNwSe : NearBottom(Y) ? PositionerCursor::SizeNeSw : PositionerCursor::SizeWe;
    } else if (NearRight(X)) {
        hoverMode = NearTop(Y) ? PositionerCursor::SizeNeSw : NearBottom(Y) ? PositionerCursor::SizeNwSe : PositionerCursor::SizeWe;
    } else if (NearTop(Y) || NearBottom(Y)) {
        hoverMode = PositionerCursor::SizeNs;
    } else {
        hoverMode = PositionerCursor::SizeAll;
        // Drag subtracts this offset so the body doesn't jump to the pointer: with left 10000 and
        // the pointer at 12000, grabX is 2000, and dragging to 15000 puts left at 13000.
        grabX = X - left;
        grabY = Y - top;
    }
}

// Keeps top at least grip above bottom, then at 0 or more; the limit of 0 comes last and wins.
// With bottom 50000 and grip 1024, y 49500 gives 48976.
void ScannerPositionerModel::DragTop(int32_t y)
{
    top = y;
    if (y > bottom - grip) top = Rnd(bottom - grip);
    if (top < 0) top = 0;
}

// Here the field limit comes first and the minimum gap last, so the gap wins.
void ScannerPositionerModel::DragBottom(int32_t y)
{
    bottom = std::min(y, kMax);
    if (top + grip > bottom) bottom = Rnd(top + grip);
}

void ScannerPositionerModel::DragLeft(int32_t x)
{
    left = std::max(x, 0);
    if (right - grip < left) left = Rnd(right - grip);
}

void ScannerPositionerModel::DragRight(int32_t x)
{
    right = std::min(x, kMax);
    if (left + grip > right) right = Rnd(left + grip);
}

bool ScannerPositionerModel::Drag(int x, int y)
{
    if (!enabled) return false;
    const int32_t X = ToUnits(x);
    const int32_t Y = ToUnits(y);
    switch (dragMode) {
    case PositionerHit::TopEdge: DragTop(Y); break;
    case PositionerHit::BottomEdge: DragBottom(Y); break;
    case PositionerHit::LeftEdge: DragLeft(X); break;
    case PositionerHit::RightEdge: DragRight(X); break;
    case PositionerHit::TopLeft: DragLeft(X); DragTop(Y); break;
    case PositionerHit::TopRight: DragRight(X); DragTop(Y); break;
    case PositionerHit::BottomLeft: DragLeft(X); DragBottom(Y); break;
    case PositionerHit::BottomRight: DragRight(X); DragBottom(Y); break;
    case PositionerHit::Move: {
        // The size is taken before anything moves, so hitting a border stops the rectangle instead
        // of shrinking it. At width 20000, a wanted left of 50000 becomes 45535 and right 65535.
        const int32_t height = bottom - top;
        const int32_t width = right - left;
        top = Y - grabY;
        left = X - grabX;
        if (top < 0) top = 0;
        if (top + height > kMax) top = kMax - height;
        if (left < 0) left = 0;
        if (left + width > kMax) left = kMax - width;
        bottom = top + height;
        right = left + width;
        break;
    }
    case PositionerHit::None: break;
    }
    return true;
}

bool ScannerPositionerModel::LeftUp()
{
    // dragMode is kept after the release, so the arrow keys go on nudging the part last pressed.
    hoverMode = PositionerCursor::Arrow;
    return enabled;
}

// Moves by one control unit per press, far less than a pixel at usual sizes. Corners and None take
// no keys, while an edge reports Changed even for keys that don't move it.
KeyResult ScannerPositionerModel::Key(PositionerKey key)
{
    switch (dragMode) {
    case PositionerHit::TopEdge:
        if (key == PositionerKey::Up) top = std::max(top - 1, 0);
        else if (key == PositionerKey::Down) top = std::min(top + 1, Rnd(bottom - grip));
        return KeyResult::Changed;
    case PositionerHit::BottomEdge:
        if (key == PositionerKey::Up) bottom = std::max(bottom - 1, Rnd(top + grip));
        else if (key == PositionerKey::Down) bottom = std::min(bottom + 1, kMax);
        return KeyResult::Changed;
    case PositionerHit::LeftEdge:
        if (key == PositionerKey::Left) left = std::max(left - 1, 0);
        else if (key == PositionerKey::Right) left = std::min(left + 1, Rnd(right - grip));
        return KeyResult::Changed;
    case PositionerHit::RightEdge:
        if (key == PositionerKey::Left) right = std::max(right - 1, Rnd(left + grip));
        else if (key == PositionerKey::Right) right = std::min(right + 1, kMax);
        return KeyResult::Changed;
    case PositionerHit::Move: {
        // At a border the step stays 0, so the whole rectangle stands still, yet the key still
        // counts as Changed.
        int32_t dx = 0, dy = 0;
        if (key == PositionerKey::Left && left > 0) dx = -1;
        else if (key == PositionerKey::Right && right < kMax) dx = 1;
        else if (key == PositionerKey::Up && top > 0) dy = -1;
        else if (key == PositionerKey::Down && bottom < kMax) dy = 1;
        else if (key == PositionerKey::Other) return KeyResult::Default;
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return KeyResult::Changed;
    }
    default:
        return KeyResult::Default;
    }
}

PositionerPixels ScannerPositionerModel::Pixels(int clientWidth, int clientHeight) const
{
    PositionerPixels p;
    p.left = Rnd(left / unitsPerPixel);
    p.top = Rnd(top / unitsPerPixel);
    // Right and bottom are inclusive: at side 256, 65535 units come to pixel 256, one past the
    // last, and are capped to 255.
    p.right = std::min(Rnd(right / unitsPerPixel), clientWidth - 1);
    p.bottom = std::min(Rnd(bottom / unitsPerPixel), clientHeight - 1);
    return p;
}
