// The layer panels of DMX (17 px), TTL (17 px) and Effect (20 px) layers. Each labels its strip,
// takes drags of its own element kind (DMX and TTL only from a layer of the same device), and
// adds two items to the layer menu over an empty place: a new element of its kind two frame
// periods long, and a paste of the project's copied element. Every edit is an undo action
// applied with quiet false and pushed. Times in ms, strip pixels. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "timeline/TimelinePanel.h"

// What the three panels share; the subclasses make their elements.
class CElementLayerPanel : public CTimelinePanel {
public:
    std::wstring LabelText() const override;
    DropEffect OnDragOver(const DropData& data, int32_t keyState, int x, int y) override;
    void OnContextMenu(int x, int y, MenuModel& menu, TimelineMenuItems& items) override;
    void OnCommand(int id, const TimelineMenuItem& item) override;

    virtual void AddElement(int32_t t) = 0;
    virtual void PasteElement(int32_t t) = 0;

protected:
    struct Kind {
        wchar_t prefix;        // of the label
        int addCommand;        // tlcmd id of the add item
        unsigned addString;    // its text
        bool deviceBound;      // drops and pastes only from a layer of the same device id
    };
    CElementLayerPanel(TimelineController& timeline, std::shared_ptr<CLayer> layer, int height, Kind kind);

    // The copied element when this layer can take it, else null.
    virtual CTimedElement* PasteableElement() const = 0;
    // Inserts element at t through an applied and pushed add action (the project is modified).
    void AddAt(const std::shared_ptr<CTimedElement>& element, int32_t t);
    // The end of a copy of the copied element pasted at t.
    int32_t PastedEndAt(int32_t t, const CTimedElement& copied) const;
    bool SameDevice(const CTimedElement& element) const;

private:
    Kind m_kind;
};

class CDmxTimelinePanel final : public CElementLayerPanel {
public:
    CDmxTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer);
    DragKind GetClipboardFormat() const override { return DragKind::DmxElement; }
    // One constant 0 per channel of the layer's definition; a definition that cannot be read is
    // reported and the default definition (no channels) is used.
    void AddElement(int32_t t) override;
    void PasteElement(int32_t t) override;

protected:
    CTimedElement* PasteableElement() const override;
};

class CTtlTimelinePanel final : public CElementLayerPanel {
public:
    CTtlTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer);
    DragKind GetClipboardFormat() const override { return DragKind::TtlElement; }
    bool OutlinesBackground() const override { return true; }
    // A single-value element of value 1.
    void AddElement(int32_t t) override;
    void PasteElement(int32_t t) override;

protected:
    CTimedElement* PasteableElement() const override;
};

class CEffectTimelinePanel final : public CElementLayerPanel {
public:
    CEffectTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer);
    DragKind GetClipboardFormat() const override { return DragKind::EffectElement; }
    bool OutlinesBackground() const override { return true; }
    // An element with an empty effect chain.
    void AddElement(int32_t t) override;
    void PasteElement(int32_t t) override;

protected:
    CTimedElement* PasteableElement() const override;
};
