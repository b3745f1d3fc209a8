/*
 * Shows an effect's start and end as two display regions with a lock between them. While a region
 * is dragged, OnChanging only mirrors it to the other region when locked and marks the project
 * modified; the effect itself is written in OnReleased, once the drag ends. The small helpers
 * convert between the effect's separate scale and centre fields and one RegionValues, so both ends
 * go through the same code.
 */
#include "timeline/ui/ScaleTranslateConfigDlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/CurrentProject.h"
#include "model/GeometricEffects.h"
#include "model/Project.h"
#include "timeline/EffectConfigRules.h"
#include "timeline/TimelineController.h"
#include "timeline/ui/DisplayRegion.h"

namespace {

effectconfig::RegionValues StartOf(const CScaleTranslate& e)
{
    return {e.x1Scale, e.y1Scale, e.StartCenter.X, e.StartCenter.Y};
}

effectconfig::RegionValues EndOf(const CScaleTranslate& e) { return {e.x2Scale, e.y2Scale, e.EndCenter.X, e.EndCenter.Y}; }

void StoreStart(CScaleTranslate& e, const effectconfig::RegionValues& r)
{
    e.x1Scale = r.xScale;
    e.y1Scale = r.yScale;
    e.StartCenter = PointF{r.centreX, r.centreY};
}

void StoreEnd(CScaleTranslate& e, const effectconfig::RegionValues& r)
{
    e.x2Scale = r.xScale;
    e.y2Scale = r.yScale;
    e.EndCenter = PointF{r.centreX, r.centreY};
}

}  // namespace

CScaleTranslateConfigDlg::CScaleTranslateConfigDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    const wxSize side = FromDIP(wxSize(150, 150));
    auto* startColumn = new wxBoxSizer(wxVERTICAL);
    startColumn->Add(new wxStaticText(this, wxID_ANY, "Start Size/Position"));
    m_start = new CDisplayRegion(this, 1084, wxDefaultPosition, side);
    startColumn->Add(m_start, 0, wxTOP, FromDIP(2));
    auto* endColumn = new wxBoxSizer(wxVERTICAL);
    endColumn->Add(new wxStaticText(this, wxID_ANY, "End Size/Position"));
    m_end = new CDisplayRegion(this, 1086, wxDefaultPosition, side);
    endColumn->Add(m_end, 0, wxTOP, FromDIP(2));
    m_lock = new wxCheckBox(this, 1085, "Lock Start and End");
    outer->Add(startColumn, 0, wxALL, FromDIP(6));
    outer->Add(m_lock, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(6));
    outer->Add(endColumn, 0, wxALL, FromDIP(6));
    SetSizer(outer);
    // The region events are caught on the dialog, so one handler serves both regions and tells
    // them apart by id: 1084 is the start, and any other id is taken as the end.
    Bind(EVT_DISPLAY_REGION_CHANGING, &CScaleTranslateConfigDlg::OnChanging, this);
    Bind(EVT_DISPLAY_REGION_RELEASED, &CScaleTranslateConfigDlg::OnReleased, this);
    m_lock->Bind(wxEVT_CHECKBOX, &CScaleTranslateConfigDlg::OnLock, this);
}

void CScaleTranslateConfigDlg::LoadFromEffect(CEffect* effect)
{
    m_effect = effect;
    const auto* e = dynamic_cast<CScaleTranslate*>(effect);
    if (!e) return;
    // Filling the controls runs inside the updating scope, as it reflects the effect and is not an
    // edit by the user.
    UpdatingScope updating(*this);
    m_start->SetRegion(e->x1Scale, e->y1Scale, e->StartCenter.X, e->StartCenter.Y);
    m_end->SetRegion(e->x2Scale, e->y2Scale, e->EndCenter.X, e->EndCenter.Y);
    m_lock->SetValue(e->keepSameSize);
}

void CScaleTranslateConfigDlg::OnChanging(wxCommandEvent& event)
{
    // Without a timeline the current project is used instead; both may be null, in which case
    // nothing is marked.
    CProject* project = m_timeline ? m_timeline->Project() : g_currentProject.load();
    if (project) project->modified = true;
    if (!m_lock->GetValue()) return;
    const bool fromStart = event.GetId() == 1084;
    const effectconfig::RegionValues r = (fromStart ? m_start : m_end)->GetRegion();
    (fromStart ? m_end : m_start)->SetRegion(r.xScale, r.yScale, r.centreX, r.centreY);
}

void CScaleTranslateConfigDlg::OnReleased(wxCommandEvent& event)
{
    const bool fromStart = event.GetId() == 1084;
    const effectconfig::RegionValues r = (fromStart ? m_start : m_end)->GetRegion();
    const bool locked = m_lock->GetValue();
    Edit<CScaleTranslate>([&](CScaleTranslate& e) {
        // Compares only the dragged side with what the effect holds, so a press and release
        // without a real change reports false.
        const effectconfig::RegionValues stored = fromStart ? StartOf(e) : EndOf(e);
        if (!effectconfig::RegionChanged(stored, r)) return false;
        // Unlocked, a start drag writes the start and an end drag the end. Locked, either drag
        // writes both sides with the same values.
        if (fromStart || locked) StoreStart(e, r);
        if (!fromStart || locked) StoreEnd(e, r);
        return true;
    });
}

// Switching the lock on copies the start over the end, in the region control as well as in the
// effect; switching it off changes just the flag.
void CScaleTranslateConfigDlg::OnLock(wxCommandEvent&)
{
    const bool locked = m_lock->GetValue();
    Edit<CScaleTranslate>([&](CScaleTranslate& e) {
        bool changed = Set(e.keepSameSize, locked);
        if (locked) {
            const effectconfig::RegionValues start = StartOf(e);
            m_end->SetRegion(start.xScale, start.yScale, start.centreX, start.centreY);
            // Read before StoreEnd overwrites it, since the comparison needs the old end. The edit
            // counts as a change when the flag or one of the four end values differs.
            const effectconfig::RegionValues end = EndOf(e);
            changed = changed || end.xScale != start.xScale || end.yScale != start.yScale || end.centreX != start.centreX ||
                      end.centreY != start.centreY;
            StoreEnd(e, start);
        }
        return changed;
    });
}
