/*
 * Holds the state behind a drawing canvas: the shown frame, the view scale and pan, the selection,
 * the mouse gesture under way and the undo and redo stacks kept per frame. Pixel positions pass
 * through MapPoint into drawing units, using the scale that OnSize works out. A left press picks a
 * handle or begins a shape, moves go to DragTo, and the release records undo, marks the drawing
 * modified and sends fresh laser points to the host. The tool value doubles as gesture state:
 * grabbing a handle replaces the pointer tool with a handle code, and the release puts the pointer
 * back.
 */
#include "drawing/CanvasModel.h"

#include <algorithm>
#include <cmath>

#include "drawing/Segments.h"
#include "platform/Numbers.h"
#include "platform/Saturate.h"

namespace {

int32_t Trunc32(double value) { return TruncSaturate<int32_t>(value); }

// The constructor fills the record from the shape as it is now, so the coordinates are overwritten
// one by one with those of the snapshot. The copy then holds the state from before the drag, while
// the snapshot stays with the model.
std::unique_ptr<CShapeMoveUndo> CopyOf(const CShapeMoveUndo& snapshot)
{
    auto copy = std::make_unique<CShapeMoveUndo>(snapshot.shape);
    copy->startX = snapshot.startX;
    copy->startY = snapshot.startY;
    copy->endX = snapshot.endX;
    copy->endY = snapshot.endY;
    copy->knot1X = snapshot.knot1X;
    copy->knot1Y = snapshot.knot1Y;
    copy->knot2X = snapshot.knot2X;
    copy->knot2Y = snapshot.knot2Y;
    return copy;
}

// These kinds have four draggable corners, two of which mix a start and an end coordinate. The
// handle and cursor tests rely on this to look beyond Start and End.
bool IsBoxKind(ShapeKind kind)
{
    return kind == ShapeKind::Rectangle || kind == ShapeKind::Ellipse || kind == ShapeKind::CustomShape;
}

}  // namespace

// A jump belongs to the point it arrives at: colour 0 there makes it blank, anything else lit. For
// (0,0), then (3,4) lit, (3,4) lit again and (3,10) with colour 0, the result is a lit average of
// 5, one repeated lit point and a blank average of 6.
FrameStatistics ComputeFrameStatistics(const LaserFrame& frame)
{
    FrameStatistics stats;
    stats.points = static_cast<int32_t>(std::min<size_t>(frame.points.size(), INT32_MAX));
    // With fewer than two points there is no jump to measure, so only the point count is filled
    // in.
    if (frame.points.size() < 2) {
        return stats;
    }
    float blankSum = 0, litSum = 0;
    int64_t blankJumps = 0, litJumps = 0;
    for (size_t i = 1; i < frame.points.size(); ++i) {
        const LaserPoint& a = frame.points[i - 1];
        const LaserPoint& b = frame.points[i];
        const bool blank = b.colour == 0;
        // A point on the same spot as the one before counts as a repeat and stays out of the
        // averages, which would otherwise be pulled down by zero lengths.
        if (a.x == b.x && a.y == b.y) {
            ++(blank ? stats.repeatedBlank : stats.repeatedLit);
            continue;
        }
        // One operand is widened first, so the subtraction is done in 64 bits.
        const int64_t dx = static_cast<int64_t>(a.x) - b.x, dy = static_cast<int64_t>(a.y) - b.y;
        const float length = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        if (blank) {
            blankSum += length;
            ++blankJumps;
        } else {
            litSum += length;
            ++litJumps;
        }
    }
    // The count is tested because a frame may have no jumps of one sort; the average is then 0
    // instead of a division by zero. Fractions are dropped.
    stats.averageBlankJump = blankJumps ? static_cast<int32_t>(blankSum / static_cast<float>(blankJumps)) : 0;
    stats.averageLitJump = litJumps ? static_cast<int32_t>(litSum / static_cast<float>(litJumps)) : 0;
    return stats;
}

std::wstring FormatFrameStatistics(const FrameStatistics& s)
{
    return L"Points=" + FormatInt(s.points) + L", Avg Blank Jmp=" + FormatInt(s.averageBlankJump) + L", Avg Lit Jmp=" +
           FormatInt(s.averageLitJump) + L", Repeated Blank=" + FormatInt(s.repeatedBlank) + L", Repeated Lit=" +
           FormatInt(s.repeatedLit);
}

CDrawCanvasModel::CDrawCanvasModel(ICanvasHost& host) : m_host(host) {}
CDrawCanvasModel::~CDrawCanvasModel() = default;

// Stacks ------------------------------------------------------------------------------------------

CDrawCanvasModel::Stacks& CDrawCanvasModel::CurrentStacks() { return m_stacks[m_frame]; }

// Looks up without creating an entry, unlike CurrentStacks, so asking whether undo is possible
// adds nothing to the map and works in const methods.
const CDrawCanvasModel::Stacks* CDrawCanvasModel::FindStacks() const
{
    const auto it = m_stacks.find(m_frame);
    return it == m_stacks.end() ? nullptr : &it->second;
}

