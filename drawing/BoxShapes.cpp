/*
 * Point, ellipse, rectangle, ring and image shapes that are described by a few whole numbers,
 * mostly the two opposite corners of a box. From these each call derives afresh what it needs: the
 * drawing on the canvas, the distance to a click, the property rows or the vertices the laser
 * follows. Colours are kept in the stored form and pass through OuterColour on their way to paths,
 * property rows and XML, and through StoredColour on the way back. NearestEnd names a place on the
 * shape, and the path methods start from the place recorded in nearEndId or startVertex. Property
 * edits return an undo object made before the value changes.
 */
#include "drawing/BoxShapes.h"

#include <algorithm>
#include <cmath>

#include "drawing/OutputGeometry.h"
#include "drawing/ShapeUndo.h"
#include "platform/Saturate.h"
#include "platform/XmlFields.h"

namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundDoubleToInt(double value) { return TruncSaturate<int32_t>(std::round(value)); }

// A float holds whole numbers exactly up to 16,777,216, far beyond the -32768 to 32767 the
// coordinate rows offer.
PathVertex Vertex(IntPoint p) { return PathVertex{static_cast<float>(p.x), static_cast<float>(p.y), 0}; }

// Adds to both vectors at once, because they must stay parallel.
void Add(VertexPath& path, IntPoint p, uint32_t c)
{
    path.vertices.push_back(Vertex(p));
    path.colours.push_back(c);
}

std::vector<std::pair<double, double>> ToDoubles(const std::vector<IntPoint>& points)
{
    std::vector<std::pair<double, double>> out;
    out.reserve(points.size());
    for (const IntPoint& p : points) out.emplace_back(p.x, p.y);
    return out;
}

bool OutlineHit(IntPoint point, float w, const std::vector<std::pair<double, double>>& outline)
{
    // The reach of a click is 4 w, so it grows with the scale the caller passes.
    return shapegeo::PolylineDistance(point, outline, true) <= 4.0 * static_cast<double>(w);
}

ShapePropertyRow IntRow(const wchar_t* group, const wchar_t* label, const ShapePropertyItem& item, int32_t value,
                        int32_t spinMin, int32_t spinMax)
{
    ShapePropertyRow row;
    row.group = group;
    row.label = label;
    row.number = value;
    row.hasSpin = true;
    row.spinMin = spinMin;
    row.spinMax = spinMax;
    // The row keeps a pointer to the shape's own item, so it must not outlive the shape or a
    // change of its item list.
    row.item = &item;
    return row;
}

using RingField = XmlField<RingSettings>;
// The constructor from XML and WriteXml of the ring share this table, so an attribute's name and
// limits are changed in one place for both.
constexpr RingField kRingFields[] = {
    RingField::Int(L"srp", &RingSettings::secondaryPercent).Range(1, 100),
    RingField::Int(L"ro", &RingSettings::rotationOffset),
    RingField::Int(L"us", &RingSettings::useSecondary),
    RingField::Int(L"rp", &RingSettings::ringPoints).Range(3, 20),
};


void SetBox(CShape& shape, IntPoint start, IntPoint end, uint32_t storedColour)
{
    shape.startX = start.x;
    shape.startY = start.y;
    shape.endX = end.x;
    shape.endY = end.y;
    shape.colour = storedColour;
}

}  // namespace

// Point -----------------------------------------------------------------------------------------

CDrawPoint::CDrawPoint() { SetItems({{0, true}, {1, true}, {2, true}, {3, true}, {4, false}}); }

// The default constructor runs first to set up the property items. A point is a box whose two
// corners coincide, which is why at is passed twice.
CDrawPoint::CDrawPoint(IntPoint at, uint32_t storedColour) : CDrawPoint() { SetBox(*this, at, at, storedColour); }

