// The shared custom controls of the dialogs: CNumUpDown (a number in an edit box with a spin
// button) and CScannerPositioner (the output rectangle inside the scan area). Their rules live
// in NumUpDownModel and ScannerPositionerModel; these classes forward input and paint. They
// report changes to their parent with command events of their own. A CNumUpDown reports typed
// text once, when the entry ends (ui/TypedEntry.h), never a number half typed. UI thread only.
#pragma once

#include <wx/control.h>
#include <wx/event.h>

#include "ui/rules/NumUpDownModel.h"
#include "ui/rules/ScannerPositionerModel.h"

class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

// The value of a CNumUpDown changed (the old notification code 1034): a spin step, SetValue or
// SetRange, or the end of an entry typed into its edit.
wxDECLARE_EVENT(EVT_NUMUPDOWN_CHANGED, wxCommandEvent);
// The positioner's rectangle is changing (1025) / its mouse button was released (1026).
wxDECLARE_EVENT(EVT_POSITIONER_CHANGING, wxCommandEvent);
wxDECLARE_EVENT(EVT_POSITIONER_RELEASED, wxCommandEvent);

class CNumUpDown : public wxControl {
public:
    static constexpr long kWrapStyle = 1;  // a step past one end continues at the other
    static constexpr int kEditId = 1001;
    static constexpr int kSpinId = 1000;

    CNumUpDown(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0);

    NumUpDownModel& Model() { return m_model; }

    // The number in the edit, in the range; while the edit holds no number, the value before.
    double Value() const;
    void SetValue(double v);
    void SetRange(double min, double max, double step);
    void SetText(double v);
    std::wstring FormatValue(double v) const { return m_model.FormatValue(v); }
    void SetSpinPosition(double v);
    int SpinPosition() const;
    int SpinMaximum() const;

    // One click of the spin button (+1 up, -1 down), as the spin reports it.
    void SpinClick(int delta);
    // The edit lost the focus: the entry ends, and the text is rewritten in the control's format.
    void EditLostFocus();
    // The user ended the entry (Return, the focus leaving, a command about to run): what was
    // typed is reported, once; text that is no number is dropped and the value before it shown.
    void EndEntry();
    // What is typed stays on screen but is not reported: the owner shows something else now.
    void DropEntry();

    wxTextCtrl* Edit() const { return m_edit; }

    bool AcceptsFocus() const override { return false; }

private:
    void Notify();
    double StepValue(int delta);
    // The spin's range and position brought to the model and the value.
    void MoveSpin();
    void OnSpin(wxSpinEvent& event, int delta);
    void OnEditChanged(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    NumUpDownModel m_model;
    bool m_updating = false;
    bool m_reporting = false;  // the spin is reporting a move of its own: nothing may move it
    bool m_typed = false;  // the edit holds text typed since the value was last reported or set
    double m_kept = 0.0;   // the value last set, stepped or typed: what text that is no number reads
    wxTextCtrl* m_edit = nullptr;
    wxSpinButton* m_spin = nullptr;
};

class CScannerPositioner : public wxControl {
public:
    CScannerPositioner(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

    ScannerPositionerModel& Model() { return m_model; }
    void SetRegion(double xScale, double yScale, float centerX, float centerY);

    // Input as the window receives it, also used by tests.
    void MouseDown(int x, int y);
    void MouseMove(int x, int y, bool leftDown);
    void MouseUp();
    bool KeyDown(int keyCode);

private:
    void Notify(const wxEventType& type);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    ScannerPositionerModel m_model;
};
