/*
 * Paints toolbars and dock panes in the colours of a WindowLook. CLookToolBarArt draws the
 * background and the box behind a hovered, pressed or checked button, then leaves picture and
 * label to the default art. ApplyDockLook instead sets colours, caption gradient and drag hint on
 * the art provider and flags the manager already has. Colours here are 0xRRGGBB and pass through
 * Colour before use.
 */
#include "app/LookArt.h"

#include <wx/aui/dockart.h>
#include <wx/dc.h>

namespace {

wxColour Colour(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

void CLookToolBarArt::DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect)
{
    dc.GradientFillLinear(rect, Colour(m_look.toolbarFrom), Colour(m_look.toolbarTo), wxSOUTH);
    dc.SetPen(wxPen(Colour(m_look.border)));
    // DrawLine leaves out its end point, hence the + 1: for a rect from 0 with width 100, GetRight
    // is 99 and the line covers 0 to 99.
    dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetRight() + 1, rect.GetBottom());
}

void CLookToolBarArt::DrawPlainBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect)
{
    DrawBackground(dc, wnd, rect);
}

void CLookToolBarArt::DrawButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect)
{
    const int state = item.GetState();
    const bool lit = (state & (wxAUI_BUTTON_STATE_HOVER | wxAUI_BUTTON_STATE_PRESSED | wxAUI_BUTTON_STATE_CHECKED)) != 0;
    // A disabled button gets no box, even while it is checked or under the mouse.
    if (lit && !(state & wxAUI_BUTTON_STATE_DISABLED)) {
        wxColour fill = Colour(m_look.highlight);
        // A value below 100 darkens, so a pressed or checked button stands out from one that is
        // only hovered.
        if (state & (wxAUI_BUTTON_STATE_PRESSED | wxAUI_BUTTON_STATE_CHECKED)) fill = fill.ChangeLightness(85);
        dc.SetPen(wxPen(Colour(m_look.highlightBorder)));
        dc.SetBrush(wxBrush(fill));
        if (m_look.roundedButtons)
            dc.DrawRoundedRectangle(rect, 3);
        else
            dc.DrawRectangle(rect);
    }
    // The picture and label as the default art lays them out, without its own hover box.
    wxAuiToolBarItem plain = item;
    plain.SetState(state & ~(wxAUI_BUTTON_STATE_HOVER | wxAUI_BUTTON_STATE_PRESSED | wxAUI_BUTTON_STATE_CHECKED));
    wxAuiDefaultToolBarArt::DrawButton(dc, wnd, plain, rect);
}

void ApplyDockLook(wxAuiManager& aui, const WindowLook& look)
{
    wxAuiDockArt* art = aui.GetArtProvider();
    art->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, Colour(look.dockBackground));
    art->SetColour(wxAUI_DOCKART_SASH_COLOUR, Colour(look.dockBackground));
    art->SetColour(wxAUI_DOCKART_BORDER_COLOUR, Colour(look.border));
    art->SetColour(wxAUI_DOCKART_GRIPPER_COLOUR, Colour(look.toolbarTo));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, Colour(look.captionActiveFrom));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, Colour(look.captionActiveTo));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, Colour(look.captionInactiveFrom));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, Colour(look.captionInactiveTo));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, Colour(look.captionText));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, Colour(look.captionText));
    // With equal ends there is nothing to blend, so the caption is filled flat.
    art->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, look.captionActiveFrom == look.captionActiveTo ? wxAUI_GRADIENT_NONE
                                                                                             : wxAUI_GRADIENT_HORIZONTAL);

    // Smart docking shows where a dragged pane will land; the older looks drag an outline.
    unsigned flags = aui.GetFlags() & ~(wxAUI_MGR_RECTANGLE_HINT | wxAUI_MGR_VENETIAN_BLINDS_HINT | wxAUI_MGR_TRANSPARENT_HINT |
                                        wxAUI_MGR_HINT_FADE | wxAUI_MGR_NO_VENETIAN_BLINDS_FADE);
    // The hint styles were cleared above, so a switch between looks leaves no hint of the old one
    // behind; the manager's other flags stay.
    flags |= look.smartDocking ? (wxAUI_MGR_TRANSPARENT_HINT | wxAUI_MGR_HINT_FADE) : wxAUI_MGR_RECTANGLE_HINT;
    aui.SetFlags(flags);
}