bool CDrawCanvasModel::CanUndo() const { return UndoCount() > 0; }
bool CDrawCanvasModel::CanRedo() const { return RedoCount() > 0; }
size_t CDrawCanvasModel::UndoCount() const { return FindStacks() ? FindStacks()->undo.size() : 0; }
size_t CDrawCanvasModel::RedoCount() const { return FindStacks() ? FindStacks()->redo.size() : 0; }

// The way a new edit enters the history. Records must be built before the change, since they hold
// the state to go back to. A null record is ignored and leaves the redo stack alone; a real one
// empties it, because the redo steps were taken from a state that no longer follows.
void CDrawCanvasModel::PushUndo(std::unique_ptr<CUndo> record)
{
    if (!record) return;
    Stacks& stacks = CurrentStacks();
    stacks.undo.push_back(std::move(record));
    stacks.redo.clear();
}

// The stacks are keyed by the frame's address and their records hold raw shape pointers. A frame
// that is destroyed or emptied needs this call, or a later frame at the same address would inherit
// its history.
void CDrawCanvasModel::PurgeFrame(const DrawingFrame* frame) { m_stacks.erase(frame); }

void CDrawCanvasModel::MarkModified()
{
    if (m_drawing) m_drawing->modified = true;
}

// Frames ------------------------------------------------------------------------------------------

void CDrawCanvasModel::ShowDrawingFrame(DrawingFrame* frame)
{
    // The new frame is put in place before ResetTool, which clears the selection of the shown
    // frame. ResetTool also writes to the shape selected until now, so that shape must still exist
    // when this method is called.
    m_creation.reset();
    m_frame = frame;
    if (m_frame && m_s > 0) m_frame->unitsPerPixel = m_s;
    ResetTool();
    m_ildaView = false;
    SendLaserPoints();
}

void CDrawCanvasModel::ShowIldaFrame(const LaserFrame& ilda, DrawingFrame* scratch)
{
    // Turns a point frame into one chain of lines in the scratch frame, so that it can be viewed
    // like a drawing. The caller owns the scratch frame and must not pass null; its former shapes
    // are destroyed.
    m_statistics = ComputeFrameStatistics(ilda);
    m_creation.reset();
    // The selection is dropped before the shapes are cleared, because ResetTool would otherwise
    // write through a pointer to a destroyed shape. A selection outside the scratch frame is kept
    // for ResetTool to unmark.
    if (m_selected && scratch->Contains(m_selected)) m_selected = nullptr;
    m_active = nullptr;
    m_neighbour = nullptr;
    m_moveSnapshot.reset();
    scratch->ClearSelection();
    scratch->shapes.clear();
    // The scratch frame's shapes are gone: so are the records that point at them.
    PurgeFrame(scratch);
    m_frame = scratch;
    if (m_s > 0) m_frame->unitsPerPixel = m_s;
    ResetTool();
    m_ildaView = true;
    const auto& points = ilda.points;
    // Five points give four lines, and fewer than two leave the scratch frame empty.
    if (points.size() >= 2) {
        std::unique_ptr<CLineList> list;
        for (size_t i = 1; i < points.size(); ++i) {
            const LaserPoint& p = points[i];
            // A line takes the colour of the point it ends at, as the statistics do, so the colour
            // of the first point is not used. The alpha byte is set to opaque, which turns a point
            // of colour 0 into a black line.
            const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(ColourRed(p.colour)) << 16 |
                                  static_cast<uint32_t>(ColourGreen(p.colour)) << 8 | ColourBlue(p.colour);
            auto line = std::make_unique<CLine>(IntPoint{points[i - 1].x, points[i - 1].y}, IntPoint{p.x, p.y}, argb);
            if (!list)
                list = std::make_unique<CLineList>(std::move(line));
            else
                list->Append(std::move(line));
        }
        m_frame->shapes.push_back(std::move(list));
    }
    m_host.Repaint();
    SendLaserPoints();
}

void CDrawCanvasModel::ResetTool()
{
    tool = canvastool::Pointer;
    m_dragging = false;
    if (m_frame) m_frame->ClearSelection();
    // The selected shape may be the background image or belong to the frame shown before, which
    // clearing the current frame's selection does not reach.
    if (m_selected) m_selected->selected = false;
    m_selected = nullptr;
    m_host.SelectionChanged(nullptr);
    m_host.Repaint();
    m_active = nullptr;
    m_neighbour = nullptr;
    // Opaque red, with alpha in the top byte and red below it, the layout ShowIldaFrame builds.
    currentColour = 0xFFFF0000;
}

void CDrawCanvasModel::SendLaserPoints()
{
    if (!m_frame) return;
    const LaserFrame frame = CurrentFrameToLaserFrame();
    m_host.LaserFrameChanged(frame);
}

