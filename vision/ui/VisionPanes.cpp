/*
 * Turns mouse drags, grabbed images and control changes into screen rectangles, scaled bitmaps and
 * calls on the vision controls. The desktop selection freezes the screen, follows a drag in client
 * pixels and hands the result over in screen pixels. The video pane converts and scales an image
 * once when it arrives, so painting only copies a bitmap. The configuration window passes user
 * input to its controls object, which shares the document and live settings with it, and then
 * tells its owner where needed. In the other direction, a layout computed from the document
 * decides which controls show and what they hold.
 */
#include "vision/ui/VisionPanes.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "resources/StringTable.h"

namespace {

wxString Text(unsigned id) { return wxString(LoadStringResource(id)); }

// The union of all monitors; its corner can be negative when a monitor lies left of or above the
// primary one. Without any display geometry it falls back to the primary screen's size at 0,0.
wxRect VirtualScreen()
{
    wxRect all;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) all.Union(wxDisplay(i).GetGeometry());
    if (all.IsEmpty()) all = wxRect(0, 0, wxSystemSettings::GetMetric(wxSYS_SCREEN_X), wxSystemSettings::GetMetric(wxSYS_SCREEN_Y));
    return all;
}

}  // namespace

// Desktop selection --------------------------------------------------------------------------------

CDesktopSelection::CDesktopSelection(wxWindow* parent, std::function<void(const VisionRect&)> chosen)
    : wxFrame(parent, wxID_ANY, "DesktopSelection", wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT),
      m_chosen(std::move(chosen)), m_screen(VirtualScreen())
{
    // wxAutoBufferedPaintDC requires this style, and it stops the background being erased before
    // each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The tracker starts inset by 100 pixels on every side.
    m_selection = {m_screen.x + 100, m_screen.y + 100, m_screen.GetRight() + 1 - 100, m_screen.GetBottom() + 1 - 100};
    Bind(wxEVT_PAINT, &CDesktopSelection::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CDesktopSelection::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CDesktopSelection::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CDesktopSelection::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &CDesktopSelection::OnKey, this);
    // Any key cancels. The hook sees keys at window level before the normal key event; should both
    // arrive, the second Finish finds nothing left to undo.
    Bind(wxEVT_CHAR_HOOK, &CDesktopSelection::OnKey, this);
}

void CDesktopSelection::ShowSelection()
{
    // Monitors may have changed since the last showing, and painting and FinishDrag both convert
    // coordinates with this rectangle.
    m_screen = VirtualScreen();
    // GTK cannot show a window that paints nothing over the desktop: a freeze frame stands in.
    m_freeze = wxBitmap(m_screen.width, m_screen.height);
    {
        // The grab must come before Show, or the window would photograph itself. The inner scope
        // ends the memory DC, which frees the bitmap for drawing in OnPaint.
        wxScreenDC screen;
        wxMemoryDC memory(m_freeze);
        memory.Blit(0, 0, m_screen.width, m_screen.height, &screen, m_screen.x, m_screen.y);
    }
    m_dragging = false;
    SetSize(m_screen);
    Show();
    Raise();
    SetFocus();
}

void CDesktopSelection::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    if (m_freeze.IsOk()) dc.DrawBitmap(m_freeze, 0, 0);
    else dc.Clear();
    wxRect r;
    if (m_dragging) {
        // Both corners are client pixels and may come in either order; wxRect sorts them.
        r = wxRect(m_from, m_to);
    } else {
        // The stored right and bottom are exclusive while wxRect takes inclusive corners, hence
        // the -1. With the screen at 0,0, a selection from 100 to 1820 draws pixels 100 to 1819.
        r = wxRect(wxPoint(m_selection.left - m_screen.x, m_selection.top - m_screen.y),
                   wxPoint(m_selection.right - 1 - m_screen.x, m_selection.bottom - 1 - m_screen.y));
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(r);
}

void CDesktopSelection::OnLeftDown(wxMouseEvent& event)
{
    m_dragging = true;
    m_from = m_to = event.GetPosition();
    // Capture keeps motion and the button release coming here when the pointer leaves the window.
    if (!HasCapture()) CaptureMouse();
}

