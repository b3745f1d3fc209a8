// The program's modal progress window for work on another thread: a line of text, a gauge and
// Cancel. Cancel, Escape and the window manager's close all ask the work to stop (Cancel); the
// window closes only once the work is over, so that no worker outlives what it reports to. UI
// thread only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxGauge;
class wxStaticText;

class CProgressDialog : public wxDialog {
public:
    static constexpr int kGaugeRange = 1000;

    // Asks the work to stop; the window ends when it has.
    virtual void Cancel() = 0;

    wxGauge* Gauge() const { return m_gauge; }
    wxButton* CancelButton() const { return m_cancel; }
    wxString Text() const;  // the window's line of text

protected:
    CProgressDialog(wxWindow* parent, const wxString& title, const wxString& text, const char* name);

    // Whether the work has ended: until then the window does not close.
    virtual bool IsWorkOver() const = 0;
    // The window says that the work is stopping: Cancel can no longer be pressed.
    void ShowCancelling();
    // After a Cancel: the window's line says text, and Cancel can no longer be pressed.
    void ShowAfterCancel(const wxString& text);

    wxStaticText* m_label = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
};
