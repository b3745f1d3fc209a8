// Lines and curves of a drawing: segments (CLine, CBezier) chained in line lists (CLineList).
// A frame holds only lists; every segment belongs to exactly one list, whose start is its first
// segment's start and whose end is its last segment's end. A CBezier is a smooth spline through
// start, two inner knots and end, drawn as three cubic pieces. Same thread rules as CShape.
#pragma once

#include <memory>
#include <vector>

#include "drawing/Shape.h"

class CLineList;

class CSegment : public CShape {
public:
    // The segment as the points of its path: [start, end] for a line, the 10 points of the three
    // cubic pieces for a Bezier.
    virtual std::vector<IntPoint> GetControlPoints() const = 0;
    // Swaps the two ends (and a Bezier's knots).
    virtual void Reverse() = 0;

    VertexPath GetPoints(bool) override { return {}; }
    NearestEndResult NearestEnd(IntPoint point) const override;

    CLineList* list = nullptr;  // the owning list; not owned
};

class CLine : public CSegment {
public:
    CLine() = default;
    CLine(IntPoint start, IntPoint end, uint32_t storedColour);
    explicit CLine(const XmlReader& reader);

    ShapeKind Kind() const override { return ShapeKind::Line; }
    std::unique_ptr<CShape> Clone() const override;
    void Draw(IShapePainter& painter, float unitsPerPixel) const override;
    bool HitTest(IntPoint point, float unitsPerPixel) const override;
    void WriteXml(XmlWriter& writer) const override;
    std::vector<IntPoint> GetControlPoints() const override { return {Start(), End()}; }
    void Reverse() override;
};

class CBezier : public CSegment {
public:
    CBezier();
    CBezier(IntPoint start, IntPoint end, uint32_t storedColour);
    explicit CBezier(const XmlReader& reader);

    ShapeKind Kind() const override { return ShapeKind::Bezier; }
    std::unique_ptr<CShape> Clone() const override;
    std::vector<ShapePropertyRow> BuildProperties() const override;
    std::unique_ptr<CUndo> OnPropertyChanged(const PropertyValue& value, int32_t id) override;
    void Draw(IShapePainter& painter, float unitsPerPixel) const override;
    bool HitTest(IntPoint point, float unitsPerPixel) const override;
    void WriteXml(XmlWriter& writer) const override;
    std::vector<IntPoint> GetControlPoints() const override;
    void Reverse() override;

    IntPoint Knot1() const { return {knot1X, knot1Y}; }
    IntPoint Knot2() const { return {knot2X, knot2Y}; }

    bool spline = false;  // false while the canvas still drags the end: painted straight
    int32_t knot1X = 0, knot1Y = 0;
    int32_t knot2X = 0, knot2Y = 0;
};

class CLineList : public CShape {
public:
    // An empty open list.
    static std::unique_ptr<CLineList> Create();
    // A list holding this one segment, with its ends and colour.
    explicit CLineList(std::unique_ptr<CSegment> segment);
    explicit CLineList(XmlReader& reader);

    ShapeKind Kind() const override { return ShapeKind::LineList; }
    std::unique_ptr<CShape> Clone() const override;
    void Draw(IShapePainter& painter, float unitsPerPixel) const override;
    VertexPath GetPoints(bool verticesOnly) override;
    // Lists are never hit themselves: the canvas tests their segments.
    bool HitTest(IntPoint, float) const override { return false; }
    NearestEndResult NearestEnd(IntPoint point) const override;
    void WriteXml(XmlWriter& writer) const override;

    // Puts the segment first; its end snaps to the list's old start.
    void PushFront(std::unique_ptr<CSegment> segment);
    // Appends the segment; its start snaps to the list's end (as joining lists does).
    void Append(std::unique_ptr<CSegment> segment);
    void ReverseDirection();
    // Takes the segment out (null when it is not here). A segment from inside an open list
    // splits it: the segments after it move to a new list, returned in second.
    std::pair<std::unique_ptr<CSegment>, std::unique_ptr<CLineList>> RemoveSegment(CSegment* segment);
    // Index of the segment, or -1.
    int IndexOf(const CSegment* segment) const;

    bool closed = false;
    std::vector<std::unique_ptr<CSegment>> segments;

private:
    CLineList() = default;
};

// First and second control points of the cubic pieces of the smooth spline through the knots
// (x and y alike). Fewer than 2 knots throw std::invalid_argument("At least two knot points
// required.").
void ComputeSplineControlPoints(const std::vector<IntPoint>& knots, std::vector<IntPoint>& first,
                                std::vector<IntPoint>& second);