void CDesktopSelection::OnMotion(wxMouseEvent& event)
{
    if (!m_dragging) return;
    m_to = event.GetPosition();
    Refresh(false);
}

void CDesktopSelection::OnLeftUp(wxMouseEvent& event)
{
    // A key press may have ended the drag before the button came up.
    if (!m_dragging) return;
    if (HasCapture()) ReleaseMouse();
    FinishDrag(m_from, event.GetPosition());
}

// Sorts the corners and shifts them to screen pixels. With the virtual screen at -1920,0, a drag
// from 500,400 to 300,100 gives left -1620, top 100, right -1420, bottom 400.
void CDesktopSelection::FinishDrag(wxPoint a, wxPoint b)
{
    m_dragging = false;
    // A drag without area is a cancelled one: the window stays.
    if (a.x == b.x || a.y == b.y) {
        // With the drag flag cleared, this repaint brings back the previous selection.
        Refresh(false);
        return;
    }
    // Client pixels start at the virtual screen's corner; the grab wants screen pixels.
    m_selection = {std::min(a.x, b.x) + m_screen.x, std::min(a.y, b.y) + m_screen.y, std::max(a.x, b.x) + m_screen.x,
                   std::max(a.y, b.y) + m_screen.y};
    // The window is hidden and the selection already stored when the callback runs.
    Finish();
    if (m_chosen) m_chosen(m_selection);
}

// Leaves the selection as it was and does not call the callback, so the next showing starts from
// the same rectangle.
void CDesktopSelection::OnKey(wxKeyEvent&)
{
    m_dragging = false;
    Finish();
}

void CDesktopSelection::Finish()
{
    // A key can end the selection in mid-drag, while the mouse is still captured.
    if (HasCapture()) ReleaseMouse();
    Hide();
    // Frees the screen-sized bitmap; ShowSelection takes a new one each time.
    m_freeze = wxBitmap();
}

// Video pane ---------------------------------------------------------------------------------------

CMatVideoPane::CMatVideoPane(wxWindow* parent, wxWindowID id) : CNoContextMenuDockablePane(parent, id)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CMatVideoPane::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // The bitmap was scaled for the old size, so the pane stays black until the next
        // ShowImage.
        m_drawn = wxRect();
        Refresh(false);
    });
}

// Also returns false for images that are not 8-bit, for channel counts other than 1, 3 and 4, and
// when the pane has no room. The previous picture then stays.
bool CMatVideoPane::ShowImage(const cv::Mat& image)
{
    if (image.empty() || image.depth() != CV_8U) return false;
    cv::Mat rgb;
    if (image.channels() == 4) cv::cvtColor(image, rgb, cv::COLOR_BGRA2RGB);
    else if (image.channels() == 3) cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    else if (image.channels() == 1) cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB);
    else return false;
    const wxSize client = GetClientSize();
    const FitRect fit = FitImage(client.x, client.y, rgb.cols, rgb.rows);
    // cv::resize throws on an empty target size, which a collapsed pane could otherwise ask for.
    if (fit.width <= 0 || fit.height <= 0) return false;
    cv::Mat scaled;
    // Area averaging avoids flicker and moiré when shrinking; nearest keeps pixels crisp when
    // enlarging.
    cv::resize(rgb, scaled, cv::Size(fit.width, fit.height), 0, 0, fit.width < rgb.cols ? cv::INTER_AREA : cv::INTER_NEAREST);
    wxImage picture(scaled.cols, scaled.rows);
    // wxImage data is packed at three bytes a pixel, so row 2 of a 640-pixel-wide picture starts
    // at byte 3840. Going through ptr keeps the copy independent of the Mat's row stride.
    for (int y = 0; y < scaled.rows; ++y) std::copy_n(scaled.ptr<uint8_t>(y), static_cast<size_t>(scaled.cols) * 3, picture.GetData() + static_cast<size_t>(y) * scaled.cols * 3);
    m_bitmap = wxBitmap(picture);
    m_drawn = wxRect(fit.x, fit.y, fit.width, fit.height);
    Refresh(false);
    return true;
}

