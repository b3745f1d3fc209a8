/*
 * Stores lines and spline curves as segments chained in lists, edits those chains and turns a list
 * into the vertex path for output. A curve keeps its ends and two knots; the spline solver makes
 * cubic pieces of them for painting, hit testing and output. A list owns its segments, each
 * pointing back to it, and repeats the outer ends of the chain in its own start and end, so an
 * edit of the chain has to keep both in step.
 */
#include "drawing/Segments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "drawing/OutputGeometry.h"
#include "drawing/ShapeUndo.h"
#include "platform/Saturate.h"
#include "platform/XmlFields.h"

namespace {

struct KnotAttributes {
    int32_t c1x = 0, c1y = 0, c2x = 0, c2y = 0;
};
using KnotField = XmlField<KnotAttributes>;
constexpr KnotField kKnot1Fields[] = {KnotField::Int(L"c1x", &KnotAttributes::c1x), KnotField::Int(L"c1y", &KnotAttributes::c1y)};
constexpr KnotField kKnot2Fields[] = {KnotField::Int(L"c2x", &KnotAttributes::c2x), KnotField::Int(L"c2y", &KnotAttributes::c2y)};
constexpr KnotField kKnotFields[] = {KnotField::Int(L"c1x", &KnotAttributes::c1x), KnotField::Int(L"c1y", &KnotAttributes::c1y),
                                     KnotField::Int(L"c2x", &KnotAttributes::c2x), KnotField::Int(L"c2y", &KnotAttributes::c2y)};

// Beziers of a run are flattened to within this many laser units of the curve; integer rounding
// of the points read back adds at most one unit more.
constexpr double kOutputFlatness = 511.0;

// Tridiagonal system with diagonal 2, 4, ..., 4, 3.5 and every off-diagonal 1.
std::vector<double> SolveSplineFirstControlPoints(const std::vector<double>& r)
{
    // Forward elimination, then back substitution. r needs at least one value, since x[0] is set
    // straight away. For two rows the pivots are 2 and 3.5 - 0.5 = 3.
    const size_t n = r.size();
    std::vector<double> x(n), t(n);
    double b = 2.0;
    x[0] = r[0] / b;
    for (size_t i = 1; i < n; ++i) {
        t[i] = 1.0 / b;
        b = (i < n - 1 ? 4.0 : 3.5) - t[i];
        x[i] = (r[i] - x[i - 1]) / b;
    }
    for (size_t i = n - 1; i-- > 0;) x[i] -= t[i + 1] * x[i + 1];
    return x;
}

// Solves one coordinate: n + 1 knots give n cubic pieces, with one first and one second control
// value each. Knots 0, 30, 60, 90 give right sides 60, 240 and 285, first controls 10, 40, 70 and
// second controls 20, 50, 80, the thirds of a straight line.
void SplineAxis(const std::vector<int64_t>& p, std::vector<int32_t>& first, std::vector<int32_t>& second)
{
    const size_t n = p.size() - 1;
    first.assign(n, 0);
    second.assign(n, 0);
    // Two knots have no inner joint to smooth, so the controls are set at the thirds of the line:
    // 0 and 300 give 100 and 200.
    if (n == 1) {
        const int64_t f = (2 * p[0] + p[1]) / 3;
        first[0] = static_cast<int32_t>(f);
        second[0] = TruncSaturate<int32_t>(static_cast<double>(2 * f - p[0]));
        return;
    }
    std::vector<double> r(n);
    // The first and last rows make the second derivative zero at the free ends; the rows between
    // make the pieces join smoothly at each inner knot. The last row is halved to keep its
    // off-diagonal at 1.
    r[0] = static_cast<double>(p[0] + 2 * p[1]);
    for (size_t i = 1; i + 1 < n; ++i) r[i] = static_cast<double>(4 * p[i] + 2 * p[i + 1]);
    r[n - 1] = static_cast<double>(8 * p[n - 1] + p[n]) / 2.0;
    const std::vector<double> x = SolveSplineFirstControlPoints(r);
    for (size_t i = 0; i < n; ++i) {
        first[i] = TruncSaturate<int32_t>(x[i]);
        // An inner piece mirrors the next piece's first control at their common knot, which keeps
        // the slope continuous: knot 30 and control 40 give 20. The last piece has no successor
        // and takes a midpoint.
        const double s = i < n - 1 ? 2.0 * static_cast<double>(p[i + 1]) - x[i + 1] : (static_cast<double>(p[n]) + x[n - 1]) / 2.0;
        second[i] = TruncSaturate<int32_t>(s);
    }
}

// Segment hit test shared by lines and curves: the widened path, then the two end handles.
bool HitPath(IntPoint point, float w, const std::vector<std::pair<double, double>>& path, IntPoint start, IntPoint end)
{
    // The pen is a whole number of units wide: w = 1.3 gives round(10.4) = 10 and a reach of 5.
    // The handles reach 4 * w = 5.2, slightly further.
    const double halfPen = std::round(8.0f * w) * 0.5;
    if (shapegeo::PolylineDistance(point, path, false) <= halfPen) return true;
    return shapegeo::InHandle(point, start, w) || shapegeo::InHandle(point, end, w);
}

}  // namespace

