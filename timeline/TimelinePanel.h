// The layer panels of the timeline: plain objects (not windows), one per layer, held by the
// timeline by shared pointer and named by id in notifications. A panel paints its layer's strip
// into an RGBA raster (cached until something drops it) and answers the mouse, keys, context
// menu, menu commands and drops that the timeline routes to it. The base does what all layers
// share: selecting an element, moving it by drag and drop or the arrow keys, resizing it by its
// edges with frame snapping and neighbour limits, deleting and copying it, and the layer menu.
// Every edit is an undo action applied with quiet false and pushed on the project's stack.
// Strip pixels are those of the timeline's x (see TimeScale); times in ms. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Raster.h"
#include "timeline/DropData.h"
#include "timeline/TimelineMenu.h"

class CAction;
class CLayer;
class CProject;
class CTimedElement;
class TimelineController;

enum class PanelKey { Escape, Left, Right, Delete, Other };

// Strip background of the project's selected layer (dark grey) and of the others (black).
inline constexpr uint32_t kSelectedLayerBackground = 0xFF323232u;
inline constexpr uint32_t kLayerBackground = 0xFF000000u;
inline constexpr uint32_t kSelectionFrame = 0xFF0000FFu;      // pure red, 0xAABBGGRR
inline constexpr uint32_t kResizeOutline = 0xFF75894Eu;       // RGB (78, 137, 117)

class CTimelinePanel {
public:
    CTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer, int height);
    virtual ~CTimelinePanel();
    CTimelinePanel(const CTimelinePanel&) = delete;
    CTimelinePanel& operator=(const CTimelinePanel&) = delete;

    // The drag kind of this panel's elements.
    virtual DragKind GetClipboardFormat() const = 0;
    // The strip, width pixels wide and Height() high, rebuilt when it was dropped.
    virtual const RgbaRaster& Paint(int width);
    // The text drawn over the strip (red, 8 point), empty for none.
    virtual std::wstring LabelText() const { return {}; }
    // Whether the strip's background is a rectangle outlined in black (else a plain fill).
    virtual bool OutlinesBackground() const { return false; }
    virtual DropEffect OnDragEnter(const DropData& data, int32_t keyState, int x, int y);
    virtual DropEffect OnDragOver(const DropData& data, int32_t keyState, int x, int y);
    // A drop the drag-over accepted: the element moves here at the snapped time.
    virtual bool OnDrop(const DropData& data, DropEffect effect, int x, int y, int32_t keyState);
    virtual void OnLButtonDown(int32_t flags, int x, int y);
    virtual void OnRButtonDown(int32_t flags, int x, int y);
    // Ends a resize with a change of start or end time.
    virtual void OnLButtonUp(int32_t flags, int x, int y);
    virtual void OnContextMenu(int x, int y, MenuModel& menu, TimelineMenuItems& items);
    virtual void OnCommand(int id, const TimelineMenuItem& item);
    virtual void OnMouseMove(int32_t flags, int x, int y);
    void OnKeyDown(PanelKey key);

    // Layer pass-through of the previews: animation and effect layers.
    bool ShowsFrames() const;

    uint64_t Id() const { return m_id; }
    const std::shared_ptr<CLayer>& Layer() const { return m_layer; }
    int Height() const { return m_height; }
    int32_t Scroll() const { return m_scroll; }
    void SetScroll(int32_t scroll) { m_scroll = scroll; }
    // Changes with every dropped strip, so a window's copy can tell it is stale.
    uint64_t StripVersion() const { return m_stripVersion; }
    void DropStrip();
    bool HasStrip() const { return m_stripValid; }

    int DragMode() const { return m_dragMode; }
    bool Moved() const { return m_moved; }
    int32_t NewStart() const { return m_newStart; }
    int32_t NewEnd() const { return m_newEnd; }

    // The panel's time under x (not snapped) and x of a time.
    int32_t TimeAt(int x) const;
    int XOf(int32_t t) const;
    // The project's selected element when it lies on this panel's layer.
    std::shared_ptr<CTimedElement> SelectedElement() const;

    // The layer does not feed layer: neither directly nor through the sources of its sources.
    static bool IsNotSourceOf(const std::vector<CLayer*>& sources, const CLayer* layer);

protected:
    CProject* Project() const;
    // Do (false), push, drop the strip.
    void Push(std::unique_ptr<CAction> action);
    // The element strips, the selection frame and the resize outline.
    void PaintElements(RgbaRaster& strip, int width);
    // Accepts a dragged element of this panel's kind with the placement rules.
    DropEffect AcceptElement(const DropData& data, int32_t keyState, int x);
    void EndResize();
    void RemoveSelectedElement(int32_t t);
    void SetLayerProjector(const std::wstring& name);

    TimelineController& m_timeline;
    RgbaRaster m_strip;

private:
    const uint64_t m_id;
    std::shared_ptr<CLayer> m_layer;
    int m_height;
    int32_t m_scroll = 0;
    int m_dragMode = 0;  // 0 none, 1 start edge, 2 end edge
    int32_t m_newStart = 0;
    int32_t m_newEnd = 0;
    bool m_moved = false;
    bool m_stripValid = false;
    uint64_t m_stripVersion = 1;
};

// The panel of an Animation layer: 33 pixels; takes animation elements and ILDA files, adds
// text elements and pastes the copied animation.
class CAnimationTimelinePanel final : public CTimelinePanel {
public:
    CAnimationTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer);

    DragKind GetClipboardFormat() const override { return DragKind::AnimationElement; }
    std::wstring LabelText() const override;
    DropEffect OnDragOver(const DropData& data, int32_t keyState, int x, int y) override;
    bool OnDrop(const DropData& data, DropEffect effect, int x, int y, int32_t keyState) override;
    void OnContextMenu(int x, int y, MenuModel& menu, TimelineMenuItems& items) override;
    void OnCommand(int id, const TimelineMenuItem& item) override;

    void AddTextElement(int32_t t);
    void PasteElement(int32_t t);
};

// A panel for the layer's type (Animation 33 px, TTL 17, DMX 17, Effect 20), or null.
std::shared_ptr<CTimelinePanel> MakeTimelinePanel(TimelineController& timeline, const std::shared_ptr<CLayer>& layer);