LaserFrame CDrawCanvasModel::CurrentFrameToLaserFrame()
{
    if (!m_frame) return {};
    return FrameToLaserFrame(*m_frame, m_ildaView);
}

// View --------------------------------------------------------------------------------------------

void CDrawCanvasModel::OnSize(int cx, int cy)
{
    // A minimised window can report a zero size. Keeping the last good scale avoids dividing by
    // zero.
    if (cx <= 0 || cy <= 0) return;
    m_clientWidth = cx;
    m_clientHeight = cy;
    const double sx = m_width / cx, sy = m_width / cy;
    // The larger scale wins, so the whole square of m_width units fits the shorter side and the
    // longer side gets a margin. At m_width 66000 and 800 by 1000 pixels, sx is 82.5 and sy is 66,
    // so m_s is 82.5 and m_offY is 200 * 82.5 / 2 = 8250.
    m_s = std::max(sx, sy);
    if (m_frame) m_frame->unitsPerPixel = m_s;
    // Pan is kept both in drawing units and in whole pixels. A change of scale must refresh the
    // pixel copy, which ToPixel and right-button panning use.
    m_panPxX = Trunc32(m_panX / m_s);
    m_panPxY = Trunc32(m_panY / m_s);
    m_offX = m_offY = 0;
    if (sx > sy)
        m_offY = (cy - cx) * m_s * 0.5;
    else
        m_offX = (cx - cy) * m_s * 0.5;
}

// Pixels run downward and drawing units upward, hence the opposite signs in y. With the 800 by
// 1000 window of OnSize and no pan, pixel (400, 500) gives x = 33000 - 33000 = 0 and y = 33000 -
// 41250 + 8250 = 0, the middle of the drawing.
IntPoint CDrawCanvasModel::MapPoint(int px, int py) const
{
    const double half = m_width / 2;
    return {Trunc32(px * m_s - half - m_offX - m_panX), Trunc32(half - py * m_s + m_offY + m_panY)};
}

// The reverse of MapPoint, measured from the middle of the client area, so the margins need no
// term of their own. It uses the whole-pixel pan and can differ from MapPoint by a fraction of a
// pixel. Before a scale is known it yields (0, 0).
void CDrawCanvasModel::ToPixel(double x, double y, double& px, double& py) const
{
    if (m_s <= 0) {
        px = py = 0;
        return;
    }
    px = m_panPxX + m_clientWidth * 0.5 + x / m_s;
    py = m_panPxY + m_clientHeight * 0.5 - y / m_s;
}

void CDrawCanvasModel::OnMouseWheel(int px, int py, int delta, bool ctrlHeld)
{
    // With the image tool the wheel resizes the visible background image and needs no Ctrl. The
    // step is proportional: a delta of 120 takes a zoom of 1.0 to 1.12, held within 0.01 to 10.
    if (tool == canvastool::Image && m_imageVisible) {
        PushUndo(std::make_unique<CImageUndo>(&m_imageShape, m_imageShape.centerX, m_imageShape.centerY, m_imageShape.zoom));
        const float z = m_imageShape.zoom;
        m_imageShape.zoom = std::clamp(z + static_cast<float>(delta) * z / 1000.0f, 0.01f, 10.0f);
        SelectImageShape();
        m_host.Repaint();
        return;
    }
    if (!ctrlHeld || m_s <= 0) return;
    const double d = delta, z = m_zoom;
    double next;
    // Zooming in multiplies and zooming out divides by the same factor, so a delta of 120 followed
    // by -120 returns to the starting zoom: 1 * 1.12 / 1.12. The limits are tested before the
    // step, so the last one may pass them, as from 9.9 to 11.088.
    if (d < 1) {
        if (z <= 0.5) return;
        next = z / (1 - d / 1000);
    } else {
        if (z >= 10) return;
        next = z * (1 + d / 1000);
    }
    const double r = next / z;
    const double oldS = m_s, oldHalf = m_width / 2, oldOffX = m_offX, oldOffY = m_offY;
    // The drawing position under the pointer, taken with the old scale. The y term is the negative
    // of what MapPoint returns, and the new pan is solved with the same sign, so the two agree.
    const double oldX = px * oldS - oldHalf - oldOffX - m_panX;
    const double oldYTerm = py * oldS - oldHalf - oldOffY - m_panY;
    m_zoom = next;
    m_width = 66000 / next;
    m_offX /= r;
    m_offY /= r;
    m_s /= r;
    const double half = m_width * 0.5;
    // MapPoint solved for the pan, so that the spot under the pointer stays there after the zoom.
    // This has to follow the new scale, width and margins.
    m_panX = Trunc32(px * m_s - half - m_offX - oldX);
    m_panY = Trunc32(py * m_s - half - m_offY - oldYTerm);
    m_panPxX = Trunc32(m_panX / m_s);
    m_panPxY = Trunc32(m_panY / m_s);
    if (m_frame) m_frame->unitsPerPixel = m_s;
    m_host.Repaint();
}

