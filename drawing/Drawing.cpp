/*
 * Builds and edits the frames of a drawing and turns them into laser points. Segments enter a
 * frame through AddShape, which merges line lists whose ends meet, and leave through RemoveShape,
 * which can split a list again. For output, OrderShapesForOutput picks the order and prepares each
 * shape, FrameToLaserFrame then fetches and clips the paths, and SaveDrawingAsIlda writes the
 * result through a temporary file.
 */
#include "drawing/Drawing.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/LaserClipRect.h"
#include "drawing/BoxShapes.h"
#include "drawing/Segments.h"
#include "model/DocumentFactory.h"
#include "platform/Text.h"
#include "platform/Uuid.h"
#include "platform/Xml.h"

// Frame --------------------------------------------------------------------------------------------

DrawingFrame::~DrawingFrame() = default;

std::unique_ptr<DrawingFrame> DrawingFrame::Copy()
{
    // Clearing first means the selected shape carries no flag when it is cloned, so the copy,
    // whose own pointer starts null, does not inherit one.
    ClearSelection();
    auto copy = std::make_unique<DrawingFrame>();
    copy->unitsPerPixel = unitsPerPixel;
    for (const auto& shape : shapes) copy->shapes.push_back(shape->Clone());
    return copy;
}

void DrawingFrame::ClearSelection()
{
    if (selected) selected->selected = false;
    selected = nullptr;
}

bool DrawingFrame::Contains(const CShape* shape) const
{
    if (!shape) return false;
    for (const auto& s : shapes) {
        if (s.get() == shape) return true;
        // IsSegment guards the cast and reads the object, so the pointer passed in must still
        // refer to a living shape.
        if (s->Kind() == ShapeKind::LineList && shape->IsSegment() &&
            static_cast<const CLineList&>(*s).IndexOf(static_cast<const CSegment*>(shape)) >= 0)
            return true;
    }
    return false;
}

std::optional<DrawingFrame::ListEnd> DrawingFrame::FindListEnd(IntPoint point) const
{
    // At 66 units per pixel the radius is 264 laser units; at the default of 0 only coinciding
    // ends match.
    const double radius = 4.0 * unitsPerPixel;
    for (const auto& s : shapes) {
        if (s->Kind() != ShapeKind::LineList) continue;
        auto* list = static_cast<CLineList*>(s.get());
        if (PointDistance(point, list->Start()) <= radius) return ListEnd{list, true};
        if (PointDistance(point, list->End()) <= radius) return ListEnd{list, false};
    }
    return std::nullopt;
}

void DrawingFrame::AddShape(std::unique_ptr<CShape> shape)
{
    if (!shape) return;
    switch (shape->Kind()) {
    case ShapeKind::Point:
    case ShapeKind::Ellipse:
    case ShapeKind::Rectangle:
    case ShapeKind::CustomShape: shapes.push_back(std::move(shape)); return;
    case ShapeKind::Line:
    case ShapeKind::Bezier: break;
    default: return;  // not a frame's shape: dropped
    }
    std::unique_ptr<CSegment> s(static_cast<CSegment*>(shape.release()));
    const IntPoint start = s->Start(), end = s->End();
    // Both ends are looked up before the segment goes in, because attaching it moves an end of the
    // list and the second lookup could find the segment itself.
    const std::optional<ListEnd> a = FindListEnd(start);
    const std::optional<ListEnd> b = FindListEnd(end);
    bool reversed = false;
    if (a) {
        if (a->atStart) {
            // Start meets start, so the segment is turned round to end at that point; its former
            // end becomes the list's new start.
            s->Reverse();
            reversed = true;
            a->list->PushFront(std::move(s));
        } else {
            a->list->Append(std::move(s));
        }
        if (!b) return;
        if (b->list == a->list) {
            // Meeting one list at opposite ends closes it; a short segment with both ends near the
            // same list end leaves it open.
            a->list->closed = a->atStart != b->atStart;
            return;
        }
        // The joint with the second list lies at the first list's start if the segment was
        // reversed, otherwise at its end. Appending b's list needs it at the end, being appended
        // to b's list needs it at the start. Example: reversed with b at a start gives true ==
        // true, so the first list is turned before b's segments follow.
        if (reversed == b->atStart) a->list->ReverseDirection();
        if (b->atStart)
            JoinLists(a->list, b->list);
        else
            JoinLists(b->list, a->list);
        return;
    }
    if (b) {
        if (b->atStart) {
            b->list->PushFront(std::move(s));
        } else {
            s->Reverse();
            b->list->Append(std::move(s));
        }
        return;
    }
    shapes.push_back(std::make_unique<CLineList>(std::move(s)));
}

