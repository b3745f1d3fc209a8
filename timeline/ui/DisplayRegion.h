// The display region control: a square showing a laser's projection area as a red square and a
// white rectangle (a size and position) that the user sizes about its centre or moves with the
// mouse. Its rules are DisplayRegionModel's; this class forwards input and paints. It tells its
// parent with command events while the rectangle is dragged and when the drag ends. UI thread only.
#pragma once

#include <wx/control.h>
#include <wx/event.h>

class wxDC;

#include "timeline/DisplayRegionModel.h"

// The rectangle is being dragged (the old notification 1025) / a drag ended (1026).
wxDECLARE_EVENT(EVT_DISPLAY_REGION_CHANGING, wxCommandEvent);
wxDECLARE_EVENT(EVT_DISPLAY_REGION_RELEASED, wxCommandEvent);

class CDisplayRegion final : public wxControl {
public:
    CDisplayRegion(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Stores the region and repaints; no notification.
    void SetRegion(float xScale, float yScale, float centreX, float centreY);
    effectconfig::RegionValues GetRegion() const { return m_model.GetRegion(); }
    const DisplayRegionModel& Model() const { return m_model; }

    // The black field, the red projection square, the white rectangle and the two texts.
    void PaintOn(wxDC& dc) const;

    // Input as the window receives it, also used by tests.
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp();

private:
    void Notify(const wxEventType& type);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(150, 150)); }

    DisplayRegionModel m_model;
};
