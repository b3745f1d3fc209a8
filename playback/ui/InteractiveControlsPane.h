// The desk's "Controls" pane: five vertical sliders side by side (Zoom, Pan X, Pan Y, Rotate,
// Intensity), 105 pixels wide and as high as the pane, on dark grey. Each slider runs 0-255 with
// 255 at the top, shows its value under the track and tells the owner of every move (slider id
// and value). The sliders start in the middle ("128") although the desk starts at zoom 0.5 and
// no pan or rotation. UI thread only.
#pragma once

#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cstdint>
#include <vector>

#include "ui/PaneAdapters.h"

class IDeskSliderOwner {
public:
    virtual void DeskSliderMoved(int32_t sliderId, int32_t value) = 0;

protected:
    ~IDeskSliderOwner() = default;
};

class CInteractiveSliderControl : public wxPanel {
public:
    static constexpr int kTrackId = 1101;

    CInteractiveSliderControl(wxWindow* parent, wxWindowID id, const wxString& name, const wxPoint& pos,
                              const wxSize& size, IDeskSliderOwner& owner);

    // The track in the middle (position 127), the label showing 128.
    void Reset();
    // The value shown: 255 - the track position.
    int32_t Value() const;
    // The track moved to position, as the user moves it.
    void MoveTrack(int position);

    wxSlider* Track() const { return m_slider; }
    wxStaticText* ValueLabel() const { return m_valueLabel; }
    wxStaticText* NameLabel() const { return m_nameLabel; }

private:
    void OnScroll(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void Moved();

    IDeskSliderOwner& m_owner;
    wxSlider* m_slider = nullptr;
    wxStaticText* m_valueLabel = nullptr;
    wxStaticText* m_nameLabel = nullptr;
};

class CInteractiveControlsPane : public CNoContextMenuDockablePane {
public:
    CInteractiveControlsPane(wxWindow* parent, wxWindowID id, IDeskSliderOwner& owner);

    // In creation order: Zoom, Pan X, Pan Y, Rotate, Intensity.
    const std::vector<CInteractiveSliderControl*>& Sliders() const { return m_sliders; }
    CInteractiveSliderControl* Slider(int32_t sliderId) const;

private:
    void OnSize(wxSizeEvent& event);

    int m_lastHeight = 0;
    std::vector<CInteractiveSliderControl*> m_sliders;
};
