// The shapes that stand alone in a frame: the single laser point CDrawPoint, the box shapes
// CEllipse, CRectangle and CCustomShape (a ring or star polygon), whose start and end are
// opposite corners of their box in any orientation, and CImageShape, the canvas background image
// edited through the same property rows but never stored or sent to a laser. Same thread rules
// as CShape.
#pragma once

#include <memory>
#include <vector>

#include "drawing/Shape.h"

class CDrawPoint : public CShape {
public:
    CDrawPoint();
    CDrawPoint(IntPoint at, uint32_t storedColour);
    explicit CDrawPoint(const XmlReader& reader);

    ShapeKind Kind() const override { return ShapeKind::Point; }
    std::unique_ptr<CShape> Clone() const override;
    std::vector<ShapePropertyRow> BuildProperties() const override;
    std::unique_ptr<CUndo> OnPropertyChanged(const PropertyValue& value, int32_t id) override;
    void Draw(IShapePainter& painter, float unitsPerPixel) const override;
    VertexPath GetPoints(bool verticesOnly) override;
    bool HitTest(IntPoint point, float unitsPerPixel) const override;
    NearestEndResult NearestEnd(IntPoint point) const override;
    void WriteXml(XmlWriter& writer) const override;
};

// A shape defined by its box; adds nothing.
class CQuadShape : public CShape {
public:
    // The integer box middle (division toward zero).
    IntPoint BoxMiddle() const;
    // Corners (sx, sy), (sx, ey), (ex, sy), (ex, ey), the order handles are hit-tested in.
    bool HitCorner(IntPoint point, float unitsPerPixel) const;
    void PaintCorners(IShapePainter& painter, float unitsPerPixel) const;
};

class CEllipse : public CQuadShape {
public:
    CEllipse() = default;
    CEllipse(IntPoint start, IntPoint end, uint32_t storedColour);
    explicit CEllipse(const XmlReader& reader) { ReadBaseAttributes(reader); }

    ShapeKind Kind() const override { return ShapeKind::Ellipse; }
    std::unique_ptr<CShape> Clone() const override;
    void Draw(IShapePainter& painter, float unitsPerPixel) const override;
    VertexPath GetPoints(bool) override { return SampleOutline(); }
    bool HitTest(IntPoint point, float unitsPerPixel) const override;
    NearestEndResult NearestEnd(IntPoint point) const override;
    void WriteXml(XmlWriter& writer) const override;

    // 128 outline vertices from the side middle named by nearEndId, closed by the first again.
    VertexPath SampleOutline() const;
};

class CRectangle : public CQuadShape {
public:
    CRectangle() = default;
    CRectangle(IntPoint start, IntPoint end, uint32_t storedColour);
    explicit CRectangle(const XmlReader& reader) { ReadBaseAttributes(reader); }

    ShapeKind Kind() const override { return ShapeKind::Rectangle; }
    std::unique_ptr<CShape> Clone() const override;
    void Draw(IShapePainter& painter, float unitsPerPixel) const override;
    VertexPath GetPoints(bool verticesOnly) override;
    bool HitTest(IntPoint point, float unitsPerPixel) const override;
    NearestEndResult NearestEnd(IntPoint point) const override;
    void WriteXml(XmlWriter& writer) const override;
};

// The four ring values as a drawing file stores them (attributes srp, ro, us, rp).
struct RingSettings {
    int32_t secondaryPercent = 50;  // 1..100, radius of the inner vertices in per cent
    int32_t rotationOffset = 0;     // degrees, 0..359 in the grid
    int32_t useSecondary = 0;       // 0 off, any other value on (kept as a 16-bit value)
    int32_t ringPoints = 3;         // 3..20 outer vertices
};

class CCustomShape : public CQuadShape {
public:
    CCustomShape();
    CCustomShape(IntPoint start, IntPoint end, uint32_t storedColour);
    // Ring points read are clamped to 3..20 and the secondary percentage to 1..100.
    explicit CCustomShape(const XmlReader& reader);

    ShapeKind Kind() const override { return ShapeKind::CustomShape; }
    std::unique_ptr<CShape> Clone() const override;
    std::vector<ShapePropertyRow> BuildProperties() const override;
    std::unique_ptr<CUndo> OnPropertyChanged(const PropertyValue& value, int32_t id) override;
    void Draw(IShapePainter& painter, float unitsPerPixel) const override;
    VertexPath GetPoints(bool verticesOnly) override;
    bool HitTest(IntPoint point, float unitsPerPixel) const override;
    NearestEndResult NearestEnd(IntPoint point) const override;
    void WriteXml(XmlWriter& writer) const override;

    // The ring's vertices starting at index s (a rotation of the list; each vertex keeps its own
    // radius). Computed in double precision throughout, each coordinate truncated toward zero.
    std::vector<IntPoint> GetRingVertices(int32_t s) const;

    int32_t secondaryPercent = 50;
    int32_t rotationOffset = 0;
    int16_t useSecondary = 0;
    int32_t ringPoints = 3;
};

class CImageShape : public CShape {
public:
    CImageShape();

    ShapeKind Kind() const override { return ShapeKind::Image; }
    std::unique_ptr<CShape> Clone() const override;
    std::vector<ShapePropertyRow> BuildProperties() const override;
    std::unique_ptr<CUndo> OnPropertyChanged(const PropertyValue& value, int32_t id) override;
    void Draw(IShapePainter&, float) const override {}
    VertexPath GetPoints(bool) override { return {}; }
    bool HitTest(IntPoint, float) const override { return false; }
    NearestEndResult NearestEnd(IntPoint) const override { return {}; }
    void WriteXml(XmlWriter&) const override {}

    float zoom = 1.0f;  // 1 = 100 %
    int32_t centerX = 0;
    int32_t centerY = 0;
};
