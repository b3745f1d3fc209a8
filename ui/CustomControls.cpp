#include "ui/CustomControls.h"

#include <wx/dcbuffer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "ui/TypedEntry.h"

wxDEFINE_EVENT(EVT_NUMUPDOWN_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_POSITIONER_CHANGING, wxCommandEvent);
wxDEFINE_EVENT(EVT_POSITIONER_RELEASED, wxCommandEvent);

CNumUpDown::CNumUpDown(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL)
{
    SetName("NumUpDown");
    m_model.wrap = (style & kWrapStyle) != 0;
    m_edit = new wxTextCtrl(this, kEditId, "0");
    // With wrap, GTK's own spin wraps too, so that its arrow at an end stays live.
    m_spin = new wxSpinButton(this, kSpinId, wxDefaultPosition, wxDefaultSize,
                              wxSP_VERTICAL | wxSP_ARROW_KEYS | (m_model.wrap ? wxSP_WRAP : 0));
    m_spin->SetRange(0, 100);
    m_edit->SetFont(parent->GetFont());
    m_edit->Bind(wxEVT_TEXT, &CNumUpDown::OnEditChanged, this);
    m_edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        EditLostFocus();
        event.Skip();
    });
    // Return ends what is typed; with nothing typed it stays the dialog's or the window's.
    m_edit->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (m_typed && IsEntryEndKey(event))
            EndEntry();
        else
            event.Skip();
    });
    m_edit->Bind(EVT_END_TYPED_ENTRY, [this](wxCommandEvent&) { EndEntry(); });
    m_spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& event) { OnSpin(event, +1); });
    m_spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& event) { OnSpin(event, -1); });
    Bind(wxEVT_SIZE, &CNumUpDown::OnSize, this);
    if (size.IsFullySpecified()) {
        SetInitialSize(size);
        return;
    }
    // GTK's spin button needs its whole preferred size (it complains on the standard error and
    // draws badly when given less): beside it the edit keeps room for six digits.
    const wxSize best = m_edit->GetBestSize();
    const wxSize spin = m_spin->GetBestSize();
    const int sixDigits = m_edit->GetSizeFromTextSize(m_edit->GetTextExtent("000000").x).x;
    const int width = std::max({size.x, best.x + best.y, sixDigits + spin.x});
    SetInitialSize(wxSize(width, size.y > 0 ? size.y : std::max(best.y, spin.y)));
}

void CNumUpDown::OnSize(wxSizeEvent&)
{
    // The spin button always gets its preferred size, at the right and centred: a control made
    // smaller than that clips it instead of squeezing it.
    const wxSize client = GetClientSize();
    const wxSize spin = m_spin->GetBestSize();
    const int spinHeight = std::max(client.y, spin.y);
    m_edit->SetSize(0, 0, std::max(client.x - spin.x, 0), client.y);
    m_spin->SetSize(client.x - spin.x, (client.y - spinHeight) / 2, spin.x, spinHeight);
}

double CNumUpDown::Value() const { return m_model.ReadValue(m_edit->GetValue().ToStdWstring(), m_kept); }

void CNumUpDown::Notify()
{
    wxCommandEvent event(EVT_NUMUPDOWN_CHANGED, GetId());
    event.SetEventObject(this);
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(event);
}

void CNumUpDown::SetText(double v)
{
    m_typed = false;
    m_kept = v;
    // The same text is not written again: the caret and the selection stay where they are.
    const wxString text(m_model.Text(v));
    if (m_edit->GetValue() == text) return;
    m_edit->ChangeValue(text);
    if (wxWindow::FindFocus() == m_edit) m_edit->SetInsertionPointEnd();
}

void CNumUpDown::SetValue(double v)
{
    SetText(v);
    SetSpinPosition(v);
}

void CNumUpDown::SetRange(double min, double max, double step)
{
    if (!m_model.SetRange(min, max, step)) return;
    MoveSpin();
    if (m_model.maximum != m_model.minimum) Notify();
}

void CNumUpDown::SetSpinPosition(double v)
{
    const int position = m_model.SpinPosition(v);
    if (position < 0) return;
    if (!m_reporting) m_spin->SetValue(position);
    Notify();
}

int CNumUpDown::SpinPosition() const { return m_spin->GetValue(); }
int CNumUpDown::SpinMaximum() const { return m_spin->GetMax(); }

void CNumUpDown::SpinClick(int delta)
{
    StepValue(delta);
    MoveSpin();
}

double CNumUpDown::StepValue(int delta)
{
    const double v = m_model.SpinClick(Value(), delta);
    m_updating = true;
    SetText(v);
    m_updating = false;
    Notify();
    return v;
}

void CNumUpDown::MoveSpin()
{
    // While the spin reports a move it is left alone; its report ends by bringing it here.
    if (m_reporting) return;
    if (m_spin->GetMax() != m_model.spinSteps) m_spin->SetRange(0, m_model.spinSteps);
    const int position = m_model.SpinPosition(Value());
    if (position >= 0) m_spin->SetValue(position);
}

void CNumUpDown::OnSpin(wxSpinEvent& event, int delta)
{
    // GTK has moved its adjustment and reports the move from inside the adjustment's change
    // signal. Nothing may move the spin until the report is over: GTK does not run that signal
    // again inside itself but runs it once more afterwards, so a spin set back here (by this
    // control or by an owner filling the box again) was reported as a step the other way, and
    // wxGTK keeps the reported position as its own after the handler. A veto fails the same
    // way. The spin keeps GTK's move and is brought to the value once the report is over, where
    // the two part (a clamped step, more values than spin positions).
    const int from = m_spin->GetValue();
    const int to = event.GetPosition();
    if (m_model.wrap && std::abs(to - from) > 1) delta = to < from ? +1 : -1;  // GTK wrapped
    m_reporting = true;
    StepValue(delta);
    m_reporting = false;
    CallAfter(&CNumUpDown::MoveSpin);
}

