// The rules of the scan-area positioner: an output rectangle inside the laser's full scan area,
// whose edges, corners or whole body are dragged with the mouse or nudged with the arrow keys.
// Control space: x 0..65535 left to right, y 0..65535 top to bottom; a laser coordinate (X, Y)
// is (X + 32768, 32767 - Y). Pointer positions come in client pixels of a square control.
// UI thread of the owning control.
#pragma once

#include <cstdint>

enum class PositionerHit : int32_t {
    None = 0,
    TopEdge = 1,
    BottomEdge = 2,
    LeftEdge = 3,
    RightEdge = 4,
    TopLeft = 5,
    TopRight = 6,
    BottomLeft = 7,
    BottomRight = 8,
    Move = 9,
};

// Cursor shapes while the button is up.
enum class PositionerCursor : int32_t { Arrow = 0, SizeAll = 1, SizeNeSw = 2, SizeNs = 3, SizeNwSe = 4, SizeWe = 5, UpArrow = 6 };

enum class PositionerKey { Left, Right, Up, Down, Other };

// What a key press asks of the control.
enum class KeyResult {
    Default,   // not the control's: default handling, no notification
    Changed,   // repaint and notify (1025), whether or not a value changed
};

struct PositionerPixels {
    int left, top, right, bottom;  // client pixels, right and bottom inclusive
};

class ScannerPositionerModel {
public:
    int32_t top = 0;
    int32_t bottom = 65535;
    int32_t left = 0;
    int32_t right = 65535;
    bool enabled = true;
    double unitsPerPixel = 65535.0;  // control units per pixel
    double grip = 65535.0 * 4;       // catch distance, 4 pixels in control units
    PositionerHit dragMode = PositionerHit::None;
    PositionerCursor hoverMode = PositionerCursor::Arrow;
    int32_t grabX = 0;
    int32_t grabY = 0;

    static constexpr int32_t kMax = 65535;

    // The control became a square of that side in pixels.
    void SetSide(int side);

    // The rectangle of a projector's output scale and centre (laser units). No notification.
    void SetRegion(double xScale, double yScale, float centerX, float centerY);

    // Left button pressed at a client pixel: chooses dragMode (only when enabled).
    void LeftDown(int x, int y);
    // Pointer moved with the button up: sets hoverMode (and the grab offset inside).
    void Hover(int x, int y);
    // Pointer moved with the button down: applies dragMode. True when the control must repaint
    // and notify (1025): always while enabled.
    bool Drag(int x, int y);
    // Button released; true when 1026 is to be sent.
    bool LeftUp();
    KeyResult Key(PositionerKey key);

    // The rectangle in pixels of a client area of that size.
    PositionerPixels Pixels(int clientWidth, int clientHeight) const;

private:
    bool NearTop(int32_t y) const { return y < top + grip; }
    bool NearBottom(int32_t y) const { return y > bottom - grip; }
    bool NearLeft(int32_t x) const { return x < left + grip; }
    bool NearRight(int32_t x) const { return x > right - grip; }
    bool Over(int32_t x, int32_t y) const;
    int32_t ToUnits(int pixel) const;

    void DragTop(int32_t y);
    void DragBottom(int32_t y);
    void DragLeft(int32_t x);
    void DragRight(int32_t x);
};