CDrawPoint::CDrawPoint(const XmlReader& reader) : CDrawPoint()
{
    int32_t x = 0, y = 0;
    ReadIntAttribute(reader, L"x", x);
    ReadIntAttribute(reader, L"y", y);
    startX = endX = x;
    startY = endY = y;
    // Undoes the OuterColour that WriteXml applied. Without a c attribute the colour stays as the
    // default constructor left it.
    if (const auto c = reader.Attribute(L"c")) colour = StoredColour(static_cast<uint32_t>(ParseInt(*c)));
}

std::unique_ptr<CShape> CDrawPoint::Clone() const
{
    auto clone = std::make_unique<CDrawPoint>();
    CopyBaseTo(*clone);
    return clone;
}

std::vector<ShapePropertyRow> CDrawPoint::BuildProperties() const
{
    const double x = startX, y = startY;
    std::vector<ShapePropertyRow> rows;
    rows.push_back(IntRow(L"Location", L"X", propertyItems[0], startX, -32768, 32767));
    rows.push_back(IntRow(L"Location", L"Y", propertyItems[1], startY, -32768, 32767));
    ShapePropertyRow angle;
    angle.group = L"Location";
    angle.label = L"Angle from origin";
    angle.kind = PropertyKind::Float1;
    // Degrees from -180 to 180, counted from the positive x axis. The point (100, 100) shows 45
    // here and a distance of 141.42 in the next row.
    angle.number = static_cast<float>(std::atan2(y, x)) * 57.295776f;
    angle.item = &propertyItems[2];
    rows.push_back(angle);
    // Copied from the angle row for its group and its Float1 kind; label, number and item must
    // then all be replaced.
    ShapePropertyRow distance = angle;
    distance.label = L"Distance from origin";
    distance.number = std::sqrt(x * x + y * y);
    distance.item = &propertyItems[3];
    rows.push_back(distance);
    ShapePropertyRow colourRow;
    colourRow.label = L"Color";
    colourRow.kind = PropertyKind::Colour;
    colourRow.colour = OuterColour(colour);
    colourRow.item = &propertyItems[4];
    rows.push_back(colourRow);
    return rows;
}

std::unique_ptr<CUndo> CDrawPoint::OnPropertyChanged(const PropertyValue& value, int32_t id)
{
    if (id == 4) {
        auto undo = std::make_unique<CColorUndo>(this, colour);
        colour = StoredColour(value.colour);
        return undo;
    }
    // Ids follow the order of the rows in BuildProperties. An unknown id changes nothing and gives
    // no undo.
    if (id < 0 || id > 3) return nullptr;
    // Made while the shape still has its old position.
    auto undo = std::make_unique<CShapeMoveUndo>(this);
    // Both polar cases work from the old position, so it is read before either coordinate is
    // assigned.
    const float x = static_cast<float>(startX), y = static_cast<float>(startY);
    switch (id) {
    case 0: startX = value.AsInt(); break;
    case 1: startY = value.AsInt(); break;
    case 2: {
        // Turns the point about the origin at its old distance: (100, 0) set to 90 degrees becomes
        // (0, 100). A point on the origin has distance 0 and stays there.
        const float d = std::sqrt(x * x + y * y);
        const float a = value.AsFloat() * 0.017453292f;
        startX = RoundDoubleToInt(std::cos(a) * d);
        startY = RoundDoubleToInt(std::sin(a) * d);
        break;
    }
    case 3: {
        // Moves the point along its old direction: (30, 40) set to a distance of 100 becomes (60,
        // 80). On the origin atan2 gives 0, so the point moves out along the x axis.
        const float a = std::atan2(y, x);
        startX = RoundDoubleToInt(std::cos(a) * value.AsFloat());
        startY = RoundDoubleToInt(std::sin(a) * value.AsFloat());
        break;
    }
    }
    // Keeps the two corners together whichever coordinate was edited.
    endX = startX;
    endY = startY;
    return undo;
}

