// The shapes of a drawing frame and what they share: the abstract CShape with its start and end
// point (laser units, +y up; the canvas shows -33000..33000), its colour, the ends that laser
// output starts and leaves from, the property rows the Properties pane edits, painting through
// IShapePainter and hit-testing in laser units. Colours are stored 0xFFRRGGBB (painting form);
// files, property rows and laser vertices use the outer form 0x00BBGGRR (0 = blanked).
// Shapes belong to one drawing on the UI thread (or to the one thread converting it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VertexPath.h"

class XmlReader;
class XmlWriter;
class CShape;
class CUndo;

// Colour forms; bit-exact conversions.
constexpr uint32_t StoredColour(uint32_t outer)
{
    return 0xFF000000u | (outer & 0xFFu) << 16 | (outer & 0xFF00u) | ((outer >> 16) & 0xFFu);
}
constexpr uint32_t OuterColour(uint32_t stored)
{
    return (stored & 0xFFu) << 16 | (stored & 0xFF00u) | ((stored >> 16) & 0xFFu);
}

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const IntPoint&) const = default;
};

// Euclidean distance of two points in double, without overflow.
double PointDistance(IntPoint a, IntPoint b);

// The target of one property row: its shape, its id and whether the pane must rebuild the whole
// grid after an edit (other shown values depend on it). A shape's entries never move, so rows
// may point at them for the shape's life.
struct ShapePropertyItem {
    CShape* shape = nullptr;  // not owned
    int32_t id = 0;
    bool rebuildGrid = true;
};

enum class PropertyKind {
    Int,     // whole number, spin range when hasSpin
    Float1,  // float shown with one decimal
    Colour,  // outer colour form
    Bool,
};

// One row of the Properties pane. Rows with the same non-empty group that follow each other
// are the sub-items of that group item.
struct ShapePropertyRow {
    std::wstring group;
    std::wstring label;
    PropertyKind kind = PropertyKind::Int;
    double number = 0;     // Int and Float1
    uint32_t colour = 0;   // Colour
    bool flag = false;     // Bool
    bool hasSpin = false;
    int32_t spinMin = 0;
    int32_t spinMax = 0;
    bool enabled = true;
    const ShapePropertyItem* item = nullptr;
};

// A value edited in the grid: numbers as entered, colours in the outer form.
struct PropertyValue {
    double number = 0;
    uint32_t colour = 0;
    bool flag = false;

    int32_t AsInt() const;
    float AsFloat() const { return static_cast<float>(number); }
};

// What painting needs, in laser units; the window maps to pixels. Pens are one pixel wide.
class IShapePainter {
public:
    virtual void Line(IntPoint a, IntPoint b, uint32_t argb) = 0;
    virtual void Polygon(const std::vector<IntPoint>& points, uint32_t argb, bool dashed) = 0;
    // The ellipse inscribed in the box (x, y, width, height may be negative).
    virtual void Ellipse(double x, double y, double width, double height, uint32_t argb) = 0;
    virtual void FillEllipse(double x, double y, double width, double height, uint32_t argb) = 0;
    // Cubic pieces: p0, c1, c2, p1, c1, c2, p2 ...
    virtual void Beziers(const std::vector<IntPoint>& points, uint32_t argb) = 0;

protected:
    ~IShapePainter() = default;
};

// The end a path is nearest to: ids 0-3 ellipse side middles, 4-7 rectangle corners, 8 start,
// 9 end; a ring reports its vertex index instead and no ids.
struct NearestEndResult {
    double distance = 0;
    IntPoint nearEnd;
    IntPoint farEnd;
    uint32_t nearEndId = 0;
    uint32_t farEndId = 0;
    int32_t vertex = 0;
};

enum class ShapeKind { Point, Line, Bezier, LineList, Ellipse, Rectangle, CustomShape, Image };

class CShape {
public:
    CShape();
    virtual ~CShape() = default;
    CShape(const CShape&) = delete;
    CShape& operator=(const CShape&) = delete;

    virtual ShapeKind Kind() const = 0;
    bool IsSegment() const { return Kind() == ShapeKind::Line || Kind() == ShapeKind::Bezier; }

    virtual std::unique_ptr<CShape> Clone() const = 0;
    virtual std::vector<ShapePropertyRow> BuildProperties() const;
    // Applies an edit of the row with this id; the record of the state before, or null when
    // nothing changed.
    virtual std::unique_ptr<CUndo> OnPropertyChanged(const PropertyValue& value, int32_t id);
    virtual void SetStartVertex(int32_t vertex) { startVertex = vertex; }
    // unitsPerPixel: laser units per screen pixel, for handle sizes.
    virtual void Draw(IShapePainter& painter, float unitsPerPixel) const = 0;
    // Laser path of the shape; verticesOnly for drawings read from ILDA files. A line list may
    // reverse itself to start at the end the ordering chose.
    virtual VertexPath GetPoints(bool verticesOnly) = 0;
    // Hit within 4 pixels of the outline or inside a handle.
    virtual bool HitTest(IntPoint point, float unitsPerPixel) const = 0;
    virtual NearestEndResult NearestEnd(IntPoint point) const = 0;
    // The kind's whole element.
    virtual void WriteXml(XmlWriter& writer) const = 0;

    IntPoint Start() const { return {startX, startY}; }
    IntPoint End() const { return {endX, endY}; }

    bool selected = false;
    int32_t startX = 0, startY = 0;
    int32_t endX = 0, endY = 0;
    uint32_t colour = 0xFF000000;  // stored form
    uint32_t nearEndId = 0;
    uint32_t farEndId = 9;
    int32_t startVertex = 0;
    std::vector<ShapePropertyItem> propertyItems;

protected:
    // The base attributes sx, sy, ex, ey and c of the reader's element (a missing ex takes x of
    // the start, a missing ey y of the start); number errors throw.
    void ReadBaseAttributes(const XmlReader& reader);
    void WriteBaseAttributes(XmlWriter& writer) const;
    void CopyBaseTo(CShape& clone) const;
    void SetItems(std::initializer_list<std::pair<int32_t, bool>> items);
    void PaintHandle(IShapePainter& painter, IntPoint at, float unitsPerPixel) const;
};

// Geometry shared by the kinds.
namespace shapegeo {
// Distance from p to the segment a-b, in double.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by);
// Distance from p to the polyline (closed adds the last-to-first edge).
double PolylineDistance(IntPoint p, const std::vector<std::pair<double, double>>& points, bool closed);
// Inside a handle circle of diameter 8 x unitsPerPixel around at.
bool InHandle(IntPoint p, IntPoint at, float unitsPerPixel);
// Flattened cubic Bezier pieces (p0, c1, c2, p1, ...) to within tolerance of the curve; every
// piece end (knot) is kept.
std::vector<std::pair<double, double>> FlattenBeziers(const std::vector<IntPoint>& points, double tolerance);
int64_t Mid(int32_t a, int32_t b);  // a + (b - a) / 2, truncated toward zero
}  // namespace shapegeo
