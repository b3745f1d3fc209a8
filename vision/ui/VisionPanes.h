// The windows of the vision frame besides the frame: the configuration window (source and
// detection type, the sliders of each work type, the region button), the "Video" pane that
// shows the newest grabbed image fitted into it, and the desktop selection: a full-screen
// freeze frame of the desktop on which the user drags the rectangle to grab. UI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <functional>

#include <opencv2/core.hpp>

#include "ui/PaneAdapters.h"
#include "vision/VisionSession.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSlider;
class wxStaticText;

// A borderless window over the whole virtual screen showing the screen as it was when shown.
class CDesktopSelection : public wxFrame {
public:
    // chosen: the rectangle in screen pixels (left <= right, top <= bottom).
    CDesktopSelection(wxWindow* parent, std::function<void(const VisionRect&)> chosen);
    // Takes the freeze frame and shows the window; the tracker starts as the last selection.
    void ShowSelection();
    // The selection in screen pixels.
    VisionRect Selection() const { return m_selection; }
    void SetSelection(const VisionRect& rect) { m_selection = rect; }

    // The end of a drag from a to b in client pixels (tests call it as the mouse does).
    void FinishDrag(wxPoint a, wxPoint b);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void Finish();

    std::function<void(const VisionRect&)> m_chosen;
    wxRect m_screen;  // the virtual screen
    wxBitmap m_freeze;
    VisionRect m_selection;
    bool m_dragging = false;
    wxPoint m_from, m_to;
};

class CMatVideoPane : public CNoContextMenuDockablePane {
public:
    CMatVideoPane(wxWindow* parent, wxWindowID id);
    // Shows the image (8-bit, 3 or 4 channels blue first) fitted into the pane; false for an
    // empty image.
    bool ShowImage(const cv::Mat& image);
    const wxRect& DrawnRect() const { return m_drawn; }

private:
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_bitmap;
    wxRect m_drawn;
};

// The frame's answers to the configuration window besides the document and live settings.
class IVisionConfigurationOwner {
public:
    virtual void OnSourceChanged(VisionSourceType source) = 0;
    virtual void OnRegionChosen() = 0;

protected:
    ~IVisionConfigurationOwner() = default;
};

class CVisionConfigurationWnd : public wxPanel {
public:
    CVisionConfigurationWnd(wxWindow* parent, CVisionFile& document, VisionLiveSettings& live, IVisionConfigurationOwner& owner);
    ~CVisionConfigurationWnd() override;

    void ShowControlsForWorkType(VisionWorkType type);
    void SelectCombos(VisionWorkType type, VisionSourceType source);
    CDesktopSelection* Selection() const { return m_selection; }
    CVisionControls& Controls() { return m_controls; }

    wxChoice* SourceCombo() const { return m_source; }
    wxChoice* TypeCombo() const { return m_type; }
    wxButton* RegionButton() const { return m_region; }
    wxSlider* KernelSlider() const { return m_kernel; }
    wxSlider* LowSlider() const { return m_low; }
    wxSlider* HighSlider() const { return m_high; }
    wxCheckBox* InvertCheck() const { return m_invert; }

private:
    void OnSize(wxSizeEvent& event);
    void OnSlider(wxCommandEvent& event);

    CVisionFile& m_document;
    CVisionControls m_controls;
    IVisionConfigurationOwner& m_owner;
    wxCheckBox* m_invert;
    wxStaticText *m_sourceLabel, *m_typeLabel, *m_kernelLabel, *m_lowLabel, *m_highLabel, *m_lengthLabel, *m_spacingLabel, *m_sizeLabel;
    wxChoice *m_source, *m_type;
    wxButton* m_region;
    wxSlider *m_spacing, *m_size, *m_kernel, *m_low, *m_high, *m_length;
    CDesktopSelection* m_selection;
};
