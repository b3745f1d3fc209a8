/*
 * Lays out a preview, a position slider and the projector list, and links the slider to the play
 * time in both directions. Play time moves the slider unless m_tracking is set; the end of a
 * scroll clears it and calls the seek handler.
 */
#include "playback/ui/PlaylistViewer.h"

#include <algorithm>

#include "ui/SliderPosition.h"

CPlaylistViewer::CPlaylistViewer(wxWindow* parent) : CViewer(parent, wxID_ANY, wxTAB_TRAVERSAL | wxCLIP_CHILDREN | wxBORDER_SIMPLE)
{
    Slider()->SetRange(0, 0);
    Slider()->SetValue(0);
    Slider()->Bind(wxEVT_SCROLL_TOP, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_BOTTOM, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_LINEUP, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_LINEDOWN, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_PAGEUP, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_PAGEDOWN, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_THUMBTRACK, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_THUMBRELEASE, &CPlaylistViewer::OnScroll, this);
    Slider()->Bind(wxEVT_SCROLL_CHANGED, &CPlaylistViewer::OnScroll, this);
    RecalcLayout();
}

void CPlaylistViewer::OnScroll(wxScrollEvent& event)
{
    event.Skip();
    // wxEVT_SCROLL_CHANGED ends a scroll, so even a thumb release still counts as tracking until
    // it arrives. Seeking only then avoids a seek for each step of a drag.
    m_tracking = event.GetEventType() != wxEVT_SCROLL_CHANGED;
    if (!m_tracking && m_seek) m_seek(Slider()->GetValue());
}

void CPlaylistViewer::ShowTime(int32_t timeMs)
{
    // Whole seconds, rounded down: 2750 ms shows as 2.
    if (!m_tracking) SetPosition(timeMs / 1000);
}

void CPlaylistViewer::SetPosition(int32_t seconds) { SetSliderPosition(*Slider(), seconds); }

void CPlaylistViewer::SetRangeSeconds(int32_t maximum) { Slider()->SetRange(0, std::max(maximum, 0)); }

void CPlaylistViewer::RecalcLayout()
{
    const wxSize client = GetClientSize();
    const int comboHeight = ProjectorCombo()->GetBestSize().y;
    // Never lower than the toolkit draws a slider.
    const int sliderHeight = std::max(kSliderHeight, Slider()->GetBestSize().y);
    // With a client height of 300, a combo of 25 and a slider of 30, the slider starts at 245 and
    // the combo at 275. In a very low window the preview shrinks to nothing first.
    const int sliderTop = std::max(client.y - comboHeight - sliderHeight, 0);
    Preview()->SetSize(0, 0, client.x, sliderTop);
    Slider()->SetSize(0, sliderTop, client.x, sliderHeight);
    ProjectorCombo()->SetSize(0, sliderTop + sliderHeight, client.x, comboHeight);
    Toolbar()->Hide();
    Slider()->Show();
}