void CDrawCanvasModel::OnRightDown(int px, int py)
{
    m_panning = true;
    m_pressPxX = px;
    m_pressPxY = py;
    // The pan at the press is remembered so that moves are measured from the press and not from
    // the previous move, which keeps rounding from adding up.
    m_panStartPxX = m_panPxX;
    m_panStartPxY = m_panPxY;
}

void CDrawCanvasModel::OnRightUp() { m_panning = false; }

// Selection ---------------------------------------------------------------------------------------

void CDrawCanvasModel::Select(CShape* shape)
{
    if (m_selected && m_selected != shape) m_selected->selected = false;
    if (m_frame) {
        if (m_frame->selected && m_frame->selected != shape) m_frame->selected->selected = false;
        // The background image belongs to the model and not to a frame, so the frame never records
        // it as its selection.
        m_frame->selected = shape && shape != &m_imageShape ? shape : nullptr;
    }
    m_selected = shape;
    if (shape) shape->selected = true;
    m_host.SelectionChanged(shape);
    m_host.Repaint();
}

void CDrawCanvasModel::SelectImageShape() { Select(&m_imageShape); }

// Picks in this order: the present selection if it is still hit, then the first hit shape that is
// not a line list, then a segment. Segments are returned themselves, not the list that holds them.
// A miss clears the selection and returns null.
CShape* CDrawCanvasModel::SelectShapeAt(IntPoint point)
{
    if (!m_frame || m_clientWidth <= 0) return nullptr;
    const float u = static_cast<float>((66000.0 / m_zoom) / m_clientWidth);
    CShape* result = nullptr;
    if (m_selected && m_selected != &m_imageShape && m_selected->HitTest(point, u)) {
        result = m_selected;
    } else {
        CShape* segmentHit = nullptr;
        for (const auto& shape : m_frame->shapes) {
            if (shape.get() == m_selected) continue;
            if (shape->Kind() == ShapeKind::LineList) {
                for (const auto& segment : static_cast<CLineList&>(*shape).segments) {
                    if (segment.get() == m_selected) continue;
                    if (segment->HitTest(point, u)) {
                        segmentHit = segment.get();
                        // Leaves only this list's segments. The outer search goes on, since a
                        // later shape outside a list takes precedence and a hit in a later list
                        // replaces this one.
                        break;
                    }
                }
                continue;
            }
            if (shape->HitTest(point, u)) {
                result = shape.get();
                break;
            }
        }
        if (!result) result = segmentHit;
    }
    Select(result);
    return result;
}

// Gestures ----------------------------------------------------------------------------------------

bool CDrawCanvasModel::IsCreationTool(int code) const
{
    using namespace canvastool;
    return code == Point || code == Line || code == CustomShape || code == Rectangle || code == Circle || code == Bezier;
}

void CDrawCanvasModel::OnLeftDown(int px, int py)
{
    m_captured = true;
    // An earlier Escape must not cancel the gesture that starts here.
    m_cancel = false;
    const IntPoint point = MapPoint(px, py);
    if (tool == canvastool::Pointer) {
        BeginHandleDrag(point);
    } else if (tool == canvastool::Image) {
        if (!m_imageVisible) return;
        m_imageDragStart = point;
        m_imageSnapshot = std::make_unique<CImageUndo>(&m_imageShape, m_imageShape.centerX, m_imageShape.centerY, m_imageShape.zoom);
        m_imageDragging = true;
    } else if (tool == canvastool::Color) {
        if (CShape* shape = SelectShapeAt(point)) {
            // A shape already in the colour is only selected: nothing to undo, nothing to save.
            if (shape->colour != currentColour) {
                // The record takes the old colour, so it is made before the new one is set.
                PushUndo(std::make_unique<CColorUndo>(shape, shape->colour));
                shape->colour = currentColour;
                MarkModified();
            }
            Select(shape);
            SendLaserPoints();
        }
    } else if (IsCreationTool(tool)) {
        BeginCreate(point);
    }
}

void CDrawCanvasModel::BeginCreate(IntPoint point)
{
    using namespace canvastool;
    std::unique_ptr<CShape> shape;
    switch (tool) {
    case Point: shape = std::make_unique<CDrawPoint>(point, currentColour); break;
    case Line: shape = std::make_unique<CLine>(point, point, currentColour); break;
    case Bezier: shape = std::make_unique<CBezier>(point, point, currentColour); break;
    case CustomShape: shape = std::make_unique<CCustomShape>(point, point, currentColour); break;
    case Rectangle: shape = std::make_unique<CRectangle>(point, point, currentColour); break;
    case Circle: shape = std::make_unique<CEllipse>(point, point, currentColour); break;
    default: return;
    }
    // The shape stays outside the frame until the button is released, so Escape can drop it with
    // no undo record. m_active borrows it, which lets DragTo treat it like an existing shape.
    m_creation = std::move(shape);
    m_active = m_creation.get();
    m_press = m_last = point;
    m_dragging = true;
}