void CDrawPoint::Draw(IShapePainter& painter, float w) const
{
    // Sizes are cut to whole units. With w at 1 the disc is 4 wide and the ring of a selected
    // point 8 wide, both centred on the point; d4 serves as the disc's width and as the ring's
    // radius.
    const double d4 = std::trunc(4.0 * w), d2 = std::trunc(2.0 * w);
    painter.FillEllipse(startX - d2, startY - d2, d4, d4, colour);
    if (selected) {
        const double d8 = std::trunc(8.0 * w);
        painter.Ellipse(startX - d4, startY - d4, d8, d8, 0xFFFFFFFF);
    }
}

VertexPath CDrawPoint::GetPoints(bool)
{
    VertexPath path;
    Add(path, Start(), 0xFF000000);
    // One black vertex brings the beam here, then three in colour hold it on the spot, as a single
    // point has no length to light up.
    for (int i = 0; i < 3; ++i) Add(path, Start(), OuterColour(colour));
    return path;
}

bool CDrawPoint::HitTest(IntPoint point, float w) const { return PointDistance(point, Start()) <= 4.0 * static_cast<double>(w); }

// Ids 8 and 9 stand for the start and the end of a point; the ellipse uses 0 to 3 and the
// rectangle 4 to 7, so the three do not clash.
NearestEndResult CDrawPoint::NearestEnd(IntPoint point) const { return {PointDistance(point, Start()), Start(), End(), 8, 9, 0}; }

void CDrawPoint::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"P");
    writer.AttributeInt(L"x", startX);
    writer.AttributeInt(L"y", startY);
    writer.AttributeInt(L"c", OuterColour(colour));
    writer.EndElement();
}

// Box shapes ------------------------------------------------------------------------------------

IntPoint CQuadShape::BoxMiddle() const
{
    // The ring takes this as its centre and the ellipse takes its four side points from it.
    return {static_cast<int32_t>(shapegeo::Mid(startX, endX)), static_cast<int32_t>(shapegeo::Mid(startY, endY))};
}

bool CQuadShape::HitCorner(IntPoint point, float w) const
{
    for (const IntPoint corner : {IntPoint{startX, startY}, IntPoint{startX, endY}, IntPoint{endX, startY}, IntPoint{endX, endY}})
        if (shapegeo::InHandle(point, corner, w)) return true;
    return false;
}

void CQuadShape::PaintCorners(IShapePainter& painter, float w) const
{
    // The same four corners HitCorner tests; change both together, or handles appear that cannot
    // be grabbed.
    for (const IntPoint corner : {IntPoint{startX, startY}, IntPoint{startX, endY}, IntPoint{endX, endY}, IntPoint{endX, startY}})
        PaintHandle(painter, corner, w);
}

namespace {

NearestEndResult NearestOf(IntPoint point, const IntPoint (&candidates)[4], uint32_t firstId)
{
    // A candidate's place in the array decides its id, so with firstId 4 the last one is 7.
    // Reordering a caller's array changes what nearEndId means in GetPoints and SampleOutline. On
    // equal distances the earlier candidate wins.
    NearestEndResult best{PointDistance(point, candidates[0]), candidates[0], candidates[0], firstId, firstId, 0};
    for (uint32_t i = 1; i < 4; ++i) {
        const double d = PointDistance(point, candidates[i]);
        if (d < best.distance) best = {d, candidates[i], candidates[i], firstId + i, firstId + i, 0};
    }
    return best;
}

std::vector<std::pair<double, double>> EllipseOutline(const CShape& s)
{
    // Converted to double before adding, since the sum of two large int32 values could overflow.
    const double cx = (static_cast<double>(s.startX) + s.endX) * 0.5, cy = (static_cast<double>(s.startY) + s.endY) * 0.5;
    const double rx = std::fabs(static_cast<double>(s.endX) - s.startX) * 0.5;
    const double ry = std::fabs(static_cast<double>(s.endY) - s.startY) * 0.5;
    // The straight pieces between 256 points stray from a circle by about 0.0075 percent of its
    // radius: some 2.5 units at a radius of 32768.
    constexpr int kSteps = 256;
    std::vector<std::pair<double, double>> out;
    out.reserve(kSteps);
    for (int k = 0; k < kSteps; ++k) {
        const double a = k * (2 * M_PI / kSteps);
        out.emplace_back(cx + std::cos(a) * rx, cy + std::sin(a) * ry);
    }
    return out;
}

}  // namespace

