/*
 * Shows one frame of a copied frame list through a cached bitmap, and steps through the list while
 * the mouse is over the control. The setters and the timer change the frames or the cursor and
 * then call Changed, which drops the bitmap and repaints at once; DrawTo renders a new one only
 * when none is cached. Hovering merely starts and stops the timer, and a press is handed to the
 * parent.
 */
#include "ui/IldaControl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

#include <algorithm>

wxDEFINE_EVENT(EVT_ILDA_CONTROL_PRESSED, wxCommandEvent);

namespace {

constexpr int kAnimationMs = 33;

wxBitmap BitmapOf(const RgbaRaster& raster)
{
    // An empty raster still gives a valid 1 x 1 bitmap, since wxImage needs a positive size.
    wxImage image(std::max(raster.Width(), 1), std::max(raster.Height(), 1));
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x) {
            const uint32_t p = raster.Pixel(x, y);
            unsigned char* o = rgb + (static_cast<size_t>(y) * raster.Width() + x) * 3;
            // Red sits in the low byte and the top byte is dropped: 0xFF112233 becomes red 0x33,
            // green 0x22, blue 0x11.
            o[0] = p & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = (p >> 16) & 0xFF;
        }
    return wxBitmap(image);
}

std::wstring ForDisplay(std::wstring text)
{
    // Erasing the carriage return leaves at on the line feed, so the search goes on from there:
    // "a\r\nb" becomes "a\nb".
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at)) text.erase(at, 1);
    return text;
}

}  // namespace

CIldaControl::CIldaControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS), m_timer(this)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CIldaControl::OnPaint, this);
    Bind(wxEVT_SIZE, &CIldaControl::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CIldaControl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CIldaControl::OnMotion, this);
    Bind(wxEVT_ENTER_WINDOW, &CIldaControl::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CIldaControl::OnLeave, this);
    Bind(wxEVT_TIMER, &CIldaControl::OnTimer, this);
    Bind(wxEVT_SET_FOCUS, &CIldaControl::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CIldaControl::OnFocus, this);
}

CIldaControl::~CIldaControl() { m_timer.Stop(); }

void CIldaControl::Changed()
{
    m_picture = wxBitmap();
    Refresh(false);
    // Update paints before returning, so callers must have frames, cursor and file in agreement
    // before they call Changed.
    Update();
}

void CIldaControl::SetIldaFile(IldaFile* file)
{
    m_fileName = file ? file->path : std::wstring();
    // A file without frames keeps its name but GetIldaFile gives null, so the chooser pane reports
    // a press on it and starts no drag.
    if (!file || file->frames.empty()) {
        m_timer.Stop();
        m_frames.clear();
        m_ildaFile = nullptr;
        m_cursor.Reset(0);
        UnsetToolTip();
        Changed();
        return;
    }
    m_ildaFile = file;
    // The frames are copied: later edits to the file's frames show only after another SetIldaFile.
    m_frames = file->frames;
    m_cursor.Reset(static_cast<int32_t>(m_frames.size()));
    if (m_showInfo) SetToolTip(ForDisplay(IldaToolTip(m_fileName, m_frames)));
    Changed();
}

void CIldaControl::SetFrames(const std::vector<LaserFrame>& frames)
{
    m_fileName.clear();
    m_ildaFile = nullptr;
    m_frames = frames;
    m_cursor.Reset(static_cast<int32_t>(m_frames.size()));
    if (m_frames.empty()) {
        m_timer.Stop();
        UnsetToolTip();
    }
    Changed();
}

void CIldaControl::SetFrame(int32_t index)
{
    m_cursor.SetFrame(index);
    Changed();
}

void CIldaControl::AcceptIldaDrops() { SetDropTarget(new CWndDropTarget(this)); }

void CIldaControl::MouseEntered()
{
    // Motion events keep coming during a hover, and each Start would begin the 33 ms wait anew, so
    // a steadily moving mouse could hold the animation still. The flag lets only the first one
    // through until MouseLeft.
    if (m_tracking) return;
    if (m_frames.size() > 1)
        m_timer.Start(kAnimationMs);
    else
        m_timer.Stop();
    m_tracking = true;
}

void CIldaControl::MouseLeft()
{
    m_tracking = false;
    m_timer.Stop();
}

void CIldaControl::TimerTick()
{
    m_cursor.Tick();
    Changed();
}

void CIldaControl::DrawTo(wxDC& dc) { DrawTo(dc, HasFocus()); }

void CIldaControl::DrawTo(wxDC& dc, bool focused)
{
    const wxSize size = GetClientSize();
    // A bare button (a desk's clip) fills its face as a button does, so that an empty one still
    // shows on its page; one with its information frame sits on its parent's colour.
    const wxColour face = !m_showInfo ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)
                          : GetParent() ? GetParent()->GetBackgroundColour()
                                        : *wxBLACK;
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    // A negative cursor position counts as frame 0. With no frames the test 0 < 0 fails, and only
    // the face and any border are drawn.
    const auto current = static_cast<size_t>(std::max(m_cursor.Current(), 0));
    if (current < m_frames.size() && !m_frames[current].points.empty()) {
        const IldaControlPictureArea area = PictureAreaOf(size.x, size.y, m_showInfo);
        // The cached bitmap fits one frame and one picture area, hence the reset in Changed and in
        // OnSize; a focus change repaints with the same bitmap.
        if (!m_picture.IsOk()) {
            RgbaRaster raster;
            RenderIldaControlPicture(m_frames[current], area.width, area.height, raster);
            m_picture = BitmapOf(raster);
        }
        if (m_showInfo) {
            // The focus frame's ring is black while it is not drawn: the picture reaches the
            // border.
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(*wxBLACK_BRUSH);
            dc.DrawRectangle(1, 1, size.x - 2, size.y - 2);
        }
        if (area.width > 0 && area.height > 0) dc.DrawBitmap(m_picture, area.x, area.y);
    }
    if (!m_showInfo) return;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1));
    // At 50 x 50 the white border covers pixels 0 and 49 on each axis, and the red ring lies just
    // inside it at 1 and 48.
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (focused) {
        dc.SetPen(wxPen(*wxRED, 1));
        dc.DrawRectangle(1, 1, size.x - 2, size.y - 2);
    }
}

void CIldaControl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DrawTo(dc);
}

void CIldaControl::OnSize(wxSizeEvent& event)
{
    m_picture = wxBitmap();
    Refresh(false);
    event.Skip();
}

void CIldaControl::OnLeftDown(wxMouseEvent& event)
{
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent pressed(EVT_ILDA_CONTROL_PRESSED, GetId());
        pressed.SetEventObject(this);
        // The parent's handler runs to its end here; in the chooser pane that includes the whole
        // drag, so Skip is reached only after it.
        parent->GetEventHandler()->ProcessEvent(pressed);
    }
    event.Skip();
}

void CIldaControl::OnMotion(wxMouseEvent& event)
{
    MouseEntered();
    event.Skip();
}

void CIldaControl::OnLeave(wxMouseEvent& event)
{
    MouseLeft();
    event.Skip();
}

void CIldaControl::OnFocus(wxFocusEvent& event)
{
    // The toolkit repaints nothing of a window that takes or loses the focus: without this the
    // focus frame shows only where something else made it repaint, and stays after the focus went.
    if (m_showInfo) Refresh(false);
    event.Skip();
}

void CIldaControl::OnTimer(wxTimerEvent&) { TimerTick(); }