// Selects what was hit, then looks for a handle within four pixels and turns it into a tool code
// for DragTo. When no handle is near, the tool stays the pointer and the press only selects.
void CDrawCanvasModel::BeginHandleDrag(IntPoint point)
{
    CShape* s = SelectShapeAt(point);
    if (!s) return;
    const double t = 4.0 * m_s;
    auto near = [&](IntPoint p) { return PointDistance(point, p) <= t; };
    int code = 0;
    CShape* active = nullptr;
    CSegment* neighbour = nullptr;
    if (s->IsSegment()) {
        auto* segment = static_cast<CSegment*>(s);
        CLineList* list = segment->list;
        const int index = list ? list->IndexOf(segment) : -1;
        if (index < 0) return;
        const size_t i = static_cast<size_t>(index), n = list->segments.size();
        const bool bezier = s->Kind() == ShapeKind::Bezier;
        // Knots are tested before the ends, so a knot that lies within reach of an end can still
        // be pulled away from it.
        if (bezier && near(static_cast<CBezier*>(s)->Knot1())) {
            code = 22;
            active = s;
        } else if (bezier && near(static_cast<CBezier*>(s)->Knot2())) {
            code = 23;
            active = s;
        } else if (near(s->Start())) {
            // At a joint the earlier segment's end is the active point and this segment's start
            // follows as neighbour. In a closed list the first segment joins the last. Only the
            // first segment of an open list has a free start, with code 21 or 26.
            if (i > 0 || list->closed) {
                active = i > 0 ? list->segments[i - 1].get() : list->segments[n - 1].get();
                neighbour = segment;
                code = active->Kind() == ShapeKind::Bezier ? 24 : 27;
            } else {
                active = s;
                code = bezier ? 21 : 26;
            }
        } else if (near(s->End())) {
            active = s;
            if (i + 1 < n)
                neighbour = list->segments[i + 1].get();
            else if (list->closed)
                neighbour = list->segments[0].get();
            code = bezier ? 24 : 27;
        }
    } else if (IsBoxKind(s->Kind())) {
        // The offsets pair with the corners in this order. For a rectangle, base 13 gives 13 for
        // (startX, endY), 14 for (endX, startY), 11 for the start corner and 12 for the end
        // corner, the codes DragTo switches on. Reordering one array alone would move the wrong
        // corner.
        const IntPoint corners[4] = {{s->startX, s->endY}, {s->endX, s->startY}, {s->startX, s->startY}, {s->endX, s->endY}};
        const int base = s->Kind() == ShapeKind::Rectangle ? 13 : s->Kind() == ShapeKind::Ellipse ? 18 : 8;
        const int offsets[4] = {0, 1, -2, -1};
        for (int k = 0; k < 4; ++k) {
            if (near(corners[k])) {
                code = base + offsets[k];
                active = s;
                break;
            }
        }
    } else if (s->Kind() == ShapeKind::Point && near(s->Start())) {
        code = 3;
        active = s;
    }
    if (code == 0) return;
    tool = code;
    m_active = active;
    m_neighbour = neighbour;
    // The snapshot is of the pressed shape, not of m_active, which may be the segment before it.
    // It must be taken before the first DragTo.
    m_moveSnapshot = std::make_unique<CShapeMoveUndo>(s);
    m_dragging = true;
}

void CDrawCanvasModel::DragTo(IntPoint p)
{
    CShape* a = m_active;
    if (!a) return;
    switch (tool) {
    case 2:
    case 3:
        // A point keeps start and end equal, so both move together.
        a->startX = a->endX = p.x;
        a->startY = a->endY = p.y;
        break;
    case 6: case 11: case 16: case 21: case 26:
        a->startX = p.x;
        a->startY = p.y;
        break;
    case 4: case 5: case 10: case 15: case 20:
    case 7: case 12: case 17: case 24: case 27:
        a->endX = p.x;
        a->endY = p.y;
        break;
    case 8: case 13: case 18:
        a->startX = p.x;
        a->endY = p.y;
        break;
    case 9: case 14: case 19:
        a->endX = p.x;
        a->startY = p.y;
        break;
    case 22:
        static_cast<CBezier*>(a)->knot1X = p.x;
        static_cast<CBezier*>(a)->knot1Y = p.y;
        break;
    case 23:
        static_cast<CBezier*>(a)->knot2X = p.x;
        static_cast<CBezier*>(a)->knot2Y = p.y;
        break;
    default: break;
    }
    // The next segment's start is written with the same position, which keeps the joint of the
    // chain closed while it is dragged.
    if (m_neighbour) {
        m_neighbour->startX = p.x;
        m_neighbour->startY = p.y;
    }
}