CEllipse::CEllipse(IntPoint start, IntPoint end, uint32_t storedColour) { SetBox(*this, start, end, storedColour); }

std::unique_ptr<CShape> CEllipse::Clone() const
{
    auto clone = std::make_unique<CEllipse>();
    CopyBaseTo(*clone);
    return clone;
}

void CEllipse::Draw(IShapePainter& painter, float w) const
{
    painter.Ellipse(startX, startY, static_cast<double>(endX) - startX, static_cast<double>(endY) - startY, colour);
    if (selected) {
        painter.Polygon({{startX, startY}, {startX, endY}, {endX, endY}, {endX, startY}}, 0xFFFFFFFF, true);
        PaintCorners(painter, w);
    }
}

bool CEllipse::HitTest(IntPoint point, float w) const
{
    // The corners of the box lie off the curve, so they need their own test.
    return OutlineHit(point, w, EllipseOutline(*this)) || HitCorner(point, w);
}

NearestEndResult CEllipse::NearestEnd(IntPoint point) const
{
    const IntPoint m = BoxMiddle();
    // Middles of the four sides, ids 0 to 3: on startY, endY, startX and endX.
    const IntPoint candidates[4] = {{m.x, startY}, {m.x, endY}, {startX, m.y}, {endX, m.y}};
    return NearestOf(point, candidates, 0);
}

void CEllipse::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"E");
    WriteBaseAttributes(writer);
    writer.EndElement();
}

VertexPath CEllipse::SampleOutline() const
{
    // The radii are halved as whole numbers: a box from 0 to 101 gives a radius of 50 and a centre
    // at 50. Taking the smaller coordinate makes the result the same whichever way the box was
    // dragged.
    const int64_t rx = std::abs(static_cast<int64_t>(startX) - endX) / 2;
    const int64_t ry = std::abs(static_cast<int64_t>(startY) - endY) / 2;
    const double cx = static_cast<double>(std::min(startX, endX) + rx);
    const double cy = static_cast<double>(std::min(startY, endY) + ry);
    float h0 = 0;
    // The angle the outline starts at: 90 is the side with the largest y, 270 the smallest y, 180
    // the smallest x and 0 the largest x.
    switch (nearEndId) {
    case 0: h0 = 90; break;
    case 1: h0 = 270; break;
    case 2: h0 = 180; break;
    default: h0 = 0; break;
    }
    const uint32_t c = OuterColour(colour);
    VertexPath path;
    path.vertices.reserve(129);
    path.colours.reserve(129);
    for (int k = 0; k < 128; ++k) {
        // 128 steps of 2.8125 degrees make exactly 360.
        const float h = h0 + static_cast<float>(k) * 2.8125f;
        const double radians = h * 0.017453292519943295;
        const IntPoint v{RoundDoubleToInt(cx + std::cos(radians) * static_cast<double>(rx)),
                         RoundDoubleToInt(cy + std::sin(radians) * static_cast<double>(ry))};
        // The beam travels blanked to the first vertex and is lit from the second on.
        Add(path, v, k == 0 ? 0 : c);
    }
    // The first vertex is copied rather than calculated again, so the outline closes exactly; this
    // last stretch is lit, which makes 129 vertices.
    path.vertices.push_back(path.vertices.front());
    path.colours.push_back(c);
    return path;
}

CRectangle::CRectangle(IntPoint start, IntPoint end, uint32_t storedColour) { SetBox(*this, start, end, storedColour); }

std::unique_ptr<CShape> CRectangle::Clone() const
{
    auto clone = std::make_unique<CRectangle>();
    CopyBaseTo(*clone);
    return clone;
}

