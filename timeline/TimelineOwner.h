// What the timeline asks of the windows around it, through interfaces that the project frame
// (the configuration pane, the preview and device assignment) and the timeline window
// (painting, cursor, drags, prompts and dialogs) implement; tests pass fakes. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LaserFrame.h"

class CEffect;
class CTimedElement;

// The configuration pane: it shows the selected element's configuration window.
class IConfigurationPane {
public:
    // Binds the window that fits the element (none hides them); panelId is its layer's panel,
    // effect the chain entry to select (may be null), resetRow selects the source row.
    virtual void SetElement(uint64_t panelId, CEffect* effect, bool resetRow,
                            const std::shared_ptr<CTimedElement>& element) = 0;
    // The colour of new cues, 0x00BBGGRR.
    virtual uint32_t CueColour() const = 0;

protected:
    ~IConfigurationPane() = default;
};

// The owner of the timeline: the project frame.
class ITimelineOwner {
public:
    // The frame of the preview projector at the pointer; an empty frame ends the preview.
    virtual void PreviewFrame(const std::wstring& projector, const LaserFrame& frame) = 0;
    // The project's projector, TTL and DMX names changed: assign new ones to free devices.
    virtual void RefreshDeviceAssignments() = 0;

protected:
    ~ITimelineOwner() = default;
};

// A device kind and unique name chosen in the device selection dialog.
struct DeviceChoice {
    std::wstring id;
    std::wstring instanceName;
};

// The window that shows the timeline.
class ITimelineWindow {
public:
    // Repaints the window, at once when now.
    virtual void Repaint(bool now) = 0;
    // 0 arrow, 5 west-east size cursor.
    virtual void SetCursorMode(int mode) = 0;
    // Runs the drag of an element or a cue until it ends (a drop lands through the drop
    // target's handlers meanwhile).
    virtual void RunElementDrag(const std::shared_ptr<CTimedElement>& element, uint32_t kind) = 0;
    virtual void RunCueDrag(int32_t time) = 0;
    // Shows the laser preview control's frame.
    virtual void ShowPreview(const LaserFrame& frame) = 0;
    // Yes/OK is true.
    virtual bool AskQuestion(const std::wstring& text, const std::wstring& caption) = 0;
    // The device selection dialog (TTL or DMX kinds) with names already taken; none on Cancel.
    virtual std::optional<DeviceChoice> ChooseDevice(bool ttl, const std::vector<std::wstring>& taken) = 0;
    // The projector-name dialog; none on Cancel.
    virtual std::optional<std::wstring> AskProjectorName(const std::vector<std::wstring>& taken) = 0;
    // A file to write an ILDA export to; none on Cancel.
    virtual std::optional<std::wstring> ChooseIldaFileToSave() = 0;
    virtual void ShowError(const std::wstring& text) = 0;

protected:
    ~ITimelineWindow() = default;
};