void CDrawCanvasModel::OnMouseMove(int px, int py, bool leftHeld, bool rightHeld)
{
    // Panning comes first and returns, so a right-button drag does not also move a shape.
    if (rightHeld && m_panning) {
        m_panPxX = m_panStartPxX + (px - m_pressPxX);
        m_panPxY = m_panStartPxY + (py - m_pressPxY);
        m_panX = Trunc32(m_panPxX * m_s);
        m_panY = Trunc32(m_panPxY * m_s);
        m_host.Repaint();
        return;
    }
    const IntPoint point = MapPoint(px, py);
    if (tool == canvastool::Image) {
        if (m_imageDragging && leftHeld) {
            m_imageShape.centerX += point.x - m_imageDragStart.x;
            m_imageShape.centerY += point.y - m_imageDragStart.y;
            // The reference point advances with the image, since the offset is added to the centre
            // on each move.
            m_imageDragStart = point;
            m_host.Repaint();
        }
        return;
    }
    m_cursor = 0;
    if (m_dragging) {
        m_last = point;
        DragTo(point);
        m_host.Repaint();
        return;
    }
    CShape* s = m_selected;
    // The background image has no handles, so the cursor stays plain over it.
    if (!s || s == &m_imageShape) return;
    const double t = 4.0 * m_s;
    auto near = [&](IntPoint p) { return PointDistance(point, p) <= t; };
    bool hand = near(s->Start()) || (s->Kind() != ShapeKind::Point && near(s->End()));
    if (s->Kind() == ShapeKind::Bezier)
        hand = hand || near(static_cast<CBezier*>(s)->Knot1()) || near(static_cast<CBezier*>(s)->Knot2());
    if (IsBoxKind(s->Kind())) hand = hand || near({s->startX, s->endY}) || near({s->endX, s->startY});
    if (hand) m_cursor = 7;
}

void CDrawCanvasModel::OnLeftUp(int px, int py)
{
    // A release without a press seen by this canvas is ignored.
    if (!m_captured) return;
    m_captured = false;
    if (tool == canvastool::Image) {
        m_imageDragging = false;
        // A click that moved nothing leaves nothing to undo.
        if (m_imageSnapshot && (m_imageSnapshot->centerX != m_imageShape.centerX || m_imageSnapshot->centerY != m_imageShape.centerY))
            PushUndo(std::move(m_imageSnapshot));
        m_imageSnapshot.reset();
        SelectImageShape();
        m_host.Repaint();
        return;
    }
    // Escape sets m_cancel and drops the new shape, so the release that follows must add or record
    // nothing.
    if (tool == canvastool::Pointer || tool == canvastool::Color || m_cancel) return;
    const IntPoint point = MapPoint(px, py);
    if (IsCreationTool(tool)) {
        if (!m_creation || !m_frame) return;
        // The raw pointer is taken before ownership moves to the frame, because selecting the
        // shape and its undo record both need it afterwards.
        CShape* shape = m_creation.get();
        if (shape->Kind() == ShapeKind::Bezier) {
            // Knots on the straight line as last dragged, at one and two thirds.
            auto* b = static_cast<CBezier*>(shape);
            // The difference is taken in double so that far apart coordinates cannot overflow an
            // int. From (0, 0) to (900, 300) the knots become (300, 100) and (600, 200).
            const float dx = static_cast<float>(static_cast<double>(b->endX) - b->startX);
            const float dy = static_cast<float>(static_cast<double>(b->endY) - b->startY);
            b->knot1X = TruncSaturate<int32_t>(static_cast<float>(b->startX) + dx / 3.0f);
            b->knot1Y = TruncSaturate<int32_t>(static_cast<float>(b->startY) + dy / 3.0f);
            b->knot2X = TruncSaturate<int32_t>(static_cast<float>(b->startX) + dx * 2.0f / 3.0f);
            b->knot2Y = TruncSaturate<int32_t>(static_cast<float>(b->startY) + dy * 2.0f / 3.0f);
            b->spline = true;
        }
        if (shape->Kind() == ShapeKind::Point) {
            shape->startX = point.x;
            shape->startY = point.y;
        }
        shape->endX = point.x;
        shape->endY = point.y;
        m_frame->AddShape(std::move(m_creation));
        Select(shape);
        PushUndo(std::make_unique<CNewShapeUndo>(shape));
        MarkModified();
        // The tool is left as it is, so another shape of the same kind can be drawn with the next
        // press.
        m_active = nullptr;
    } else if (tool >= 3 && tool <= 27 && !HandleMoved()) {
        // A click on a handle only selects: nothing to record, join or close.
        m_active = nullptr;
        tool = canvastool::Pointer;
    } else if (tool == 21 || tool == 24 || tool == 26 || tool == 27) {
        FinishSegmentDrag(point);
        tool = canvastool::Pointer;
    } else if (tool >= 3 && tool <= 27) {
        if (m_moveSnapshot) PushUndo(CopyOf(*m_moveSnapshot));
        MarkModified();
        tool = canvastool::Pointer;
    } else {
        tool = canvastool::Pointer;
    }
    m_neighbour = nullptr;
    m_dragging = false;
    // Announces the selection again, now that its coordinates may have changed.
    if (m_selected) Select(m_selected);
    SendLaserPoints();
}