void ComputeSplineControlPoints(const std::vector<IntPoint>& knots, std::vector<IntPoint>& first,
                                std::vector<IntPoint>& second)
{
    if (knots.size() < 2) throw std::invalid_argument("At least two knot points required.");
    std::vector<int64_t> xs, ys;
    for (const IntPoint& k : knots) {
        xs.push_back(k.x);
        ys.push_back(k.y);
    }
    std::vector<int32_t> fx, fy, sx, sy;
    SplineAxis(xs, fx, sx);
    SplineAxis(ys, fy, sy);
    first.clear();
    second.clear();
    for (size_t i = 0; i < fx.size(); ++i) {
        first.push_back({fx[i], fy[i]});
        second.push_back({sx[i], sy[i]});
    }
}

NearestEndResult CSegment::NearestEnd(IntPoint point) const
{
    // Ids 8 and 9 name the start and the end. On equal distances the end is reported here, while
    // CLineList::NearestEnd reports the start.
    const double d1 = PointDistance(point, Start()), d2 = PointDistance(point, End());
    if (d1 < d2) return {d1, Start(), End(), 8, 9, 0};
    return {d2, End(), Start(), 9, 8, 0};
}

// Line ------------------------------------------------------------------------------------------

CLine::CLine(IntPoint start, IntPoint end, uint32_t storedColour)
{
    startX = start.x;
    startY = start.y;
    endX = end.x;
    endY = end.y;
    colour = storedColour;
}

CLine::CLine(const XmlReader& reader) { ReadBaseAttributes(reader); }

std::unique_ptr<CShape> CLine::Clone() const
{
    auto clone = std::make_unique<CLine>();
    CopyBaseTo(*clone);
    return clone;
}

void CLine::Draw(IShapePainter& painter, float w) const
{
    // Blanked travel stays visible, but faint.
    const uint32_t pen = (colour & 0xFFFFFF) != 0 ? colour : 0x32FFFFFF;
    painter.Line(Start(), End(), pen);
    if (selected) {
        PaintHandle(painter, Start(), w);
        PaintHandle(painter, End(), w);
    }
}

bool CLine::HitTest(IntPoint point, float w) const
{
    if (Start() == End()) return point == Start();
    return HitPath(point, w, {{startX, startY}, {endX, endY}}, Start(), End());
}

void CLine::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"L");
    WriteBaseAttributes(writer);
    writer.EndElement();
}

void CLine::Reverse()
{
    std::swap(startX, endX);
    std::swap(startY, endY);
}

// Bezier ----------------------------------------------------------------------------------------