std::unique_ptr<CShape> DrawingFrame::RemoveShape(CShape* shape)
{
    if (!Contains(shape)) return nullptr;
    if (selected == shape) ClearSelection();
    if (shape->IsSegment()) {
        auto* segment = static_cast<CSegment*>(shape);
        CLineList* list = segment->list;
        auto [taken, split] = list->RemoveSegment(segment);
        // The list may be destroyed just below, so the removed segment must not keep pointing to
        // it.
        taken->list = nullptr;
        if (list->segments.empty()) {
            shapes.erase(std::find_if(shapes.begin(), shapes.end(), [&](const auto& s) { return s.get() == list; }));
        }
        if (split) shapes.push_back(std::move(split));
        return std::unique_ptr<CShape>(std::move(taken));
    }
    // Contains has already found this pointer, so the search cannot reach end().
    auto it = std::find_if(shapes.begin(), shapes.end(), [&](const auto& s) { return s.get() == shape; });
    std::unique_ptr<CShape> taken = std::move(*it);
    shapes.erase(it);
    return taken;
}

void DrawingFrame::JoinLists(CLineList* target, CLineList* source)
{
    if (!target || !source || target == source) return;
    for (auto& segment : source->segments) target->Append(std::move(segment));
    // Only null pointers are left after the moves. Erasing the source from shapes destroys it, so
    // callers must not use it afterwards.
    source->segments.clear();
    auto it = std::find_if(shapes.begin(), shapes.end(), [&](const auto& s) { return s.get() == source; });
    if (it != shapes.end()) shapes.erase(it);
}

void DrawingFrame::EraseAt(size_t position)
{
    if (position >= shapes.size()) return;
    // A selected segment is owned by its list and would dangle once the list is erased; the
    // selection is cleared while its flag can still be written.
    if (selected && (selected == shapes[position].get() ||
                     (selected->IsSegment() && static_cast<CSegment*>(selected)->list == shapes[position].get())))
        ClearSelection();
    shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(position));
}

// Document -----------------------------------------------------------------------------------------

CDrawing::CDrawing(XmlReader& reader)
{
    // Shapes wait here until their frame's end tag arrives, so a frame cut off midway is dropped
    // as a whole.
    std::vector<std::unique_ptr<CShape>> pending;
    while (reader.Read() == XmlReader::Status::Node) {
        if (reader.NodeType() == XmlNodeType::EndElement) {
            if (reader.LocalName() == L"Frame") {
                auto& frame = AddFrame();
                frame.shapes = std::move(pending);
                pending.clear();
            }
            continue;
        }
        if (reader.NodeType() != XmlNodeType::Element) continue;
        const std::wstring name = reader.LocalName();
        if (name == L"Frame") {
            pending.clear();
            // A self-closing Frame produces no EndElement node, so its empty frame is added here.
            if (reader.IsEmptyElement()) AddFrame();
        } else if (name == L"P") {
            pending.push_back(std::make_unique<CDrawPoint>(reader));
        } else if (name == L"E") {
            pending.push_back(std::make_unique<CEllipse>(reader));
        } else if (name == L"R") {
            pending.push_back(std::make_unique<CRectangle>(reader));
        } else if (name == L"CS") {
            pending.push_back(std::make_unique<CCustomShape>(reader));
        } else if (name == L"LL") {
            pending.push_back(std::make_unique<CLineList>(reader));
        }
    }
}

CDrawing::CDrawing(IldaFile ilda) : fromIlda(true), ildaFile(std::move(ilda)) { AddFrame(); }

CDrawing::~CDrawing() = default;

void CDrawing::WriteXml(XmlWriter& writer) const
{
    // Units per pixel, selection and the ILDA frames are not written; a loaded drawing has their
    // defaults.
    writer.XsiTypeAttribute(L"Drawing");
    writer.StartElement(L"Frames");
    for (const auto& frame : frames) {
        writer.StartElement(L"Frame");
        for (const auto& shape : frame->shapes) shape->WriteXml(writer);
        writer.EndElement();
    }
    writer.EndElement();
}

DrawingFrame& CDrawing::AddFrame()
{
    frames.push_back(std::make_unique<DrawingFrame>());
    return *frames.back();
}

void CDrawing::DeleteFrame(size_t index)
{
    if (index < frames.size()) frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(index));
}

