/*
 * Keeps what shapes have in common: ends, colour and property items, with copying, XML reading and
 * writing, and the rows and edits of the property grid. Centre, angle, distance and size are not
 * stored; they are computed from the ends for display and turned back into new ends on an edit,
 * which returns an undo object. The shapegeo functions measure distances to paths and flatten
 * cubic curves into polylines.
 */
#include "drawing/Shape.h"

#include <algorithm>
#include <cmath>

#include "drawing/ShapeUndo.h"
#include "platform/Saturate.h"
#include "platform/XmlFields.h"

namespace {

// The plain attributes every shape element carries, in written order.
struct BaseAttributes {
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    int32_t c = 0;
};
using BaseField = XmlField<BaseAttributes>;
constexpr BaseField kStartFields[] = {BaseField::Int(L"sx", &BaseAttributes::sx), BaseField::Int(L"sy", &BaseAttributes::sy)};
constexpr BaseField kEndFields[] = {BaseField::Int(L"ex", &BaseAttributes::ex), BaseField::Int(L"ey", &BaseAttributes::ey)};
constexpr BaseField kAllFields[] = {BaseField::Int(L"sx", &BaseAttributes::sx), BaseField::Int(L"sy", &BaseAttributes::sy),
                                    BaseField::Int(L"ex", &BaseAttributes::ex), BaseField::Int(L"ey", &BaseAttributes::ey)};

int32_t RoundToInt(float value) { return TruncSaturate<int32_t>(std::round(value)); }

constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

double PointDistance(IntPoint a, IntPoint b)
{
    // Widened before subtracting, since the difference of two 32-bit coordinates can exceed 32
    // bits.
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

int32_t PropertyValue::AsInt() const { return TruncSaturate<int32_t>(number); }

CShape::CShape()
{
    SetItems({{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {8, false},
              {9, true}, {10, true}});
}

void CShape::SetItems(std::initializer_list<std::pair<int32_t, bool>> items)
{
    propertyItems.clear();
    // Each item points back to this shape, and the rows of BuildProperties point into this vector,
    // so calling SetItems again invalidates the item pointers of rows built earlier.
    for (const auto& [id, rebuild] : items) propertyItems.push_back(ShapePropertyItem{this, id, rebuild});
}

void CShape::CopyBaseTo(CShape& clone) const
{
    clone.startX = startX;
    clone.startY = startY;
    clone.endX = endX;
    clone.endY = endY;
    clone.colour = colour;
    clone.nearEndId = nearEndId;
    clone.farEndId = farEndId;
    clone.startVertex = startVertex;
}

void CShape::ReadBaseAttributes(const XmlReader& reader)
{
    BaseAttributes a;
    ReadXmlFields(reader, std::span<const BaseField>(kStartFields), a);
    // The end defaults to the start: an element with sx = 10 and sy = 20 alone gives a shape with
    // both ends at (10, 20).
    a.ex = a.sx;
    a.ey = a.sy;
    ReadXmlFields(reader, std::span<const BaseField>(kEndFields), a);
    startX = a.sx;
    startY = a.sy;
    endX = a.ex;
    endY = a.ey;
    if (const auto c = reader.Attribute(L"c")) colour = StoredColour(static_cast<uint32_t>(ParseInt(*c)));
}

void CShape::WriteBaseAttributes(XmlWriter& writer) const
{
    // The last member stays 0 and is not written, as kAllFields has no entry for it; the colour
    // follows separately in its outer form.
    const BaseAttributes a{startX, startY, endX, endY, 0};
    WriteXmlFields(writer, std::span<const BaseField>(kAllFields), a);
    writer.AttributeInt(L"c", OuterColour(colour));
}

std::vector<ShapePropertyRow> CShape::BuildProperties() const
{
    const double cx = startX + (static_cast<double>(endX) - startX) * 0.5;
    const double cy = startY + (static_cast<double>(endY) - startY) * 0.5;
    auto intRow = [&](const wchar_t* group, const wchar_t* label, size_t item, int32_t value, bool spin) {
        ShapePropertyRow row;
        row.group = group;
        row.label = label;
        row.kind = PropertyKind::Int;
        row.number = value;
        row.hasSpin = spin;
        row.spinMin = -32768;
        row.spinMax = 32767;
        row.item = &propertyItems[item];
        return row;
    };
    auto floatRow = [&](const wchar_t* label, size_t item, double value) {
        ShapePropertyRow row;
        row.group = L"Center";
        row.label = label;
        row.kind = PropertyKind::Float1;
        row.number = value;
        row.item = &propertyItems[item];
        return row;
    };
    std::vector<ShapePropertyRow> rows;
    rows.push_back(intRow(L"Start", L"X", 0, startX, true));
    rows.push_back(intRow(L"Start", L"Y", 1, startY, true));
    rows.push_back(intRow(L"End", L"X", 2, endX, true));
    rows.push_back(intRow(L"End", L"Y", 3, endY, true));
    rows.push_back(floatRow(L"X", 4, cx));
    rows.push_back(floatRow(L"Y", 5, cy));
    // For a centre at (3000, 4000) this shows about 53.1 degrees, and the next row 5000.
    rows.push_back(floatRow(L"Angle from origin", 6, static_cast<float>(std::atan2(cy, cx)) * kDegreesPerRadian));
    rows.push_back(floatRow(L"Distance from origin", 7, std::sqrt(cx * cx + cy * cy)));
    ShapePropertyRow colourRow;
    colourRow.label = L"Color";
    colourRow.kind = PropertyKind::Colour;
    colourRow.colour = OuterColour(colour);
    colourRow.item = &propertyItems[8];
    rows.push_back(colourRow);
    // Two 32-bit ends can lie up to 4294967295 apart, so the size is computed in 64 bits and
    // capped at INT32_MAX.
    const auto width = static_cast<int32_t>(std::min<int64_t>(std::abs(static_cast<int64_t>(endX) - startX), INT32_MAX));
    const auto height = static_cast<int32_t>(std::min<int64_t>(std::abs(static_cast<int64_t>(endY) - startY), INT32_MAX));
    rows.push_back(intRow(L"", L"Width", 9, width, false));
    rows.push_back(intRow(L"", L"Height", 10, height, false));
    return rows;
}

std::unique_ptr<CUndo> CShape::OnPropertyChanged(const PropertyValue& value, int32_t id)
{
    if (id == 8) {
        auto undo = std::make_unique<CColorUndo>(this, colour);
        colour = StoredColour(value.colour);
        return undo;
    }
    if (id < 0 || id > 10) return nullptr;
    // Made before a coordinate changes, while the shape still has its old ends.
    auto undo = std::make_unique<CShapeMoveUndo>(this);
    // Centres and half sizes in single precision, as the grid shows them.
    const float cx = static_cast<float>(startX + (static_cast<double>(endX) - startX) * 0.5);
    const float cy = static_cast<float>(startY + (static_cast<double>(endY) - startY) * 0.5);
    // Signed half extents from the centre to the start, so a move keeps size and direction: start
    // 100 and end 300 give hx = -100, and a new centre of 500 gives 400 and 600.
    const float hx = static_cast<float>((static_cast<double>(startX) - endX) * 0.5);
    const float hy = static_cast<float>((static_cast<double>(startY) - endY) * 0.5);
    auto placeCentre = [&](float ncx, float ncy) {
        startX = RoundToInt(ncx + hx);
        endX = RoundToInt(ncx - hx);
        startY = RoundToInt(ncy + hy);
        endY = RoundToInt(ncy - hy);
    };
    switch (id) {
    case 0: startX = value.AsInt(); break;
    case 1: startY = value.AsInt(); break;
    case 2: endX = value.AsInt(); break;
    case 3: endY = value.AsInt(); break;
    case 4:
        startX = RoundToInt(value.AsFloat() + hx);
        endX = RoundToInt(value.AsFloat() - hx);
        break;
    case 5:
        startY = RoundToInt(value.AsFloat() + hy);
        endY = RoundToInt(value.AsFloat() - hy);
        break;
    case 6: {
        // Swings the centre round the origin at its present distance; the shape itself is not
        // turned, because hx and hy stay as they are.
        const float d = std::sqrt(cx * cx + cy * cy);
        const float a = value.AsFloat() * kRadiansPerDegree;
        placeCentre(std::cos(a) * d, std::sin(a) * d);
        break;
    }
    case 7: {
        // Slides the centre along its present direction; for a centre on the origin atan2 gives 0,
        // so it moves along x.
        const float a = std::atan2(cy, cx);
        placeCentre(std::cos(a) * value.AsFloat(), std::sin(a) * value.AsFloat());
        break;
    }
    case 9: {
        const float c = cx;
        // Resizes about the centre: ends 100 and 300 with a width of 100 become 150 and 250.
        const float half = static_cast<float>(value.AsInt()) * 0.5f;
        startX = RoundToInt(c - half);
        endX = RoundToInt(c + half);
        break;
    }
    case 10: {
        const float c = cy;
        const float half = static_cast<float>(value.AsInt()) * 0.5f;
        startY = RoundToInt(c - half);
        endY = RoundToInt(c + half);
        break;
    }
    }
    return undo;
}

void CShape::PaintHandle(IShapePainter& painter, IntPoint at, float w) const
{
    // The radius of 4 pixels, converted to drawing units by w, is the same one InHandle tests.
    painter.Ellipse(at.x - 4.0 * w, at.y - 4.0 * w, 8.0 * w, 8.0 * w, 0xFFFFFFFF);
}

namespace shapegeo {

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the segment, clamped to its ends: for
    // (0, 0)-(10, 0) and the point (13, 4), 1.3 becomes 1 and the distance 5. A segment without
    // length counts as its point a.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

double PolylineDistance(IntPoint p, const std::vector<std::pair<double, double>>& points, bool closed)
{
    if (points.empty()) return INFINITY;
    // Starts with the distance to the first point, so that a path of one point works too.
    double best = SegmentDistance(p.x, p.y, points[0].first, points[0].second, points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i)
        best = std::min(best, SegmentDistance(p.x, p.y, points[i - 1].first, points[i - 1].second, points[i].first,
                                              points[i].second));
    if (closed && points.size() > 2)
        best = std::min(best, SegmentDistance(p.x, p.y, points.back().first, points.back().second, points[0].first,
                                              points[0].second));
    return best;
}

bool InHandle(IntPoint p, IntPoint at, float w) { return PointDistance(p, at) <= 4.0 * static_cast<double>(w); }

namespace {

using P = std::pair<double, double>;

double ChordDistance(P p, P a, P b)
{
    return SegmentDistance(p.first, p.second, a.first, a.second, b.first, b.second);
}

// De Casteljau halving until both inner control points lie within tolerance of the chord: the
// curve then lies in their hull, within tolerance of the straight piece.
void Subdivide(P p0, P p1, P p2, P p3, double tolerance, int depth, std::vector<P>& out)
{
    // Adds the end of a piece alone, as its start is already in out. The depth limit bounds one
    // cubic at 2^16 = 65536 pieces, even where the tolerance is not met.
    if (depth >= 16 || (ChordDistance(p1, p0, p3) <= tolerance && ChordDistance(p2, p0, p3) <= tolerance)) {
        out.push_back(p3);
        return;
    }
    auto mid = [](P a, P b) { return P{(a.first + b.first) * 0.5, (a.second + b.second) * 0.5}; };
    // Along one axis 0, 0, 100, 100 gives a = 0, b = 50, c = 100, then d = 25, e = 75 and m = 50,
    // the curve's point at half its parameter.
    const P a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    const P d = mid(a, b), e = mid(b, c);
    const P m = mid(d, e);
    Subdivide(p0, a, d, m, tolerance, depth + 1, out);
    Subdivide(m, e, c, p3, tolerance, depth + 1, out);
}

}  // namespace

std::vector<std::pair<double, double>> FlattenBeziers(const std::vector<IntPoint>& points, double tolerance)
{
    std::vector<P> out;
    if (points.empty()) return out;
    auto at = [&](size_t i) { return P{static_cast<double>(points[i].x), static_cast<double>(points[i].y)}; };
    out.push_back(at(0));
    // Each piece begins at the last point of the one before: 10 points give pieces at 0, 3 and 6.
    // Points left over that do not complete a piece are ignored.
    for (size_t i = 0; i + 3 < points.size(); i += 3) Subdivide(at(i), at(i + 1), at(i + 2), at(i + 3), tolerance, 0, out);
    return out;
}

// Rounds towards a, so the order of the arguments matters: 0 and 5 give 2, while 5 and 0 give 3.
// The 64-bit difference cannot overflow.
int64_t Mid(int32_t a, int32_t b) { return a + (static_cast<int64_t>(b) - a) / 2; }

}  // namespace shapegeo
