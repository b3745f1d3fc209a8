// The configuration window of a DMX element: a horizontally scrolling strip with one column per
// channel of its layer's device definition. Each column names its channel, offers the kinds
// Constant and Ramp (Wave is shown, not chosen) and summarises the values; the column chosen
// (by a click anywhere on it, or by the keyboard focus entering it) expands and shows the sliders
// of its behaviour. A kind change and each finished slider gesture are recorded on the project's
// undo stack. Created once by the configuration pane and bound on every selection. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "timeline/DmxStripRules.h"

class CDmxChannel;
class CDmxElement;
class CTimedElement;
class IShellPrompts;
class TimelineController;
class wxRadioButton;
class wxScrollBar;
class wxScrollEvent;
class wxSlider;
class wxStaticText;
struct DmxDeviceDef;

// An editor's values changed (one per finished slider gesture or wave-form click); it travels
// up to the column.
wxDECLARE_EVENT(EVT_DMX_VALUES_CHANGED, wxCommandEvent);

// The editors of the three behaviour kinds. Panels, as the strip's other windows: Tab walks
// through them.
class CDmxChannelControl : public wxPanel {
public:
    CDmxChannelControl(wxWindow* parent, const wxRect& rect);
    virtual void LoadFromChannel(const CDmxChannel& behaviour) = 0;
    // A new behaviour from the controls.
    virtual std::shared_ptr<CDmxChannel> CreateChannel() const = 0;
    virtual dmxstrip::EditorKind Kind() const = 0;
};

// One inverted slider (255 at the top) with its caption and value.
class CDmxConstantConfig final : public CDmxChannelControl {
public:
    static constexpr int kSliderId = 1101;
    CDmxConstantConfig(wxWindow* parent, const wxRect& rect, const wxString& caption, wxWindowID id = wxID_ANY);
    void LoadFromChannel(const CDmxChannel& behaviour) override;
    std::shared_ptr<CDmxChannel> CreateChannel() const override;
    dmxstrip::EditorKind Kind() const override { return dmxstrip::EditorKind::Constant; }

    void SetChannelValue(int value);
    int ChannelValue() const;
    wxSlider* Slider() const { return m_slider; }
    wxStaticText* ValueLabel() const { return m_value; }
    // A slider move as the slider reports it: the label follows; the end of the gesture
    // (ended) tells the column.
    void SliderMoved(bool ended);

private:
    wxStaticText* m_caption = nullptr;
    wxSlider* m_slider = nullptr;
    wxStaticText* m_value = nullptr;
};

class CDmxRampConfig final : public CDmxChannelControl {
public:
    CDmxRampConfig(wxWindow* parent, const wxRect& rect);
    void LoadFromChannel(const CDmxChannel& behaviour) override;
    std::shared_ptr<CDmxChannel> CreateChannel() const override;
    dmxstrip::EditorKind Kind() const override { return dmxstrip::EditorKind::Ramp; }
    CDmxConstantConfig* Start() const { return m_start; }
    CDmxConstantConfig* End() const { return m_end; }

private:
    CDmxConstantConfig* m_start = nullptr;
    CDmxConstantConfig* m_end = nullptr;
};

class CDmxWaveConfig final : public CDmxChannelControl {
public:
    static constexpr int kSawtoothId = 1261, kSineId = 1262, kSquareId = 1263;
    static constexpr int kMinId = 1264, kMaxId = 1265, kRateId = 1266;
    CDmxWaveConfig(wxWindow* parent, const wxRect& rect);
    void LoadFromChannel(const CDmxChannel& behaviour) override;
    std::shared_ptr<CDmxChannel> CreateChannel() const override;
    dmxstrip::EditorKind Kind() const override { return dmxstrip::EditorKind::Wave; }
    wxRadioButton* Sine() const { return m_sine; }
    wxRadioButton* Square() const { return m_square; }
    wxRadioButton* Sawtooth() const { return m_sawtooth; }
    CDmxConstantConfig* Min() const { return m_min; }
    CDmxConstantConfig* Max() const { return m_max; }
    CDmxConstantConfig* Rate() const { return m_rate; }

private:
    wxRadioButton* m_sine = nullptr;
    wxRadioButton* m_square = nullptr;
    wxRadioButton* m_sawtooth = nullptr;
    CDmxConstantConfig* m_min = nullptr;
    CDmxConstantConfig* m_max = nullptr;
    CDmxConstantConfig* m_rate = nullptr;
};