// Takes a second snapshot and compares it with the one from the press. A handle dragged away and
// back to exactly its old place therefore counts as not moved.
bool CDrawCanvasModel::HandleMoved() const
{
    // The dragged shape is the snapshot's (the pressed segment is the active one or the
    // neighbour that follows it): it changed whenever anything moved.
    if (!m_moveSnapshot) return false;
    const CShapeMoveUndo now(m_moveSnapshot->shape);
    const CShapeMoveUndo& then = *m_moveSnapshot;
    return now.startX != then.startX || now.startY != then.startY || now.endX != then.endX || now.endY != then.endY ||
           now.knot1X != then.knot1X || now.knot1Y != then.knot1Y || now.knot2X != then.knot2X || now.knot2Y != then.knot2Y;
}

void CDrawCanvasModel::FinishSegmentDrag(IntPoint point)
{
    if (m_moveSnapshot) PushUndo(CopyOf(*m_moveSnapshot));
    auto* selected = m_selected && m_selected->IsSegment() ? static_cast<CSegment*>(m_selected) : nullptr;
    CLineList* list = selected ? selected->list : nullptr;
    if (list && m_frame) {
        auto& segments = list->segments;
        if (m_neighbour) {
            auto* active = static_cast<CSegment*>(m_active);
            // A closed list's first and last segments meet at its closing joint.
            const auto isEnd = [&](const CSegment* s) { return s == segments.front().get() || s == segments.back().get(); };
            // The closing joint of a closed list: the list's ends follow it.
            if (list->closed && active && isEnd(active) && isEnd(m_neighbour)) {
                list->startX = list->endX = active->endX;
                list->startY = list->endY = active->endY;
            }
        } else {
            // Without a neighbour the dragged end is a free end of an open list. The list keeps
            // its own start and end beside those of its segments, so they are brought up to date
            // before the search for a drop target.
            const bool isStart = tool == 21 || tool == 26;
            if (isStart && selected == segments.front().get()) {
                list->startX = selected->startX;
                list->startY = selected->startY;
            } else if (!isStart && selected == segments.back().get()) {
                list->endX = selected->endX;
                list->endY = selected->endY;
            }
            // The list whose end the dragged end was dropped on: itself (closing it) or another.
            const float r = static_cast<float>(4.0 * 65536.0 / std::max(1, m_clientWidth));
            CLineList* target = nullptr;
            bool targetAtStart = false;
            for (const auto& shape : m_frame->shapes) {
                if (shape->Kind() != ShapeKind::LineList) continue;
                auto* other = static_cast<CLineList*>(shape.get());
                if (other == list) {
                    // A single segment cannot close on itself. For a longer list only the opposite
                    // end is tested, because the dragged end lies at the drop point anyway.
                    if (other->segments.size() < 2) continue;
                    const IntPoint end = isStart ? other->End() : other->Start();
                    if (PointDistance(point, end) <= r) {
                        target = other;
                        targetAtStart = !isStart;
                        break;
                    }
                    continue;
                }
                // The first list in frame order within reach is taken, and its start is tried
                // before its end.
                if (PointDistance(point, other->Start()) <= r) {
                    target = other;
                    targetAtStart = true;
                    break;
                }
                if (PointDistance(point, other->End()) <= r) {
                    target = other;
                    targetAtStart = false;
                    break;
                }
            }
            if (target == list) {
                // The dragged end snaps onto the other end, so the chain closes exactly.
                if (isStart) {
                    segments.front()->startX = list->startX = list->endX;
                    segments.front()->startY = list->startY = list->endY;
                } else {
                    segments.back()->endX = list->endX = list->startX;
                    segments.back()->endY = list->endY = list->startY;
                }
                list->closed = true;
            } else if (target) {
                // Make the dragged end this list's end and the target's start, then append.
                if (isStart) list->ReverseDirection();
                if (!targetAtStart) target->ReverseDirection();
                m_frame->JoinLists(list, target);
            }
        }
    }
    m_active = nullptr;
    MarkModified();
}

void CDrawCanvasModel::OnKeyDown(Key key)
{
    if (key == Key::Escape) {
        tool = canvastool::Pointer;
        // m_active may point at the shape being created, so it is cleared before that shape is
        // destroyed.
        m_active = nullptr;
        m_neighbour = nullptr;
        m_dragging = false;
        m_cancel = true;
        m_creation.reset();
        m_host.Repaint();
        return;
    }
    // Deleting waits until no drag is under way, since m_active and m_neighbour could point at the
    // shape. Redo is cleared here because the record goes straight onto the undo stack without
    // PushUndo.
    if (key == Key::Delete && !m_dragging && m_selected && m_selected != &m_imageShape) {
        CurrentStacks().redo.clear();
        DeleteSelectedShape(m_selected, &CurrentStacks().undo);
    }
}

// Undo --------------------------------------------------------------------------------------------