CBezier::CBezier()
{
    // Replaces the base class's table. Each id equals its position, which BuildProperties relies
    // on when it picks &propertyItems[item]; 11 to 14 are the knot coordinates.
    SetItems({{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {8, false},
              {9, true}, {10, true}, {11, false}, {12, false}, {13, false}, {14, false}});
}

CBezier::CBezier(IntPoint start, IntPoint end, uint32_t storedColour) : CBezier()
{
    startX = start.x;
    startY = start.y;
    endX = end.x;
    endY = end.y;
    colour = storedColour;
}

CBezier::CBezier(const XmlReader& reader) : CBezier()
{
    ReadBaseAttributes(reader);
    KnotAttributes k;
    ReadXmlFields(reader, std::span<const KnotField>(kKnot1Fields), k);
    // The first knot becomes the default of the second before the second is read: an element with
    // c1x = 100 and c1y = 50 alone puts both knots at (100, 50).
    k.c2x = k.c1x;
    k.c2y = k.c1y;
    ReadXmlFields(reader, std::span<const KnotField>(kKnot2Fields), k);
    knot1X = k.c1x;
    knot1Y = k.c1y;
    knot2X = k.c2x;
    knot2Y = k.c2y;
    spline = true;
}

std::unique_ptr<CShape> CBezier::Clone() const
{
    auto clone = std::make_unique<CBezier>();
    CopyBaseTo(*clone);
    clone->knot1X = knot1X;
    clone->knot1Y = knot1Y;
    clone->knot2X = knot2X;
    clone->knot2Y = knot2Y;
    clone->spline = true;
    return clone;
}

std::vector<ShapePropertyRow> CBezier::BuildProperties() const
{
    std::vector<ShapePropertyRow> rows = CShape::BuildProperties();
    auto knotRow = [&](const wchar_t* group, const wchar_t* label, size_t item, int32_t value) {
        ShapePropertyRow row;
        row.group = group;
        row.label = label;
        row.number = value;
        row.hasSpin = true;
        row.spinMin = -32768;
        row.spinMax = 32767;
        row.item = &propertyItems[item];
        return row;
    };
    rows.push_back(knotRow(L"Control Point 1", L"X", 11, knot1X));
    rows.push_back(knotRow(L"Control Point 1", L"Y", 12, knot1Y));
    rows.push_back(knotRow(L"Control Point 2", L"X", 13, knot2X));
    rows.push_back(knotRow(L"Control Point 2", L"Y", 14, knot2Y));
    return rows;
}

std::unique_ptr<CUndo> CBezier::OnPropertyChanged(const PropertyValue& value, int32_t id)
{
    if (id < 11 || id > 14) return CShape::OnPropertyChanged(value, id);
    // Made before the field is written, while the shape still has its old geometry.
    auto undo = std::make_unique<CShapeMoveUndo>(this);
    int32_t* fields[] = {&knot1X, &knot1Y, &knot2X, &knot2Y};
    *fields[id - 11] = value.AsInt();
    return undo;
}

std::vector<IntPoint> CBezier::GetControlPoints() const
{
    const std::vector<IntPoint> knots{Start(), Knot1(), Knot2(), End()};
    std::vector<IntPoint> first, second;
    ComputeSplineControlPoints(knots, first, second);
    // Four knots make three pieces, and each inner knot is listed once, as the end of one piece
    // and the start of the next. FlattenBeziers counts on this layout when it steps by three
    // points.
    return {knots[0], first[0], second[0], knots[1], first[1], second[1], knots[2], first[2], second[2], knots[3]};
}

void CBezier::Draw(IShapePainter& painter, float w) const
{
    if (spline)
        painter.Beziers(GetControlPoints(), colour);
    else
        painter.Line(Start(), End(), colour);
    if (selected) {
        PaintHandle(painter, Start(), w);
        PaintHandle(painter, End(), w);
        if (spline) {
            PaintHandle(painter, Knot1(), w);
            PaintHandle(painter, Knot2(), w);
        }
    }
}

bool CBezier::HitTest(IntPoint point, float w) const
{
    if (Start() == End() && Knot1() == Start() && Knot2() == Start()) return point == Start();
    const double tolerance = std::max(0.25, 0.25 * static_cast<double>(w));
    return HitPath(point, w, shapegeo::FlattenBeziers(GetControlPoints(), tolerance), Start(), End());
}

void CBezier::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"B");
    WriteBaseAttributes(writer);
    const KnotAttributes k{knot1X, knot1Y, knot2X, knot2Y};
    WriteXmlFields(writer, std::span<const KnotField>(kKnotFields), k);
    writer.EndElement();
}

void CBezier::Reverse()
{
    std::swap(startX, endX);
    std::swap(startY, endY);
    // With the ends swapped alone, the curve would pass its knots in the wrong order and change
    // shape.
    std::swap(knot1X, knot2X);
    std::swap(knot1Y, knot2Y);
}

// Line list -------------------------------------------------------------------------------------

std::unique_ptr<CLineList> CLineList::Create() { return std::unique_ptr<CLineList>(new CLineList()); }

CLineList::CLineList(std::unique_ptr<CSegment> segment)
{
    startX = segment->startX;
    startY = segment->startY;
    endX = segment->endX;
    endY = segment->endY;
    colour = segment->colour;
    segment->list = this;
    segments.push_back(std::move(segment));
}

