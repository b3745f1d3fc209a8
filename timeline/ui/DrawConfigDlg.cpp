/*
 * Builds the settings panel of a CDraw effect: four mode buttons and two hold groups of the same
 * layout, each with a time row and a percentage row. LoadFromEffect copies the effect into the
 * controls, and the event handlers carry changes back by handing Edit a small function that alters
 * a clone, which is then applied as one undoable change. Numeric window ids join the two
 * directions, because a handler tells only by the id which field an event belongs to.
 */
#include "timeline/ui/DrawConfigDlg.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "model/DrawFadeStrobe.h"
#include "timeline/EffectConfigRules.h"
#include "ui/CustomControls.h"

namespace {

// The index is also the DrawMode value: 1034 sits at index 2, so choosing it stores mode 2,
// captioned "Erase from start". Ids, captions and enum values must keep the same order.
constexpr int kModeIds[4] = {1032, 1033, 1034, 1035};

}  // namespace

CDrawConfigDlg::CDrawConfigDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    auto* modes = new wxStaticBoxSizer(wxVERTICAL, this, "Draw / Erase Mode");
    const char* names[4] = {"Draw from start", "Draw from end", "Erase from start", "Erase from end"};
    for (int i = 0; i < 4; ++i) {
        // Only the first button opens a group, which makes the four exclude one another.
        m_modes[i] = new wxRadioButton(modes->GetStaticBox(), kModeIds[i], names[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        m_modes[i]->Bind(wxEVT_RADIOBUTTON, &CDrawConfigDlg::OnModeRadio, this);
        modes->Add(m_modes[i], 0, wxALL, FromDIP(2));
    }
    outer->Add(modes, 0, wxALL, FromDIP(6));
    // OnHoldRadio and OnBox compare against these same literal ids, so a number changed here must
    // change there too.
    m_end = MakeHold(outer, "End Hold", 1036, 1037, 1091, 1092, 1041, 1042);
    m_start = MakeHold(outer, "Start Hold", 1038, 1039, 1094, 1096, 1043, 1044);
    // Kept from the old template, hidden and without effect.
    auto* roundTrip = new wxCheckBox(this, 1040, "Round Trip");
    auto* repeat = new wxStaticText(this, wxID_ANY, "Repeat:");
    auto* repeatBox = new CNumUpDown(this, 1098);
    roundTrip->Hide();
    repeat->Hide();
    repeatBox->Hide();
    SetSizer(outer);
    // One binding on the dialog serves the boxes of both holds. The hidden repeat box has id 1098,
    // which matches no branch in OnBox.
    Bind(EVT_NUMUPDOWN_CHANGED, &CDrawConfigDlg::OnBox, this);
}

// The returned Hold has plain pointers only; the windows belong to the group box and die with it.
// The time button opens a radio group of its own, so the end and start choices stay independent.
CDrawConfigDlg::Hold CDrawConfigDlg::MakeHold(wxSizer* sizer, const wxString& title, int timeId, int percentId,
                                              int secondsId, int percentBoxId, int secondsLabelId, int percentLabelId)
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
    wxWindow* p = box->GetStaticBox();
    Hold h;
    h.time = new wxRadioButton(p, timeId, "Time", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    h.percent = new wxRadioButton(p, percentId, "Percentage");
    h.seconds = new CNumUpDown(p, secondsId, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    h.percentBox = new CNumUpDown(p, percentBoxId, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    h.secondsLabel = new wxStaticText(p, secondsLabelId, "sec.");
    h.percentLabel = new wxStaticText(p, percentLabelId, "%");
    // Three columns filled in order of adding: button, box and unit label make one row, so the
    // order of the six Add calls is the layout.
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(6, 4)));
    grid->Add(h.time, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(h.seconds);
    grid->Add(h.secondsLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(h.percent, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(h.percentBox);
    grid->Add(h.percentLabel, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(grid, 0, wxALL, FromDIP(4));
    sizer->Add(box, 0, wxALL, FromDIP(6));
    h.time->Bind(wxEVT_RADIOBUTTON, &CDrawConfigDlg::OnHoldRadio, this);
    h.percent->Bind(wxEVT_RADIOBUTTON, &CDrawConfigDlg::OnHoldRadio, this);
    return h;
}

void CDrawConfigDlg::EnableMode(Hold& hold, bool byTime)
{
    hold.seconds->Enable(byTime);
    hold.secondsLabel->Enable(byTime);
    hold.percentBox->Enable(!byTime);
    hold.percentLabel->Enable(!byTime);
}

void CDrawConfigDlg::LoadFromEffect(CEffect* effect)
{
    // Stored before the type check: for an effect that is no CDraw the controls keep their old
    // contents, and Edit<CDraw> does nothing because its own cast fails.
    m_effect = effect;
    const auto* draw = dynamic_cast<CDraw*>(effect);
    if (!draw) return;
    // Must precede the filling of the boxes, as OnBox ignores changes while the flag is set. The
    // radio handlers don't test it: SetValue on a wxRadioButton sends no event.
    UpdatingScope updating(*this);
    const int mode = static_cast<int>(draw->drawMode);
    if (mode >= 0 && mode < 4) m_modes[mode]->SetValue(true);
    const std::pair<Hold*, std::pair<bool, double>> holds[] = {{&m_end, {draw->endHoldByTime, draw->endHold}},
                                                                {&m_start, {draw->startHoldByTime, draw->startHold}}};
    for (const auto& [hold, setting] : holds) {
        const auto [byTime, value] = setting;
        // Both boxes get a number from the single stored value, though only the one for the active
        // unit is enabled.
        const effectconfig::BoxPair boxes = effectconfig::DrawHoldBoxes(byTime, value);
        (byTime ? hold->time : hold->percent)->SetValue(true);
        hold->seconds->SetValue(boxes.seconds);
        hold->percentBox->SetValue(boxes.percent);
        EnableMode(*hold, byTime);
    }
}

void CDrawConfigDlg::OnModeRadio(wxCommandEvent& event)
{
    for (int i = 0; i < 4; ++i)
        if (event.GetId() == kModeIds[i]) Edit<CDraw>([&](CDraw& e) { return Set(e.drawMode, static_cast<DrawMode>(i)); });
}

void CDrawConfigDlg::OnHoldRadio(wxCommandEvent& event)
{
    // For id 1038, end is false and byTime is true, so startHoldByTime becomes true.
    const int id = event.GetId();
    const bool end = id == 1036 || id == 1037;
    const bool byTime = id == 1036 || id == 1038;
    EnableMode(end ? m_end : m_start, byTime);
    // Only the unit changes: the stored number is now read in the other unit.
    Edit<CDraw>([&](CDraw& e) { return Set(end ? e.endHoldByTime : e.startHoldByTime, byTime); });
}

void CDrawConfigDlg::OnBox(wxCommandEvent& event)
{
    if (m_updating) return;
    const int id = event.GetId();
    auto* box = dynamic_cast<CNumUpDown*>(event.GetEventObject());
    if (!box) return;
    // Percentages are stored as fractions: 25 in box 1092 gives an endHold of 0.25, while 2.5 in
    // box 1091 is stored as 2.5 seconds.
    const bool percent = id == 1092 || id == 1096;
    const double value = percent ? box->Value() / 100.0 : box->Value();
    if (id == 1091 || id == 1092) Edit<CDraw>([&](CDraw& e) { return Set(e.endHold, value); });
    if (id == 1094 || id == 1096) Edit<CDraw>([&](CDraw& e) { return Set(e.startHold, value); });
}