void CRectangle::Draw(IShapePainter& painter, float w) const
{
    painter.Polygon({{startX, startY}, {startX, endY}, {endX, endY}, {endX, startY}}, colour, false);
    if (selected) PaintCorners(painter, w);
}

bool CRectangle::HitTest(IntPoint point, float w) const
{
    // The corners lie on the outline itself, so there is no separate corner test as in the
    // ellipse.
    return OutlineHit(point, w, {{startX, startY}, {startX, endY}, {endX, endY}, {endX, startY}});
}

NearestEndResult CRectangle::NearestEnd(IntPoint point) const
{
    const IntPoint candidates[4] = {{startX, startY}, {endX, startY}, {startX, endY}, {endX, endY}};
    return NearestOf(point, candidates, 4);
}

VertexPath CRectangle::GetPoints(bool)
{
    // In order around the outline, so that neighbours share a side. NearestEnd numbers the corners
    // differently, which is why id 6 maps to index 3 and id 7 to index 2 below.
    const IntPoint cycle[4] = {{startX, startY}, {endX, startY}, {endX, endY}, {startX, endY}};
    size_t first = 2;  // corner 7, also for any other id
    switch (nearEndId) {
    case 4: first = 0; break;
    case 5: first = 1; break;
    case 6: first = 3; break;
    default: break;
    }
    const uint32_t c = OuterColour(colour);
    VertexPath path;
    const IntPoint c0 = cycle[first];
    // A black vertex for the travel to the corner, then a lit one at the same place before the
    // first side begins.
    Add(path, c0, 0xFF000000);
    Add(path, c0, c);
    IntPoint previous = c0;
    for (size_t k = 1; k <= 3; ++k) {
        // Wraps around the cycle: starting at index 3, the corners visited are 0, 1 and 2.
        const IntPoint corner = cycle[(first + k) % 4];
        AppendInterp(path, previous, corner, c);
        // The repeated vertices hold the beam at the corner while it changes direction; fewer of
        // them would round the corner off.
        for (int n = 0; n < 7; ++n) Add(path, corner, c);
        previous = corner;
    }
    // The fourth side leads back to the start, which gets a single closing vertex and no repeats.
    AppendInterp(path, previous, c0, c);
    Add(path, c0, c);
    return path;
}

void CRectangle::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"R");
    WriteBaseAttributes(writer);
    writer.EndElement();
}

// Ring ------------------------------------------------------------------------------------------