// Reads segments up to the list's own end tag. The list's ends come from its own attributes and
// are not recomputed from the segments.
CLineList::CLineList(XmlReader& reader)
{
    ReadBaseAttributes(reader);
    closed = reader.Attribute(L"cl").value_or(L"") == L"true";
    // An empty element has no end tag; reading on would consume the elements that follow the list.
    if (reader.IsEmptyElement()) return;
    while (reader.Read() == XmlReader::Status::Node) {
        if (reader.IsEnd(L"LL")) return;
        if (reader.NodeType() != XmlNodeType::Element) continue;
        std::unique_ptr<CSegment> segment;
        if (reader.LocalName() == L"L")
            segment = std::make_unique<CLine>(reader);
        else if (reader.LocalName() == L"B")
            segment = std::make_unique<CBezier>(reader);
        if (!segment) continue;
        segment->list = this;
        segments.push_back(std::move(segment));
    }
}

std::unique_ptr<CShape> CLineList::Clone() const
{
    auto clone = Create();
    CopyBaseTo(*clone);
    clone->closed = closed;
    for (const auto& segment : segments) {
        std::unique_ptr<CShape> copy = segment->Clone();
        // The clone of a segment is a segment of the same class, so the cast holds; the new list
        // takes over its ownership.
        auto* s = static_cast<CSegment*>(copy.release());
        s->list = clone.get();
        clone->segments.emplace_back(s);
    }
    return clone;
}

void CLineList::Draw(IShapePainter& painter, float w) const
{
    for (const auto& segment : segments) segment->Draw(painter, w);
}

NearestEndResult CLineList::NearestEnd(IntPoint point) const
{
    const double d1 = PointDistance(point, Start()), d2 = PointDistance(point, End());
    if (d1 <= d2) return {d1, Start(), End(), 8, 9, 0};
    return {d2, End(), Start(), 9, 8, 0};
}

void CLineList::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"LL");
    WriteBaseAttributes(writer);
    writer.AttributeBool(L"cl", closed);
    for (const auto& segment : segments) segment->WriteXml(writer);
    writer.EndElement();
}

VertexPath CLineList::GetPoints(bool verticesOnly)
{
    // The near end comes first in the path. The list itself is turned round, not a copy, so its
    // ends, segment order and the segments' directions change too.
    if (nearEndId != 8) ReverseDirection();
    VertexPath path;
    if (segments.empty()) return path;
    auto add = [&](IntPoint p, uint32_t c) {
        path.vertices.push_back(PathVertex{static_cast<float>(p.x), static_cast<float>(p.y), 0});
        path.colours.push_back(c);
    };
    // One vertex per segment end after the start, so n segments give n + 1 vertices; a curve
    // counts with its end points and without its inner shape.
    if (verticesOnly) {
        add(segments.front()->Start(), 0);
        for (const auto& segment : segments) add(segment->End(), OuterColour(segment->colour));
        return path;
    }

    // The first run has no run before it, so its leading copies take the last segment's colour, as
    // if the path came round from its end.
    uint32_t previousRunColour = OuterColour(segments.back()->colour);
    IntPoint a{};
    bool first = true;
    size_t i = 0;
    std::vector<IntPoint> q;
    while (i < segments.size()) {
        // A run: consecutive segments of equal red, green and blue.
        const uint32_t rgb = segments[i]->colour & 0xFFFFFF;
        size_t end = i;
        while (end < segments.size() && (segments[end]->colour & 0xFFFFFF) == rgb) ++end;
        const uint32_t c = OuterColour(segments[i]->colour);

        q.clear();
        q.push_back(segments[i]->Start());
        for (size_t s = i; s < end; ++s) {
            const CSegment& segment = *segments[s];
            // Segments that meet share one point; a gap keeps both, and is then drawn in the run's
            // colour.
            if (!(segment.Start() == q.back())) q.push_back(segment.Start());
            if (segment.Kind() == ShapeKind::Bezier) {
                const auto flat = shapegeo::FlattenBeziers(segment.GetControlPoints(), kOutputFlatness);
                for (size_t k = 1; k < flat.size(); ++k)
                    q.push_back({TruncSaturate<int32_t>(std::round(flat[k].first)), TruncSaturate<int32_t>(std::round(flat[k].second))});
            } else {
                q.push_back(segment.End());
            }
        }
        if (first) {
            add(q[0], 0xFF000000);
            a = q[0];
            first = false;
        }
        // Holds the joint in the old colour before the new run starts. The run's own q[0] is not
        // added, which relies on it being equal to a; PushFront and Append join neighbours in this
        // way.
        for (int copy = 0; copy < 6; ++copy) add(a, previousRunColour);
        for (size_t k = 1; k < q.size(); ++k) {
            AppendInterp(path, a, q[k], c);
            // Inner corners get copies according to their angle. The run's last point gets one,
            // since a following run adds its six copies there.
            const int copies = k + 1 < q.size() ? Dwell(q[k - 1], q[k], q[k + 1]) : 1;
            for (int n = 0; n < copies; ++n) add(q[k], c);
            a = q[k];
        }
        previousRunColour = c;
        i = end;
    }
    return path;
}