void CNumUpDown::OnEditChanged(wxCommandEvent&)
{
    if (m_updating) return;
    // The spin follows the text at once; the owner hears of it when the entry ends.
    m_typed = true;
    MoveSpin();
}

void CNumUpDown::EndEntry()
{
    if (!m_typed) return;
    m_typed = false;
    const std::optional<double> typed = m_model.ReadNumber(m_edit->GetValue().ToStdWstring());
    if (!typed) {
        // Text that is no number ("", "abc") is not taken: the value before it comes back.
        m_updating = true;
        SetText(m_kept);
        m_updating = false;
        MoveSpin();
        return;
    }
    m_kept = *typed;
    Notify();
}

void CNumUpDown::DropEntry() { m_typed = false; }

void CNumUpDown::EditLostFocus()
{
    // A window on its way out tells no owner, which may be half destroyed already.
    if (!IsBeingDeleted()) EndEntry();
    m_updating = true;
    m_edit->ChangeValue(wxString(m_model.FormatValue(Value())));
    m_updating = false;
}

CScannerPositioner::CScannerPositioner(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS)
{
    SetName("ScannerPositionerCtrl");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxSize client = GetClientSize();
    if (client.x > 0) {
        SetSize(client.x, client.x);
        m_model.SetSide(client.x);
    }
    Bind(wxEVT_PAINT, &CScannerPositioner::OnPaint, this);
    Bind(wxEVT_SIZE, &CScannerPositioner::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { MouseDown(e.GetX(), e.GetY()); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { MouseMove(e.GetX(), e.GetY(), e.LeftIsDown() && HasCapture()); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { MouseUp(); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        // Enter and Escape must not close the dialog while the control has the focus.
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_ESCAPE) return;
        if (!KeyDown(e.GetKeyCode())) e.Skip();
    });
}

void CScannerPositioner::SetRegion(double xScale, double yScale, float centerX, float centerY)
{
    m_model.SetRegion(xScale, yScale, centerX, centerY);
    Refresh();
}

void CScannerPositioner::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetSize();
    if (size.x == size.y) {
        m_model.SetSide(GetClientSize().x);
    } else {
        const int side = std::min(size.x, size.y);
        CallAfter([this, side] { SetSize(side, side); });
    }
    Refresh();
    event.Skip();
}

void CScannerPositioner::Notify(const wxEventType& type)
{
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(event);
}

void CScannerPositioner::MouseDown(int x, int y)
{
    SetFocus();
    if (!HasCapture()) CaptureMouse();
    m_model.LeftDown(x, y);
    Refresh();
}

void CScannerPositioner::MouseMove(int x, int y, bool leftDown)
{
    if (!leftDown) {
        m_model.Hover(x, y);
        static const wxStockCursor kCursors[] = {wxCURSOR_ARROW, wxCURSOR_SIZING, wxCURSOR_SIZENESW,
                                                 wxCURSOR_SIZENS, wxCURSOR_SIZENWSE, wxCURSOR_SIZEWE,
                                                 wxCURSOR_POINT_LEFT};
        SetCursor(wxCursor(kCursors[static_cast<int>(m_model.hoverMode)]));
        return;
    }
    if (!m_model.Drag(x, y)) return;
    Refresh();
    Update();
    Notify(EVT_POSITIONER_CHANGING);
}

void CScannerPositioner::MouseUp()
{
    if (HasCapture()) ReleaseMouse();
    if (m_model.LeftUp()) Notify(EVT_POSITIONER_RELEASED);
}

bool CScannerPositioner::KeyDown(int keyCode)
{
    PositionerKey key = PositionerKey::Other;
    switch (keyCode) {
    case WXK_LEFT: key = PositionerKey::Left; break;
    case WXK_RIGHT: key = PositionerKey::Right; break;
    case WXK_UP: key = PositionerKey::Up; break;
    case WXK_DOWN: key = PositionerKey::Down; break;
    default: break;
    }
    if (m_model.Key(key) == KeyResult::Default) return false;
    Refresh();
    Update();
    Notify(EVT_POSITIONER_CHANGING);
    return true;
}

void CScannerPositioner::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (!m_model.enabled) return;
    const wxSize client = GetClientSize();
    const PositionerPixels p = m_model.Pixels(client.x, client.y);
    if (m_model.dragMode == PositionerHit::Move) {
        dc.SetPen(*wxWHITE_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(p.left, p.top, p.right - p.left + 1, p.bottom - p.top + 1);
        return;
    }
    auto edgePen = [this](PositionerHit edge) { return m_model.dragMode == edge ? *wxWHITE_PEN : *wxRED_PEN; };
    dc.SetPen(edgePen(PositionerHit::TopEdge));
    dc.DrawLine(p.left, p.top, p.right, p.top);
    dc.SetPen(edgePen(PositionerHit::RightEdge));
    dc.DrawLine(p.right, p.top, p.right, p.bottom);
    dc.SetPen(edgePen(PositionerHit::BottomEdge));
    dc.DrawLine(p.right, p.bottom, p.left, p.bottom);
    dc.SetPen(edgePen(PositionerHit::LeftEdge));
    dc.DrawLine(p.left, p.bottom, p.left, p.top);
}