CCustomShape::CCustomShape()
{
    // An item's index must equal its id: BuildProperties picks items 11 to 14 by index, and
    // OnPropertyChanged handles the same numbers as ids.
    SetItems({{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {8, false},
              {9, true}, {10, true}, {11, false}, {12, false}, {13, true}, {14, false}});
}

CCustomShape::CCustomShape(IntPoint start, IntPoint end, uint32_t storedColour) : CCustomShape()
{
    SetBox(*this, start, end, storedColour);
}

CCustomShape::CCustomShape(const XmlReader& reader) : CCustomShape()
{
    ReadBaseAttributes(reader);
    // The field table describes RingSettings rather than the shape, so the values pass through a
    // local one.
    RingSettings ring;
    ReadXmlFields(reader, std::span<const RingField>(kRingFields), ring);
    secondaryPercent = ring.secondaryPercent;
    rotationOffset = ring.rotationOffset;
    useSecondary = static_cast<int16_t>(ring.useSecondary);
    ringPoints = ring.ringPoints;
}

std::unique_ptr<CShape> CCustomShape::Clone() const
{
    auto clone = std::make_unique<CCustomShape>();
    CopyBaseTo(*clone);
    // The ring's own settings are copied by hand after the base; a new setting must be added here
    // as well as in the XML constructor and WriteXml.
    clone->secondaryPercent = secondaryPercent;
    clone->rotationOffset = rotationOffset;
    clone->useSecondary = useSecondary;
    clone->ringPoints = ringPoints;
    return clone;
}

std::vector<ShapePropertyRow> CCustomShape::BuildProperties() const
{
    std::vector<ShapePropertyRow> rows = CShape::BuildProperties();
    rows.push_back(IntRow(L"", L"Rotation Offset", propertyItems[11], rotationOffset, 0, 359));
    rows.push_back(IntRow(L"", L"Ring Points", propertyItems[12], ringPoints, 3, 20));
    ShapePropertyRow enable;
    enable.label = L"Enable Secondary Radius";
    enable.kind = PropertyKind::Bool;
    enable.flag = useSecondary != 0;
    enable.item = &propertyItems[13];
    rows.push_back(enable);
    ShapePropertyRow percent = IntRow(L"", L"Secondary Radius Percentage", propertyItems[14], secondaryPercent, 1, 100);
    // GetRingVertices ignores the percentage while the secondary radius is off, so the row is
    // shown but cannot be edited.
    percent.enabled = useSecondary != 0;
    rows.push_back(percent);
    return rows;
}

std::unique_ptr<CUndo> CCustomShape::OnPropertyChanged(const PropertyValue& value, int32_t id)
{
    switch (id) {
    case 11: {
        auto undo = std::make_unique<CRotationOffsetUndo>(this, rotationOffset);
        // Not limited to the 0 to 359 of the spin: the value only enters sine and cosine, where
        // 370 degrees gives the same ring as 10.
        rotationOffset = value.AsInt();
        return undo;
    }
    case 12: {
        auto undo = std::make_unique<CRingPointsUndo>(this, ringPoints);
        // A typed value outside the spin range would leave a ring without vertices.
        ringPoints = std::clamp(value.AsInt(), 3, 20);
        return undo;
    }
    case 13: {
        auto undo = std::make_unique<CUseSecondaryUndo>(this, useSecondary != 0);
        // True is stored as -1; the code here tests only for non-zero.
        useSecondary = value.flag ? -1 : 0;
        return undo;
    }
    case 14: {
        auto undo = std::make_unique<CRadiusPercentageUndo>(this, secondaryPercent);
        secondaryPercent = std::clamp(value.AsInt(), 1, 100);
        return undo;
    }
    default: return CShape::OnPropertyChanged(value, id);
    }
}

std::vector<IntPoint> CCustomShape::GetRingVertices(int32_t s) const
{
    // Half the shorter side, so the ring stays round in a long box: 200 x 100 gives a radius of
    // 50.
    const int64_t r = std::min(std::abs(static_cast<int64_t>(startX) - endX), std::abs(static_cast<int64_t>(startY) - endY)) / 2;
    double r2 = static_cast<double>(r);
    // At least one vertex always comes out, which NearestEnd and GetPoints rely on when they take
    // element 0.
    int32_t n = std::clamp(ringPoints, 1, 20);
    if (useSecondary != 0) {
        // The secondary radius doubles the vertices and makes a star. Radius 50, 5 points and 50
        // percent give 10 vertices 36 degrees apart, alternating between radius 50 and 25.
        r2 = std::trunc(static_cast<double>(r) * secondaryPercent / 100.0);
        n = 2 * n;
    }
    const double step = 6.2831853 / n;
    const double rot = rotationOffset * 0.0174532925;
    const IntPoint m = BoxMiddle();
    std::vector<IntPoint> vertices;
    vertices.reserve(static_cast<size_t>(n));
    // s only chooses where the round begins. The radius follows the parity of i and not the
    // position in the result, so the same ring comes out for every s. The 64-bit counter keeps s +
    // n from overflowing.
    for (int64_t i = s; i < static_cast<int64_t>(s) + n; ++i) {
        const double angle = static_cast<double>(i) * step + rot;
        const double radius = (i % 2 != 0) ? r2 : static_cast<double>(r);
        vertices.push_back({TruncSaturate<int32_t>(std::trunc(std::cos(angle) * radius) + m.x),
                            TruncSaturate<int32_t>(std::trunc(std::sin(angle) * radius) + m.y)});
    }
    return vertices;
}

void CCustomShape::Draw(IShapePainter& painter, float w) const
{
    painter.Polygon(GetRingVertices(0), colour, false);
    if (selected) PaintCorners(painter, w);
}

bool CCustomShape::HitTest(IntPoint point, float w) const
{
    return OutlineHit(point, w, ToDoubles(GetRingVertices(0))) || HitCorner(point, w);
}

NearestEndResult CCustomShape::NearestEnd(IntPoint point) const
{
    const std::vector<IntPoint> ring = GetRingVertices(0);
    // The last field is the vertex's index in the ring begun at 0, the numbering startVertex has
    // in GetPoints. When no vertex is nearer than 100000, the first one is returned with that
    // distance.
    NearestEndResult best{100000.0, ring[0], ring[0], 0, 0, 0};
    for (size_t i = 0; i < ring.size(); ++i) {
        const double d = PointDistance(point, ring[i]);
        if (d < best.distance) best = {d, ring[i], ring[i], 0, 0, static_cast<int32_t>(i)};
    }
    return best;
}

VertexPath CCustomShape::GetPoints(bool)
{
    std::vector<IntPoint> v = GetRingVertices(startVertex);
    const size_t n = v.size();
    // Closes the ring and gives v[i + 1] an element for every i below n.
    v.push_back(v[0]);
    const uint32_t c = OuterColour(colour);
    VertexPath path;
    Add(path, v[0], 0);
    for (size_t i = 1; i <= n; ++i) {
        AppendInterp(path, v[i - 1], v[i], c);
        // Each turn between two edges gets the repeats Dwell returns for its three vertices. The
        // closing vertex is left out, as nothing follows it: a triangle dwells at i = 1 and 2 but
        // not at 3.
        if (i < n) {
            const int copies = Dwell(v[i - 1], v[i], v[i + 1]);
            for (int k = 0; k < copies; ++k) Add(path, v[i], c);
        }
    }
    Add(path, v[n], c);
    return path;
}

void CCustomShape::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"CS");
    WriteBaseAttributes(writer);
    // Filled by position, so the values must stay in the order RingSettings declares them.
    const RingSettings ring{secondaryPercent, rotationOffset, useSecondary, ringPoints};
    WriteXmlFields(writer, std::span<const RingField>(kRingFields), ring);
    writer.EndElement();
}