void CMatVideoPane::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_bitmap.IsOk() && !m_drawn.IsEmpty()) dc.DrawBitmap(m_bitmap, m_drawn.x, m_drawn.y);
}

// Configuration window ----------------------------------------------------------------------------

CVisionConfigurationWnd::CVisionConfigurationWnd(wxWindow* parent, CVisionFile& document, VisionLiveSettings& live,
                                                 IVisionConfigurationOwner& owner)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxTAB_TRAVERSAL), m_document(document),
      m_controls(document, live), m_owner(owner)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto label = [this](unsigned id, int y) { return new wxStaticText(this, wxID_ANY, Text(id), wxPoint(10, y)); };
    m_invert = new wxCheckBox(this, 1281, "Invert", wxPoint(10, 120));
    m_sourceLabel = label(10544, 0);
    m_typeLabel = label(10548, 60);
    m_kernelLabel = label(10551, 160);
    m_lowLabel = label(10552, 220);
    m_highLabel = label(10553, 280);
    m_lengthLabel = label(10554, 340);
    // The spiral controls share space with the others: this slider spans 140 to 180, across the
    // kernel label at 160. ShowControlsForWorkType keeps one group hidden.
    m_spacingLabel = label(10551, 120);
    m_sizeLabel = label(10564, 180);
    // The item index is what goes to the controls and comes back from SourceComboItem, so the
    // order here must match that mapping. The same holds for the type list and WorkTypeComboItem.
    m_source = new wxChoice(this, 1276, wxPoint(5, 20));
    m_source->Append(Text(10545));
    m_source->Append(Text(10546));
    m_source->Append(Text(10555));
    m_type = new wxChoice(this, 1275, wxPoint(5, 80));
    m_type->Append(Text(10549));
    m_type->Append(Text(10563));
    m_type->Append(Text(10550));
    m_type->Append("Spiral");
    m_region = new wxButton(this, 1277, Text(10547), wxPoint(210, 19), wxSize(175, 25));
    m_region->Disable();
    // Sliders start at their low end; ShowControlsForWorkType loads the real values.
    auto slider = [this](wxWindowID id, int y, int low, int high) {
        return new wxSlider(this, id, low, low, high, wxPoint(5, y), wxSize(200, 40), wxSL_HORIZONTAL);
    };
    m_spacing = slider(wxID_ANY, 140, 1, 20);
    m_size = slider(wxID_ANY, 200, 1, 100);
    m_kernel = slider(1271, 180, 1, 7);
    m_low = slider(1272, 240, 0, 255);
    m_high = slider(1273, 300, 0, 40);
    m_length = slider(1274, 360, 0, 100);

    // As a child of this panel the selection is destroyed with it, so the captured pointer stays
    // valid. The controls get the region before the owner hears of it.
    m_selection = new CDesktopSelection(this, [this](const VisionRect& region) {
        m_controls.RegionChosen(region);
        m_owner.OnRegionChosen();
    });
    // An empty region keeps the inset default rectangle.
    if (!m_document.desktopRegion.Empty()) m_selection->SetSelection(m_document.desktopRegion);

    m_source->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_controls.SourceItemChosen(m_source->GetSelection());
        // Read back from the document after the controls have handled the item, not worked out
        // from the index.
        const bool desktop = m_document.sourceType == VisionSourceType::Desktop;
        m_region->Enable(desktop);
        m_owner.OnSourceChanged(m_document.sourceType);
    });
    m_type->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_controls.WorkTypeItemChosen(m_type->GetSelection());
        ShowControlsForWorkType(m_document.workType);
    });
    m_region->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_selection->ShowSelection(); });
    m_invert->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_controls.InvertClicked(m_invert->IsChecked()); });
    for (wxSlider* s : {m_spacing, m_size, m_kernel, m_low, m_high, m_length}) s->Bind(wxEVT_SLIDER, &CVisionConfigurationWnd::OnSlider, this);
    Bind(wxEVT_SIZE, &CVisionConfigurationWnd::OnSize, this);
}

CVisionConfigurationWnd::~CVisionConfigurationWnd() = default;  // the selection goes with the children

