// The ILDA preview button: shows one frame of a frame sequence scaled into its square and plays
// the sequence at about 30 frames per second while the mouse is over it; with showInfo it has a
// tooltip of the file's point statistics, a white border and a red focus frame around the
// picture, never over it. A left press is told to the parent (EVT_ILDA_CONTROL_PRESSED, event
// object the control) before the control handles it. The IldaFile shown belongs to its owner
// (the project's cache), which keeps it alive while the control shows it. Buttons the owner lets
// take drops (AcceptIldaDrops) take the file of a preview button dropped onto them. The
// interactive desk's clip button derives from it. UI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "ui/WndDropTarget.h"
#include "ui/rules/IldaControlModel.h"

wxDECLARE_EVENT(EVT_ILDA_CONTROL_PRESSED, wxCommandEvent);

class CIldaControl : public wxControl, public IIldaFileHolder {
public:
    CIldaControl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxSize(50, 50));
    ~CIldaControl() override;

    // Shows the file's frames (null or a file without frames: nothing, no tooltip).
    void SetIldaFile(IldaFile* file) override;
    IldaFile* GetIldaFile() const override { return m_ildaFile; }
    // A bare frame list without a file.
    void SetFrames(const std::vector<LaserFrame>& frames);
    // Makes index the first and current frame; throws std::out_of_range as IldaFrameCursor.
    void SetFrame(int32_t index);
    // Registers the drop target: preview buttons dropped here give their file.
    void AcceptIldaDrops();

    void SetShowInfo(bool on) { m_showInfo = on; }
    bool ShowInfo() const { return m_showInfo; }
    const std::wstring& FileName() const { return m_fileName; }
    const IldaFrameCursor& Cursor() const { return m_cursor; }
    bool Animating() const { return m_timer.IsRunning(); }
    // The mouse entering, leaving and the timer, as the window receives them.
    void MouseEntered();
    void MouseLeft();
    void TimerTick();
    // The picture as it is painted: the frame inside the border and the focus frame (drawn when
    // focused).
    void DrawTo(wxDC& dc);
    void DrawTo(wxDC& dc, bool focused);

protected:
    wxSize DoGetBestSize() const override { return wxSize(50, 50); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnFocus(wxFocusEvent& event);
    void Changed();

    bool m_showInfo = true;
    std::wstring m_fileName;
    IldaFile* m_ildaFile = nullptr;  // not owned
    std::vector<LaserFrame> m_frames;
    IldaFrameCursor m_cursor;
    wxBitmap m_picture;  // of the current frame; empty when dropped
    wxTimer m_timer;
    bool m_tracking = false;
};