class CDmxConfigurationInnerWnd;

// One channel's column.
class CDmxChannelConfig final : public wxPanel {
public:
    static constexpr int kConstantId = 1257, kRampId = 1258, kWaveId = 1259, kSummaryId = 1260;
    CDmxChannelConfig(CDmxConfigurationInnerWnd* strip, int index, const std::shared_ptr<CDmxElement>& element,
                      const wxString& caption, const wxRect& rect);

    // Makes the behaviour's editor and writes the summary.
    void SetChannel(const CDmxChannel& behaviour);
    int Index() const { return m_index; }
    CDmxChannelControl* Editor() const { return m_editor; }
    wxStaticText* Caption() const { return m_caption; }
    wxRadioButton* Radio(dmxstrip::EditorKind kind) const;
    wxStaticText* Summary() const { return m_summary; }
    // A kind radio clicked (Constant or Ramp; Wave is disabled).
    void KindChosen(dmxstrip::EditorKind kind);

private:
    void OnValuesChanged(wxCommandEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKindPressed(dmxstrip::EditorKind kind, wxMouseEvent& event);

    CDmxConfigurationInnerWnd* m_strip;
    int m_index;
    std::shared_ptr<CDmxElement> m_element;
    CDmxChannelControl* m_editor = nullptr;
    wxStaticText* m_caption = nullptr;
    wxRadioButton* m_radios[3] = {};
    wxStaticText* m_summary = nullptr;
    bool m_kindPressed = false;  // the left button is down on a kind radio
};

// The strip of columns.
class CDmxConfigurationInnerWnd final : public wxPanel {
public:
    explicit CDmxConfigurationInnerWnd(wxWindow* parent);

    void SetElement(TimelineController* timeline, const DmxDeviceDef& definition, const std::shared_ptr<CTimedElement>& element);
    // The column was chosen: it expands, the others collapse; nothing is recorded. Nothing
    // moves when it is the expanded one already.
    void ColumnClicked(CDmxChannelConfig* column);
    // Rebuilds the columns from the bound element once the current event has returned.
    void RebuildLater();

    int TotalWidth() const { return m_totalWidth; }
    const std::vector<CDmxChannelConfig*>& Columns() const { return m_columns; }
    TimelineController* Timeline() const { return m_timeline; }
    // Set while a column handles a click, so that a re-selection does not destroy it.
    int handlerDepth = 0;

private:
    void Rebuild();
    void PlaceColumns(int expanded);
    void OnSize(wxSizeEvent& event);

    TimelineController* m_timeline = nullptr;
    std::shared_ptr<CDmxElement> m_element;
    std::vector<std::wstring> m_channelNames;
    std::vector<CDmxChannelConfig*> m_columns;
    int m_expanded = -1;  // the expanded column; -1 none
    int m_totalWidth = dmxstrip::StripWidth(0);
    int m_lastHeight = 0;
    bool m_rebuildPending = false;
};

class CDmxConfigurationWnd final : public wxPanel {
public:
    CDmxConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    void SetElement(TimelineController* timeline, const DmxDeviceDef& definition, const std::shared_ptr<CTimedElement>& element);
    // Places the inner strip and the scroll bar.
    void RecalcLayout();

    CDmxConfigurationInnerWnd* Strip() const { return m_inner; }
    wxScrollBar* ScrollBar() const { return m_scrollBar; }
    int StripOffset() const { return m_offset; }
    // A scroll bar request, as the bar reports it.
    void Scroll(dmxstrip::ScrollCode code, int thumb);

private:
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollEvent& event);

    IShellPrompts& m_prompts;
    CDmxConfigurationInnerWnd* m_inner = nullptr;
    wxScrollBar* m_scrollBar = nullptr;
    int m_offset = 0;
    int m_scrollBarHeight = 0;
};
