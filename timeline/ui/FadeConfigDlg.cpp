/*
 * Edits the fade in and fade out of a CFade through two groups of the same build, each with a
 * seconds box, a percentage box and a radio pair that picks between them. The effect keeps one
 * number per direction plus a flag for its unit, so just one box of a group is enabled at a time.
 * Loading fills both groups with the updating flag set; user changes go the other way through
 * Edit.
 */
#include "timeline/ui/FadeConfigDlg.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "model/DrawFadeStrobe.h"
#include "timeline/EffectConfigRules.h"
#include "ui/CustomControls.h"

CFadeConfigDlg::CFadeConfigDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    m_in = MakeGroup(outer, "Fade In", 1045, 1046, 1093, 1095, 1049, 1050);
    m_out = MakeGroup(outer, "Fade Out", 1047, 1048, 1097, 1099, 1051, 1052);
    SetSizer(outer);
    // Bound once on the dialog, so it relies on the change events travelling up from the boxes
    // inside the static boxes; OnBox tells them apart by id.
    Bind(EVT_NUMUPDOWN_CHANGED, &CFadeConfigDlg::OnBox, this);
}

CFadeConfigDlg::Group CFadeConfigDlg::MakeGroup(wxSizer* sizer, const wxString& title, int timeId, int percentId,
                                                int secondsId, int percentBoxId, int secondsLabelId, int percentLabelId)
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
    wxWindow* p = box->GetStaticBox();
    Group g;
    // wxRB_GROUP starts a new radio group and the percentage button joins it by being created
    // next, so keep these two lines together and in this order.
    g.time = new wxRadioButton(p, timeId, "Time", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    g.percent = new wxRadioButton(p, percentId, "Percentage");
    g.seconds = new CNumUpDown(p, secondsId, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    g.percentBox = new CNumUpDown(p, percentBoxId, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    g.secondsLabel = new wxStaticText(p, secondsLabelId, "sec.");
    g.percentLabel = new wxStaticText(p, percentLabelId, "%");
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(6, 4)));
    grid->Add(g.time, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(g.seconds);
    grid->Add(g.secondsLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(g.percent, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(g.percentBox);
    grid->Add(g.percentLabel, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(grid, 0, wxALL, FromDIP(4));
    sizer->Add(box, 0, wxALL, FromDIP(6));
    g.time->Bind(wxEVT_RADIOBUTTON, &CFadeConfigDlg::OnRadio, this);
    g.percent->Bind(wxEVT_RADIOBUTTON, &CFadeConfigDlg::OnRadio, this);
    return g;
}

void CFadeConfigDlg::EnableMode(Group& group, bool byTime)
{
    group.seconds->Enable(byTime);
    group.secondsLabel->Enable(byTime);
    group.percentBox->Enable(!byTime);
    group.percentLabel->Enable(!byTime);
}

// The effect is remembered before its type is tested. For null or an effect that is not a CFade
// the controls keep what they showed before.
void CFadeConfigDlg::LoadFromEffect(CEffect* effect)
{
    m_effect = effect;
    const auto* fade = dynamic_cast<CFade*>(effect);
    if (!fade) return;
    UpdatingScope updating(*this);
    const std::pair<Group*, std::pair<bool, float>> groups[] = {{&m_in, {fade->fadeInByTime, fade->fadeIn}},
                                                                 {&m_out, {fade->fadeOutByTime, fade->fadeOut}}};
    for (const auto& [group, setting] : groups) {
        const auto [byTime, value] = setting;
        // One stored number has to fill two boxes, so FadeBoxes supplies a value for the disabled
        // box as well; ApplyMode reads that value if the user switches mode.
        const effectconfig::BoxPair boxes = effectconfig::FadeBoxes(byTime, value);
        (byTime ? group->time : group->percent)->SetValue(true);
        group->seconds->SetValue(boxes.seconds);
        group->percentBox->SetValue(boxes.percent);
        EnableMode(*group, byTime);
    }
}

// Switching does not convert the number: it takes what the newly enabled box holds. With 2 in the
// seconds box and 50 in the percentage box, choosing Percentage stores 50 and then sets the
// by-time flag to false.
void CFadeConfigDlg::ApplyMode(bool fadeInGroup, bool byTime)
{
    Group& group = fadeInGroup ? m_in : m_out;
    EnableMode(group, byTime);
    const auto value = static_cast<float>((byTime ? group.seconds : group.percentBox)->Value());
    Edit<CFade>([&](CFade& e) { return Set(fadeInGroup ? e.fadeIn : e.fadeOut, value); });
    Edit<CFade>([&](CFade& e) { return Set(fadeInGroup ? e.fadeInByTime : e.fadeOutByTime, byTime); });
}

// Ids 1045 and 1047 are the Time buttons of fade in and fade out, 1046 and 1048 the Percentage
// ones. No updating test is needed, because wxRadioButton::SetValue sends no event.
void CFadeConfigDlg::OnRadio(wxCommandEvent& event)
{
    const int id = event.GetId();
    const bool fadeIn = id == 1045 || id == 1046;
    ApplyMode(fadeIn, id == 1045 || id == 1047);
}

void CFadeConfigDlg::OnBox(wxCommandEvent& event)
{
    if (m_updating) return;
    const int id = event.GetId();
    auto* box = dynamic_cast<CNumUpDown*>(event.GetEventObject());
    if (!box) return;
    const auto value = static_cast<float>(box->Value());
    // Both boxes of a group write the same member. The unit still fits, since the user can change
    // only the enabled box, which is the one matching the by-time flag.
    if (id == 1093 || id == 1095) Edit<CFade>([&](CFade& e) { return Set(e.fadeIn, value); });
    if (id == 1097 || id == 1099) Edit<CFade>([&](CFade& e) { return Set(e.fadeOut, value); });
}
