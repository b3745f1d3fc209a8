// The rules of the display region control: the projection square of a laser drawn as the middle
// third of a square control and a rectangle around it (a Scale/Translate effect's start or end
// size and position) that the mouse sizes about its centre or moves. Laser units span
// -98304..+98304 on both axes across the control (+y up); pixels are client pixels (+y down).
// A scale of 1.0 covers the projection square. UI thread of the owning control.
#pragma once

#include <cstdint>
#include <string>

#include "timeline/EffectConfigRules.h"

enum class DisplayRegionDragPart : int32_t {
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

// Cursor shapes for the pointer with no drag: arrow, four-way move, NE-SW, N-S, NW-SE, W-E.
enum class DisplayRegionCursor : int32_t { Arrow = 0, Move = 1, SizeNeSw = 2, SizeNs = 3, SizeNwSe = 4, SizeWe = 5, UpArrow = 6 };

class DisplayRegionModel {
public:
    static constexpr int kTolerance = 4;  // pixels: "near" is strictly closer than this

    int32_t height = 0;  // client height, made even
    int32_t width = 0;   // client width, made even
    float xScale = 1.0f;
    float yScale = 1.0f;
    float centreX = 0.0f;  // laser units, changed only by SetRegion
    float centreY = 0.0f;
    DisplayRegionDragPart dragPart = DisplayRegionDragPart::None;
    int32_t grabX = 0;  // pointer minus the truncated pixel centre when a move starts
    int32_t grabY = 0;
    float halfWidth = 0.0f;  // raw client size / 2 (integer division)
    float halfHeight = 0.0f;
    float centrePixelX = 0.0f;  // the rectangle's centre in client pixels; drags change it
    float centrePixelY = 0.0f;
    DisplayRegionCursor hoverCursor = DisplayRegionCursor::Arrow;

    // Width and height from a client size (odd sizes drop a pixel), the half sizes from the raw ones.
    void UpdateMetrics(int clientWidth, int clientHeight);
    // A size change: a non-square size asks for a square of side clientHeight (returned; 0 when
    // square), which comes back as the next size; a square one updates the metrics and the centre.
    int Resize(int clientWidth, int clientHeight);
    // Stores the values; true when the control has a size (the pixel centre follows, repaint).
    bool SetRegion(float newXScale, float newYScale, float newCentreX, float newCentreY);
    // The scales and the centre derived from the pixel centre.
    effectconfig::RegionValues GetRegion() const;

    float HalfWidthPixels() const { return static_cast<float>(width) * xScale / 6.0f; }
    float HalfHeightPixels() const { return static_cast<float>(height) * yScale / 6.0f; }
    float Left() const { return centrePixelX - HalfWidthPixels(); }
    float Right() const { return centrePixelX + HalfWidthPixels(); }
    float Top() const { return centrePixelY - HalfHeightPixels(); }
    float Bottom() const { return centrePixelY + HalfHeightPixels(); }

    // Left button pressed: chooses the drag part (None outside every zone).
    void LeftDown(int x, int y);
    // Pointer moved: with a drag part the rectangle changes (true: repaint and tell the parent,
    // 1025); without one only the hover cursor is chosen (false).
    bool MouseMove(int x, int y);
    // Button released: true when a drag ended (tell the parent, 1026).
    bool LeftUp();

    // "C=(x,y)": the centre as a pixel offset from the control's middle, +y up.
    std::wstring CentreText() const;
    // "X=..., Y=...": the size in percent of the projection square.
    std::wstring ScaleText() const;

private:
    void DeriveCentrePixels();
    void Hover(int x, int y);
    void DragTop(float y);
    void DragBottom(float y);
    void DragLeft(float x);
    void DragRight(float x);
};