void CLineList::PushFront(std::unique_ptr<CSegment> segment)
{
    segment->list = this;
    const bool wasEmpty = segments.empty();
    // Kept before the start is overwritten, because the new segment's end has to meet it. Pushing
    // (0, 0)-(90, 5) onto a list starting at (100, 0) makes the segment (0, 0)-(100, 0).
    const IntPoint oldStart = Start();
    startX = segment->startX;
    startY = segment->startY;
    if (wasEmpty) {
        endX = segment->endX;
        endY = segment->endY;
    } else {
        segment->endX = oldStart.x;
        segment->endY = oldStart.y;
    }
    segments.insert(segments.begin(), std::move(segment));
}

void CLineList::Append(std::unique_ptr<CSegment> segment)
{
    segment->list = this;
    if (segments.empty()) {
        startX = segment->startX;
        startY = segment->startY;
    } else {
        segment->startX = endX;
        segment->startY = endY;
    }
    endX = segment->endX;
    endY = segment->endY;
    segments.push_back(std::move(segment));
}

// Both steps are needed: turning each segment and reversing their order makes A-B, B-C into C-B,
// B-A, so that neighbours still meet.
void CLineList::ReverseDirection()
{
    std::swap(startX, endX);
    std::swap(startY, endY);
    for (auto& segment : segments) segment->Reverse();
    std::reverse(segments.begin(), segments.end());
}

int CLineList::IndexOf(const CSegment* segment) const
{
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].get() == segment) return static_cast<int>(i);
    return -1;
}

// Removing an end segment shortens the chain, an inner one opens a closed list at that place or
// splits an open one. The caller owns both returned parts.
std::pair<std::unique_ptr<CSegment>, std::unique_ptr<CLineList>> CLineList::RemoveSegment(CSegment* segment)
{
    const int index = IndexOf(segment);
    if (index < 0) return {};
    const size_t i = static_cast<size_t>(index);
    const size_t count = segments.size();
    std::unique_ptr<CSegment> taken = std::move(segments[i]);
    segments.erase(segments.begin() + index);
    std::unique_ptr<CLineList> second;
    auto endsFromSegments = [this] {
        startX = segments.front()->startX;
        startY = segments.front()->startY;
        endX = segments.back()->endX;
        endY = segments.back()->endY;
    };
    if (i == 0 || i == count - 1) {
        closed = false;
        if (!segments.empty()) {
            if (i == 0) {
                startX = segments.front()->startX;
                startY = segments.front()->startY;
            }
            if (i == count - 1) {
                endX = segments.back()->endX;
                endY = segments.back()->endY;
            }
        }
    } else if (closed) {
        // Begin with the segment after the removed one and end with the one before it.
        std::rotate(segments.begin(), segments.begin() + index, segments.end());
        // Removing B from a ring A, B, C, D leaves C, D, A: the erase gave A, C, D and the
        // rotation starts at index 1.
        closed = false;
        endsFromSegments();
    } else {
        // Removing B from an open A, B, C, D leaves A here and moves C and D to the new list, each
        // with its list pointer redirected.
        second = Create();
        for (size_t k = i; k < segments.size(); ++k) {
            segments[k]->list = second.get();
            second->segments.push_back(std::move(segments[k]));
        }
        // The moved-out pointers are null and must go before endsFromSegments reads the last
        // segment.
        segments.erase(segments.begin() + index, segments.end());
        second->startX = second->segments.front()->startX;
        second->startY = second->segments.front()->startY;
        second->endX = second->segments.back()->endX;
        second->endY = second->segments.back()->endY;
        endsFromSegments();
    }
    return {std::move(taken), std::move(second)};
}
