// The drawing document (".kvld", xsi:type "Drawing"): an ordered list of frames, each an ordered
// list of shapes, and, for a drawing opened from an ILDA file, that file's frames. DrawingFrame
// keeps line lists connected as segments are added and removed. CDrawing::ToLaserFrames turns
// every frame into one laser frame; conversion writes into the shapes (end ids, start vertices,
// reversed lists), so a drawing is converted by one thread at a time and not while edited.
// The document lives on the UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "core/LaserFrame.h"
#include "drawing/Shape.h"
#include "model/KorvantelFile.h"

class CDocumentKinds;
class CLineList;
class XmlReader;

struct DrawingFrame {
    DrawingFrame() = default;
    ~DrawingFrame();
    DrawingFrame(const DrawingFrame&) = delete;
    DrawingFrame& operator=(const DrawingFrame&) = delete;

    // Clones of every shape in order, units per pixel copied, nothing selected; this frame's
    // selection is cleared.
    std::unique_ptr<DrawingFrame> Copy();
    // Takes the shape: a free-standing shape is appended; a segment joins the line lists whose
    // ends lie within 4 pixels of its ends, or starts a list of its own.
    void AddShape(std::unique_ptr<CShape> shape);
    // Hands the shape back (null when it is not in this frame). A removed segment may split its
    // list or leave it empty (then the list goes).
    std::unique_ptr<CShape> RemoveShape(CShape* shape);
    // Moves the source's segments onto the end of target; the source leaves the frame.
    void JoinLists(CLineList* target, CLineList* source);
    struct ListEnd {
        CLineList* list = nullptr;
        bool atStart = false;
    };
    // The first list whose start (tested first) or end lies within 4 x unitsPerPixel.
    std::optional<ListEnd> FindListEnd(IntPoint point) const;
    void EraseAt(size_t position);
    // Clears the selected flag and pointer.
    void ClearSelection();
    // True when the shape is one of the frame's shapes or a segment of one of its lists.
    bool Contains(const CShape* shape) const;

    std::vector<std::unique_ptr<CShape>> shapes;
    double unitsPerPixel = 0;
    CShape* selected = nullptr;  // not owned
};

class CDrawing : public CKorvantelFile {
public:
    // A new drawing: no frames (the editor adds the first), not from ILDA.
    CDrawing() = default;
    // The body of a drawing file, the reader standing on the root element. Malformed XML or an
    // early end stops reading quietly, keeping the frames whose end was read; a shape attribute
    // that is not a number throws ("invalid stoi argument", "stoi argument out of range").
    explicit CDrawing(XmlReader& reader);
    // A drawing showing the frames of an ILDA file: one empty scratch frame.
    explicit CDrawing(IldaFile ilda);
    ~CDrawing() override;

    void WriteXml(XmlWriter& writer) const override;

    // One laser frame per drawing frame, in order.
    std::vector<LaserFrame> ToLaserFrames();

    DrawingFrame& AddFrame();
    void DeleteFrame(size_t index);
    // Inserts the copy of frame i at i + 1.
    void CopyFrame(size_t index);
    // Frames i and j exchange their shapes, units per pixel and selection.
    void SwapFrames(size_t i, size_t j);

    bool fromIlda = false;
    std::vector<std::unique_ptr<DrawingFrame>> frames;  // frames keep their address for the undo stacks
    IldaFile ildaFile;
};

// The frame's shapes (not owned) in output order: from (0, 0), always the shape whose nearest end
// is nearest to the last far end. Writes each shape's end ids and start vertex.
std::vector<CShape*> OrderShapesForOutput(DrawingFrame& frame);

// The frame as one laser frame: shapes in output order, each path clipped to the scan field and
// joined with blanked travel. verticesOnly for drawings read from ILDA files.
LaserFrame FrameToLaserFrame(DrawingFrame& frame, bool verticesOnly);

// Adds the drawing kind (xsi:type "Drawing") to the table of document kinds.
void RegisterDrawingDocumentKinds(CDocumentKinds& kinds);

// Writes the laser frames of the drawing as an ILDA file of format 0, 1, 4 or 5, replacing the
// file only when the whole file was written. Points whose red, green and blue are 0 are written
// blanked. Throws std::runtime_error with the reason.
void SaveDrawingAsIlda(CDrawing& drawing, const std::wstring& path, int formatCode);
