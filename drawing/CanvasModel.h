// The drawing canvas without its window: the view transform between client pixels and laser
// units (zoom, pan, centring of the laser square), the gestures of every tool (create, select,
// drag handles and joints, paint colours, drag and zoom the background image), the undo and redo
// stacks, the statistics of a shown ILDA frame and the laser frame of the current frame. The
// window forwards its input here and paints what this model says; the model tells the window
// through ICanvasHost. Undo records belong to their drawing frame: each frame has its own pair
// of stacks, and only the current frame's records are undone or redone. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "core/LaserFrame.h"
#include "drawing/BoxShapes.h"
#include "drawing/Drawing.h"
#include "drawing/Segments.h"
#include "drawing/ShapeUndo.h"

// What the canvas tells its window and frame, synchronously.
class ICanvasHost {
public:
    // The current frame's laser points changed; frame lives only during the call.
    virtual void LaserFrameChanged(const LaserFrame& frame) = 0;
    // The selected shape changed (null: nothing selected).
    virtual void SelectionChanged(CShape* shape) = 0;
    virtual void Repaint() = 0;

protected:
    ~ICanvasHost() = default;
};

// Tool and drag codes.
namespace canvastool {
inline constexpr int Pointer = 0;
inline constexpr int Image = 1;
inline constexpr int Point = 2;
inline constexpr int Line = 4;
inline constexpr int CustomShape = 5;
inline constexpr int Rectangle = 10;
inline constexpr int Circle = 15;
inline constexpr int Bezier = 20;
inline constexpr int Color = 25;
}  // namespace canvastool

struct FrameStatistics {
    int32_t points = 0;
    int32_t averageBlankJump = 0;
    int32_t averageLitJump = 0;
    int32_t repeatedLit = 0;
    int32_t repeatedBlank = 0;
};

FrameStatistics ComputeFrameStatistics(const LaserFrame& frame);
std::wstring FormatFrameStatistics(const FrameStatistics& statistics);

class CDrawCanvasModel {
public:
    using Stack = std::deque<std::unique_ptr<CUndo>>;
    enum class Key { Escape, Delete };

    explicit CDrawCanvasModel(ICanvasHost& host);
    ~CDrawCanvasModel();
    CDrawCanvasModel(const CDrawCanvasModel&) = delete;
    CDrawCanvasModel& operator=(const CDrawCanvasModel&) = delete;

    void SetDrawing(CDrawing* drawing) { m_drawing = drawing; }
    CDrawing* Drawing() const { return m_drawing; }
    DrawingFrame* CurrentFrame() const { return m_frame; }

    // Shows a frame of the drawing (or an ILDA frame as lines in the scratch frame, whose
    // records are dropped).
    void ShowDrawingFrame(DrawingFrame* frame);
    void ShowIldaFrame(const LaserFrame& ilda, DrawingFrame* scratch);
    void ResetTool();
    // A frame of the drawing is going: its records go with it.
    void PurgeFrame(const DrawingFrame* frame);

    // View. A size with a zero width or height is ignored.
    void OnSize(int width, int height);
    IntPoint MapPoint(int px, int py) const;
    // Laser units to client pixels (for painting).
    void ToPixel(double x, double y, double& px, double& py) const;
    double UnitsPerPixel() const { return m_s; }
    double Zoom() const { return m_zoom; }
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }

    // Input, in client pixels.
    void OnLeftDown(int px, int py);
    void OnLeftUp(int px, int py);
    void OnRightDown(int px, int py);
    void OnRightUp();
    void OnMouseMove(int px, int py, bool leftHeld, bool rightHeld);
    void OnMouseWheel(int px, int py, int delta, bool ctrlHeld);
    void OnKeyDown(Key key);
    bool HasCapture() const { return m_captured || m_panning; }

    // Undo (from the undo stack to the redo stack) or redo (the reverse).
    void ApplyUndo(bool undo);
    bool CanUndo() const;
    bool CanRedo() const;
    size_t UndoCount() const;
    size_t RedoCount() const;
    void DeleteSelectedShape(CShape* shape, Stack* stack);
    void OnPropertyChanged(const ShapePropertyItem& item, const PropertyValue& value);
    // The background image's zoom commands: z -/+ 12 %, recorded for undo.
    void ZoomImage(bool in);
    LaserFrame CurrentFrameToLaserFrame();

    // Background image.
    void SetImage(bool loaded, float width, float height);
    void SetImageVisible(bool visible);
    bool ImageLoaded() const { return m_imageLoaded; }
    bool ImageVisible() const { return m_imageVisible; }
    // The rectangle the image fills: x, y of its top-left corner, width and height (negative
    // height: +y up), in laser units.
    void ImageRect(double& x, double& y, double& width, double& height) const;
    CImageShape& ImageShape() { return m_imageShape; }
    void SelectImageShape();

    void PaintShapes(IShapePainter& painter) const;

    int tool = canvastool::Pointer;
    uint32_t currentColour = 0xFFFF0000;  // 0xAARRGGBB
    int CursorCode() const { return m_cursor; }
    CShape* Selected() const { return m_selected; }
    CShape* UnderCreation() const { return m_creation.get(); }
    bool Dragging() const { return m_dragging; }
    bool IldaView() const { return m_ildaView; }
    const FrameStatistics& Statistics() const { return m_statistics; }

private:
    struct Stacks {
        Stack undo, redo;
    };
    Stacks& CurrentStacks();
    const Stacks* FindStacks() const;
    void PushUndo(std::unique_ptr<CUndo> record);
    void Select(CShape* shape);
    CShape* SelectShapeAt(IntPoint point);
    void BeginCreate(IntPoint point);
    void BeginHandleDrag(IntPoint point);
    void DragTo(IntPoint point);
    // Whether the handle drag under way changed the dragged shape.
    bool HandleMoved() const;
    void FinishSegmentDrag(IntPoint point);
    void SendLaserPoints();
    void MarkModified();
    bool IsCreationTool(int code) const;

    ICanvasHost& m_host;
    CDrawing* m_drawing = nullptr;
    DrawingFrame* m_frame = nullptr;
    std::map<const DrawingFrame*, Stacks> m_stacks;

    // View.
    double m_width = 66000;  // visible width W in laser units
    double m_zoom = 1.0;
    double m_s = 0;          // laser units per pixel
    double m_offX = 0, m_offY = 0;
    int32_t m_panX = 0, m_panY = 0;
    int32_t m_panPxX = 0, m_panPxY = 0;
    int32_t m_panStartPxX = 0, m_panStartPxY = 0;
    int m_pressPxX = 0, m_pressPxY = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
    bool m_panning = false;

    // Editing.
    CShape* m_selected = nullptr;
    CShape* m_active = nullptr;
    CSegment* m_neighbour = nullptr;
    std::unique_ptr<CShape> m_creation;
    IntPoint m_press, m_last;
    bool m_dragging = false;
    bool m_cancel = false;
    bool m_captured = false;
    bool m_ildaView = false;
    FrameStatistics m_statistics;
    std::unique_ptr<CShapeMoveUndo> m_moveSnapshot;
    int m_cursor = 0;

    // Background image.
    bool m_imageLoaded = false;
    bool m_imageVisible = false;
    float m_imageWidth = 0, m_imageHeight = 0;
    CImageShape m_imageShape;
    IntPoint m_imageDragStart;
    bool m_imageDragging = false;
    std::unique_ptr<CImageUndo> m_imageSnapshot;
};