// Background image ------------------------------------------------------------------------------

CImageShape::CImageShape() = default;

std::unique_ptr<CShape> CImageShape::Clone() const
{
    auto clone = std::make_unique<CImageShape>();
    CopyBaseTo(*clone);
    clone->zoom = zoom;
    clone->centerX = centerX;
    clone->centerY = centerY;
    return clone;
}

std::vector<ShapePropertyRow> CImageShape::BuildProperties() const
{
    // The zoom is kept as a factor and shown in percent: 1.5 reads as 150.
    return {IntRow(L"Center", L"X", propertyItems[0], centerX, -32768, 32767),
            IntRow(L"Center", L"Y", propertyItems[1], centerY, -32768, 32767),
            IntRow(L"", L"Zoom", propertyItems[2], TruncSaturate<int32_t>(zoom * 100), 1, 1000)};
}

std::unique_ptr<CUndo> CImageShape::OnPropertyChanged(const PropertyValue& value, int32_t id)
{
    if (id < 0 || id > 2) return nullptr;
    // One undo carries centre and zoom together, so the same kind serves all three ids.
    auto undo = std::make_unique<CImageUndo>(this, centerX, centerY, zoom);
    switch (id) {
    case 0: centerX = value.AsInt(); break;
    case 1: centerY = value.AsInt(); break;
    // Converted to float before dividing, so 150 becomes 1.5 and not 1.
    case 2: zoom = static_cast<float>(value.AsInt()) / 100; break;
    }
    return undo;
}