void CDrawCanvasModel::DeleteSelectedShape(CShape* shape, Stack* stack)
{
    if (!m_frame) return;
    std::unique_ptr<CShape> taken = m_frame->RemoveShape(shape);
    if (m_selected == shape) m_selected = nullptr;
    if (taken) {
        taken->selected = false;
        if (stack)
            stack->push_back(std::make_unique<CDeleteShapeUndo>(std::move(taken)));
    }
    Select(nullptr);
    MarkModified();
    SendLaserPoints();
}

// Takes the newest record from one stack, carries it out and puts its opposite on the other. After
// drawing a rectangle, undo holds a new-shape record; undoing moves the shape into a delete record
// on redo; redoing puts it back in the frame with a new-shape record on undo.
void CDrawCanvasModel::ApplyUndo(bool undo)
{
    if (!m_frame) return;
    Stacks& stacks = CurrentStacks();
    Stack& from = undo ? stacks.undo : stacks.redo;
    Stack& to = undo ? stacks.redo : stacks.undo;
    if (from.empty()) return;
    MarkModified();
    std::unique_ptr<CUndo> record = std::move(from.back());
    from.pop_back();
    CShape* shape = record->shape;
    if (auto* deleted = dynamic_cast<CDeleteShapeUndo*>(record.get())) {
        to.push_back(std::make_unique<CNewShapeUndo>(shape));
        m_frame->AddShape(deleted->Release());
    } else if (dynamic_cast<CNewShapeUndo*>(record.get())) {
        if (!m_frame->Contains(shape)) return;  // not this frame's shape any more
        DeleteSelectedShape(shape, &to);
        // The shape now belongs to a record and not to the frame, so it must not be selected
        // below.
        shape = nullptr;
    } else {
        // The image is let through because no frame contains it. A record for another shape no
        // longer in the frame is dropped.
        if (shape != &m_imageShape && !m_frame->Contains(shape)) return;
        // The present state has to be captured before Apply overwrites it, or the opposite step
        // would restore nothing.
        to.push_back(record->Capture());
        record->Apply();
    }
    Select(shape);
    SendLaserPoints();
}

void CDrawCanvasModel::OnPropertyChanged(const ShapePropertyItem& item, const PropertyValue& value)
{
    if (!item.shape) return;
    std::unique_ptr<CUndo> record = item.shape->OnPropertyChanged(value, item.id);
    // A null record means there is nothing to undo, so the drawing is not marked modified. The
    // repaint and the laser update follow either way.
    if (record) {
        PushUndo(std::move(record));
        MarkModified();
    }
    m_host.Repaint();
    SendLaserPoints();
}

// Background image --------------------------------------------------------------------------------

void CDrawCanvasModel::SetImage(bool loaded, float width, float height)
{
    m_imageLoaded = loaded;
    m_imageWidth = width;
    m_imageHeight = height;
    m_imageShape.centerX = 0;
    m_imageShape.centerY = 0;
    m_imageShape.zoom = 1.0f;
    m_imageVisible = loaded;
}

void CDrawCanvasModel::SetImageVisible(bool visible)
{
    // An image that is not loaded cannot be made visible, whatever the caller asks.
    m_imageVisible = visible && m_imageLoaded;
    if (tool == canvastool::Image) Select(m_imageVisible ? &m_imageShape : nullptr);
    m_host.Repaint();
}

void CDrawCanvasModel::ZoomImage(bool in)
{
    PushUndo(std::make_unique<CImageUndo>(&m_imageShape, m_imageShape.centerX, m_imageShape.centerY, m_imageShape.zoom));
    const float z = m_imageShape.zoom;
    m_imageShape.zoom = in ? z - 0.12f * z : z + 0.12f * z;
    m_host.Repaint();
}

// The longer side spans 65536 units times the zoom. An 800 by 400 image at zoom 1, centred on 0,
// has ratio 2 and gives x -32768, y 16384, width 65536 and height -32768. y is the top edge and
// the height is negative because drawing units run upward.
void CDrawCanvasModel::ImageRect(double& x, double& y, double& width, double& height) const
{
    const double g = m_imageShape.zoom;
    // Without a height the image is treated as square, which avoids dividing by zero.
    const double a = m_imageHeight > 0 ? static_cast<double>(m_imageWidth) / m_imageHeight : 1.0;
    const double cx = m_imageShape.centerX, cy = m_imageShape.centerY;
    if (a >= 1) {
        x = cx - 32768 * g;
        y = cy + 32768 * g / a;
        width = 65536 * g;
        height = -65536 * g / a;
    } else {
        x = cx - 32768 * g * a;
        y = cy + 32768 * g;
        width = 65536 * g * a;
        height = -65536 * g;
    }
}

void CDrawCanvasModel::PaintShapes(IShapePainter& painter) const
{
    const float w = static_cast<float>(m_s);
    if (m_frame)
        for (const auto& shape : m_frame->shapes) shape->Draw(painter, w);
    // The shape being drawn is not in the frame yet, so it is painted separately, on top of the
    // others.
    if (m_creation) m_creation->Draw(painter, w);
}