void CDrawing::CopyFrame(size_t index)
{
    if (index >= frames.size()) return;
    auto copy = frames[index]->Copy();
    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
}

void CDrawing::SwapFrames(size_t i, size_t j)
{
    // Only the owning pointers change places, so each frame keeps its address and records keyed by
    // that address stay with its content.
    if (i < frames.size() && j < frames.size()) std::swap(frames[i], frames[j]);
}

std::vector<LaserFrame> CDrawing::ToLaserFrames()
{
    std::vector<LaserFrame> out;
    out.reserve(frames.size());
    for (auto& frame : frames) out.push_back(FrameToLaserFrame(*frame, fromIlda));
    return out;
}

// Output -------------------------------------------------------------------------------------------

std::vector<CShape*> OrderShapesForOutput(DrawingFrame& frame)
{
    std::vector<CShape*> remaining;
    remaining.reserve(frame.shapes.size());
    for (const auto& shape : frame.shapes) remaining.push_back(shape.get());
    std::vector<CShape*> order;
    order.reserve(remaining.size());
    IntPoint p{0, 0};
    while (!remaining.empty()) {
        // Each round measures every remaining shape from p, so n shapes cost n(n+1)/2 calls. With
        // nearest ends 500 and 200 away from (0, 0), the second shape goes first, and the other is
        // measured again from its far end.
        double best = 1e11;
        size_t candidate = 0;
        NearestEndResult chosen{};
        for (size_t i = 0; i < remaining.size(); ++i) {
            const NearestEndResult r = remaining[i]->NearestEnd(p);
            // Strictly less keeps the earlier shape on a tie, so equal distances follow the
            // frame's order.
            if (r.distance < best) {
                best = r.distance;
                candidate = i;
                chosen = r;
            }
        }
        CShape* shape = remaining[candidate];
        // The choice is stored in the shape because its points are fetched only after the whole
        // order is known.
        shape->SetStartVertex(chosen.vertex);
        shape->nearEndId = chosen.nearEndId;
        shape->farEndId = chosen.farEndId;
        order.push_back(shape);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(candidate));
        p = chosen.farEnd;
    }
    return order;
}

LaserFrame FrameToLaserFrame(DrawingFrame& frame, bool verticesOnly)
{
    LaserFrame result;
    LaserFrame part;
    part.isEmpty = false;
    for (CShape* shape : OrderShapesForOutput(frame)) {
        const VertexPath path = shape->GetPoints(verticesOnly);
        // One part serves all shapes, so the previous shape's points are dropped first.
        part.points.clear();
        FullFrameClip.ClipInto(path, part.points);
        result.Append(part);
    }
    return result;
}

void RegisterDrawingDocumentKinds(CDocumentKinds& kinds)
{
    kinds.RegisterXmlType(L"Drawing", [](XmlReader& reader) -> std::unique_ptr<CKorvantelFile> {
        return std::make_unique<CDrawing>(reader);
    });
    kinds.RegisterExtension(L".ild", [](const std::wstring& path) -> std::unique_ptr<CKorvantelFile> {
        return std::make_unique<CDrawing>(ReadIldaFile(path));
    });
}

void SaveDrawingAsIlda(CDrawing& drawing, const std::wstring& path, int formatCode)
{
    std::vector<LaserFrame> frames = drawing.ToLaserFrames();
    // Blanked lead-ins carry 0xFF000000; indexed formats would write them as lit black.
    for (LaserFrame& frame : frames)
        for (LaserPoint& p : frame.points)
            if ((p.colour & 0xFFFFFF) == 0) p.colour = 0;

    const std::filesystem::path target = PathFromWide(path);
    std::filesystem::path temp = target;
    // The suffix extends the full target name, so the temporary file lies in the same folder and
    // the rename needs no copy across volumes.
    temp += PathFromWide(L"." + NewUuidText() + L".tmp");
    try {
        CIldaFileWriter writer(PathToWide(temp), formatCode, static_cast<int>(frames.size()));
        for (const LaserFrame& frame : frames) writer.WriteFrame(frame);
        // This must precede the rename: an error up to here leaves the old target untouched.
        writer.Close();
        std::error_code ec;
        std::filesystem::rename(temp, target, ec);
        if (ec) throw std::runtime_error(ec.message());
    } catch (...) {
        // Unwinding has already destroyed the writer. The error_code overload does not throw, so a
        // failed cleanup cannot replace the exception passed on below.
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
}
