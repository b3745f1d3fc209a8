/*
 * Builds the slider controls from the kDeskSliders table and carries each move to the owner. A
 * move by the user or through MoveTrack ends in Moved, which refreshes the label and reports the
 * control's id and value, while Reset changes the display silently. Track positions grow downwards
 * and values upwards, so DeskSliderValue stands between the two wherever a value is read. The pane
 * hands its height down to the controls, and each control then lays out its own labels and track.
 */
#include "playback/ui/InteractiveControlsPane.h"

#include <wx/settings.h>

#include <algorithm>

#include "playback/DeskPlayer.h"

CInteractiveSliderControl::CInteractiveSliderControl(wxWindow* parent, wxWindowID id, const wxString& name,
                                                     const wxPoint& pos, const wxSize& size, IDeskSliderOwner& owner)
    : wxPanel(parent, id, pos, size, wxCLIP_CHILDREN), m_owner(owner)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const int width = size.x;
    const DeskRect nameRect = DeskNameLabelRect(width);
    m_nameLabel = new wxStaticText(this, wxID_ANY, name, wxPoint(nameRect.x, nameRect.y),
                                   wxSize(nameRect.width, nameRect.height), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_nameLabel->SetFont(font);
    // The position set here is provisional: the pane calls Reset on each control it makes.
    m_slider = new wxSlider(this, kTrackId, 0, 0, 255, wxPoint(width / 2 - 25, 25), wxSize(width / 2 + 25, 75),
                            wxSL_VERTICAL | wxSL_BOTH);
    m_valueLabel = new wxStaticText(this, wxID_ANY, "0", wxPoint(0, 100), wxSize(width, 25),
                                    wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_valueLabel->SetFont(font);
    m_slider->Bind(wxEVT_SLIDER, &CInteractiveSliderControl::OnScroll, this);
    Bind(wxEVT_SIZE, &CInteractiveSliderControl::OnSize, this);
}

void CInteractiveSliderControl::Reset()
{
    // SetValue sends no slider event, so the owner hears nothing of a reset. Position 127 shows as
    // 255 - 127 = 128.
    m_slider->SetValue(kDeskSliderResetPosition);
    m_valueLabel->SetLabel(wxString::Format("%d", Value()));
}

int32_t CInteractiveSliderControl::Value() const { return DeskSliderValue(m_slider->GetValue()); }

void CInteractiveSliderControl::MoveTrack(int position)
{
    m_slider->SetValue(position);
    // Called by hand, since SetValue does not raise the event that leads to OnScroll.
    Moved();
}

void CInteractiveSliderControl::OnScroll(wxCommandEvent&) { Moved(); }

void CInteractiveSliderControl::Moved()
{
    m_valueLabel->SetLabel(wxString::Format("%d", Value()));
    // The owner gets the value and not the position: the track at 0, its top, reports 255.
    m_owner.DeskSliderMoved(GetId(), Value());
}

void CInteractiveSliderControl::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    const DeskRect track = DeskTrackRect(size.x, size.y, m_slider->GetBestSize().x);
    // A very small pane could leave no room for the track; wxWidgets reads a size of -1 as
    // "default", so both sides are kept at 1 or more.
    m_slider->SetSize(track.x, track.y, std::max(track.width, 1), std::max(track.height, 1));
    const DeskRect value = DeskValueLabelRect(size.x, size.y);
    m_valueLabel->SetSize(value.x, value.y, value.width, value.height);
    const DeskRect name = DeskNameLabelRect(size.x);
    m_nameLabel->SetSize(name.x, name.y, name.width, name.height);
    event.Skip();
}

CInteractiveControlsPane::CInteractiveControlsPane(wxWindow* parent, wxWindowID id, IDeskSliderOwner& owner)
    : CNoContextMenuDockablePane(parent, id)
{
    SetBackgroundColour(wxColour(50, 50, 50));
    // The pane may not have its real size yet; 125 holds the value label, which starts at 100 and
    // is 25 high.
    const int height = std::max(GetClientSize().y, 125);
    for (const DeskSliderDef& def : kDeskSliders) {
        auto* slider = new CInteractiveSliderControl(this, def.id, wxString(def.name), wxPoint(def.left, 0),
                                                     wxSize(kDeskSliderWidth, height), owner);
        slider->Reset();
        m_sliders.push_back(slider);
    }
    Bind(wxEVT_SIZE, &CInteractiveControlsPane::OnSize, this);
}

// Null when no slider has this id.
CInteractiveSliderControl* CInteractiveControlsPane::Slider(int32_t sliderId) const
{
    for (CInteractiveSliderControl* slider : m_sliders)
        if (slider->GetId() == sliderId) return slider;
    return nullptr;
}

void CInteractiveControlsPane::OnSize(wxSizeEvent& event)
{
    const int height = GetClientSize().y;
    // The sliders have a fixed width and place, so a change of the pane's width alone needs no new
    // layout.
    if (height != m_lastHeight) {
        m_lastHeight = height;
        for (CInteractiveSliderControl* slider : m_sliders) slider->SetSize(kDeskSliderWidth, height);
    }
    event.Skip();
}