// Setting a choice from code sends no wxEVT_CHOICE, so neither handler runs.
void CVisionConfigurationWnd::SelectCombos(VisionWorkType type, VisionSourceType source)
{
    m_type->SetSelection(WorkTypeComboItem(type));
    m_source->SetSelection(SourceComboItem(source));
}

void CVisionConfigurationWnd::ShowControlsForWorkType(VisionWorkType type)
{
    const VisionControlLayout layout = LayoutForWorkType(m_document, type);
    for (wxWindow* w : {static_cast<wxWindow*>(m_spacingLabel), static_cast<wxWindow*>(m_spacing), static_cast<wxWindow*>(m_sizeLabel),
                        static_cast<wxWindow*>(m_size)})
        w->Show(layout.spiral);
    for (wxWindow* w : {static_cast<wxWindow*>(m_kernelLabel), static_cast<wxWindow*>(m_kernel), static_cast<wxWindow*>(m_lowLabel),
                        static_cast<wxWindow*>(m_low), static_cast<wxWindow*>(m_lengthLabel), static_cast<wxWindow*>(m_length)})
        w->Show(!layout.spiral);
    m_highLabel->Show(layout.highVisible);
    m_high->Show(layout.highVisible);
    m_invert->Show(layout.invertVisible);
    m_invert->SetValue(layout.invertChecked);
    // Ranges come before values, because a slider cannot hold a value outside its range: with
    // highMax 255, a value of 100 would not fit while the range is still 0 to 40.
    m_low->SetRange(0, layout.lowMax);
    m_high->SetRange(0, layout.highMax);
    m_length->SetRange(layout.lengthMin, 100);
    // Only the group being shown gets its values. Setting them from code sends no slider event, so
    // nothing is written back through OnSlider.
    if (!layout.spiral) {
        m_kernel->SetValue(layout.kernel);
        m_low->SetValue(layout.low);
        if (layout.highVisible) m_high->SetValue(layout.high);
        m_length->SetValue(layout.length);
    } else {
        m_spacing->SetValue(layout.spacing);
        m_size->SetValue(layout.size);
    }
}

// Tells sliders apart by pointer, since spacing and size have automatic ids.
void CVisionConfigurationWnd::OnSlider(wxCommandEvent& event)
{
    const int v = event.GetInt();
    const wxObject* from = event.GetEventObject();
    if (from == m_kernel) m_controls.KernelSlider(v);
    else if (from == m_low) m_controls.LowSlider(v);
    else if (from == m_high) m_controls.HighSlider(v);
    else if (from == m_length) m_controls.LengthSlider(v);
    else if (from == m_spacing) m_controls.SpacingSlider(v);
    else if (from == m_size) m_controls.SizeSlider(v);
}

void CVisionConfigurationWnd::OnSize(wxSizeEvent& event)
{
    event.Skip();
    const wxSize client = GetClientSize();
    if (client.x <= 0 || client.y <= 0) return;
    const int cx = client.x;
    for (wxWindow* w : {static_cast<wxWindow*>(m_sourceLabel), static_cast<wxWindow*>(m_typeLabel), static_cast<wxWindow*>(m_kernelLabel),
                        static_cast<wxWindow*>(m_lowLabel), static_cast<wxWindow*>(m_highLabel), static_cast<wxWindow*>(m_lengthLabel),
                        static_cast<wxWindow*>(m_spacingLabel), static_cast<wxWindow*>(m_sizeLabel), static_cast<wxWindow*>(m_invert)})
        w->SetSize(cx, 20);
    for (wxSlider* s : {m_spacing, m_size, m_kernel, m_low, m_high, m_length}) s->SetSize(std::max(cx - 10, 20), 40);
    m_type->SetSize(std::max(cx - 10, 20), -1);
    // At a width of 500 the list is 310 wide and ends at 315, and the button runs from 320 to 495.
    // Below 390 both stop moving: the list stays 200 wide and the button at 210, cut off by the
    // edge if need be.
    m_source->SetSize(std::max(cx - 190, 200), -1);
    m_region->SetPosition(wxPoint(std::max(cx - 180, 210), 19));
}
