/*
 * Writes recorded values back into a shape and takes new records of its present state, so that
 * undo and redo can mirror each other. Capture has to run before Apply, since Apply overwrites the
 * very fields that Capture reads. The colour, image and ring records touch nothing but their own
 * shape, while the move record also rewrites the neighbouring segments and the ends of the list
 * that holds the segment.
 */
#include "drawing/ShapeUndo.h"

#include "drawing/BoxShapes.h"
#include "drawing/Segments.h"

namespace {

// The cast is unchecked, so the four ring records must be built for a CCustomShape and no other
// kind.
CCustomShape& Ring(CShape* s) { return static_cast<CCustomShape&>(*s); }

}  // namespace

void CColorUndo::Apply() { shape->colour = colour; }
std::unique_ptr<CUndo> CColorUndo::Capture() const { return std::make_unique<CColorUndo>(shape, shape->colour); }

CShapeMoveUndo::CShapeMoveUndo(CShape* s)
    : CUndo(s), startX(s->startX), startY(s->startY), endX(s->endX), endY(s->endY)
{
    if (s->Kind() == ShapeKind::Bezier) {
        const auto& b = static_cast<const CBezier&>(*s);
        knot1X = b.knot1X;
        knot1Y = b.knot1Y;
        knot2X = b.knot2X;
        knot2Y = b.knot2Y;
    }
}

void CShapeMoveUndo::Apply()
{
    shape->startX = startX;
    shape->startY = startY;
    shape->endX = endX;
    shape->endY = endY;
    if (shape->Kind() == ShapeKind::Bezier) {
        auto& b = static_cast<CBezier&>(*shape);
        b.knot1X = knot1X;
        b.knot1Y = knot1Y;
        b.knot2X = knot2X;
        b.knot2Y = knot2Y;
    }
    if (!shape->IsSegment()) return;
    auto* segment = static_cast<CSegment*>(shape);
    CLineList* list = segment->list;
    if (!list) return;
    // A segment that is no longer in the list gives an index below 0; its own points are back by
    // now and the list stays untouched.
    const int index = list->IndexOf(segment);
    if (index < 0) return;
    auto& segments = list->segments;
    const size_t i = static_cast<size_t>(index);
    const size_t n = segments.size();
    const bool isFirst = i == 0, isLast = i + 1 == n;
    if (isFirst) {
        list->startX = startX;
        list->startY = startY;
    }
    if (isLast) {
        list->endX = endX;
        list->endY = endY;
    }
    if (i + 1 < n) {
        segments[i + 1]->startX = endX;
        segments[i + 1]->startY = endY;
    }
    if (i > 0) {
        segments[i - 1]->endX = startX;
        segments[i - 1]->endY = startY;
    }
    // The first and last segment meet here too. Take the closed triangle (0,0), (10,0), (5,8):
    // giving the first segment back its start (1,1) also moves the end of the third segment and
    // both ends of the list to (1,1).
    if (list->closed) {
        if (isFirst) {
            segments.back()->endX = startX;
            segments.back()->endY = startY;
            list->endX = startX;
            list->endY = startY;
        }
        if (isLast) {
            segments.front()->startX = endX;
            segments.front()->startY = endY;
            list->startX = endX;
            list->startY = endY;
        }
    }
}

void CImageUndo::Apply()
{
    auto& image = static_cast<CImageShape&>(*shape);
    image.centerX = centerX;
    image.centerY = centerY;
    image.zoom = zoom;
}

std::unique_ptr<CUndo> CImageUndo::Capture() const
{
    const auto& image = static_cast<const CImageShape&>(*shape);
    return std::make_unique<CImageUndo>(shape, image.centerX, image.centerY, image.zoom);
}

// The base is initialised before m_owned, so get() still reads the pointer before the move empties
// it.
CDeleteShapeUndo::CDeleteShapeUndo(std::unique_ptr<CShape> removed) : CUndo(removed.get()), m_owned(std::move(removed)) {}
CDeleteShapeUndo::~CDeleteShapeUndo() = default;
// Leaves m_owned empty, so destroying the record afterwards no longer destroys the shape.
std::unique_ptr<CShape> CDeleteShapeUndo::Release() { return std::move(m_owned); }

void CRadiusPercentageUndo::Apply() { Ring(shape).secondaryPercent = value; }
std::unique_ptr<CUndo> CRadiusPercentageUndo::Capture() const
{
    return std::make_unique<CRadiusPercentageUndo>(shape, Ring(shape).secondaryPercent);
}

void CUseSecondaryUndo::Apply() { Ring(shape).useSecondary = value; }
std::unique_ptr<CUndo> CUseSecondaryUndo::Capture() const
{
    return std::make_unique<CUseSecondaryUndo>(shape, Ring(shape).useSecondary != 0);
}

void CRingPointsUndo::Apply() { Ring(shape).ringPoints = value; }
std::unique_ptr<CUndo> CRingPointsUndo::Capture() const { return std::make_unique<CRingPointsUndo>(shape, Ring(shape).ringPoints); }

void CRotationOffsetUndo::Apply() { Ring(shape).rotationOffset = value; }
std::unique_ptr<CUndo> CRotationOffsetUndo::Capture() const
{
    return std::make_unique<CRotationOffsetUndo>(shape, Ring(shape).rotationOffset);
}
