/*
 * Edits a strobe effect: a radio pair picks count or rate, and three number boxes hold the count,
 * the rate and the on time. Loading writes the effect into the controls inside an updating scope,
 * and OnRadio and OnBox return early while that scope is active, so filling the dialog is not
 * taken for an edit. Outside it, a control change stores one field through Edit.
 */
#include "timeline/ui/StrobeConfigDlg.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "model/DrawFadeStrobe.h"
#include "ui/CustomControls.h"

CStrobeConfigDlg::CStrobeConfigDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Display By");
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(6, 4)));
    // wxRB_GROUP opens the group that the Rate button, created next, joins; the two exclude each
    // other.
    m_count = new wxRadioButton(group->GetStaticBox(), 1029, "Count", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_rate = new wxRadioButton(group->GetStaticBox(), 1141, "Rate");
    m_countBox = new CNumUpDown(group->GetStaticBox(), 1129, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    m_rateBox = new CNumUpDown(group->GetStaticBox(), 1139, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    grid->Add(m_count, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_countBox);
    // Fills the third cell of the count row. Without it the Rate button would move up into this
    // row and shift all later cells.
    grid->AddSpacer(0);
    grid->Add(m_rate, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_rateBox);
    grid->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, "per minute"), 0, wxALIGN_CENTER_VERTICAL);
    group->Add(grid, 0, wxALL, FromDIP(4));
    auto* onTime = new wxBoxSizer(wxHORIZONTAL);
    m_onTimeBox = new CNumUpDown(this, 1126, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    onTime->Add(new wxStaticText(this, wxID_ANY, "On Time"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
    onTime->Add(m_onTimeBox);
    onTime->Add(new wxStaticText(this, wxID_ANY, "sec."), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(group, 0, wxALL, FromDIP(6));
    outer->Add(onTime, 0, wxALL, FromDIP(6));
    SetSizer(outer);

    // Covers the ranges and first values below, which would otherwise reach OnBox as edits once it
    // is bound.
    UpdatingScope updating(*this);
    m_countBox->SetRange(1, 100, 1);
    m_rateBox->SetRange(1, 1200, 100);
    m_onTimeBox->SetRange(0, 100, 1);
    // The on time is a double and may have fractions of a second, unlike the count and rate, which
    // OnBox casts to whole numbers.
    m_onTimeBox->Model().precision = 2;
    m_onTimeBox->Model().trimZeros = false;
    // Loading fills only the box the effect uses: the other shows a new Strobe's value, never
    // the edit's first "0", which is outside both ranges.
    const CStrobe fresh;
    m_countBox->SetValue(fresh.flashCount);
    m_rateBox->SetValue(fresh.strobeRate);
    m_onTimeBox->SetValue(fresh.onTime);
    m_count->Bind(wxEVT_RADIOBUTTON, &CStrobeConfigDlg::OnRadio, this);
    m_rate->Bind(wxEVT_RADIOBUTTON, &CStrobeConfigDlg::OnRadio, this);
    Bind(EVT_NUMUPDOWN_CHANGED, &CStrobeConfigDlg::OnBox, this);
}

void CStrobeConfigDlg::LoadFromEffect(CEffect* effect)
{
    m_effect = effect;
    const auto* strobe = dynamic_cast<CStrobe*>(effect);
    if (!strobe) return;
    UpdatingScope updating(*this);
    // Only the box of the active mode is filled; the other keeps the value it last showed.
    if (strobe->displayByCount) {
        m_count->SetValue(true);
        m_countBox->SetValue(strobe->flashCount);
    } else {
        m_rate->SetValue(true);
        m_rateBox->SetValue(strobe->strobeRate);
    }
    m_onTimeBox->SetValue(strobe->onTime);
}

void CStrobeConfigDlg::OnRadio(wxCommandEvent&)
{
    if (m_updating) return;
    // Reads the state of the Count button instead of the event's source, so the result is the same
    // whichever button sent it. Only displayByCount is written: flashCount and strobeRate stay in
    // the effect when the mode changes.
    const bool byCount = m_count->GetValue();
    Edit<CStrobe>([&](CStrobe& e) { return Set(e.displayByCount, byCount); });
}

void CStrobeConfigDlg::OnBox(wxCommandEvent& event)
{
    if (m_updating) return;
    // The id names the box that changed, and each case writes its own field. Ids from elsewhere
    // fall through to the default and are ignored.
    switch (event.GetId()) {
    case 1129: {
        const auto v = static_cast<int32_t>(m_countBox->Value());
        Edit<CStrobe>([&](CStrobe& e) { return Set(e.flashCount, v); });
        break;
    }
    case 1139: {
        const auto v = static_cast<int32_t>(m_rateBox->Value());
        Edit<CStrobe>([&](CStrobe& e) { return Set(e.strobeRate, v); });
        break;
    }
    case 1126: {
        const double v = m_onTimeBox->Value();
        Edit<CStrobe>([&](CStrobe& e) { return Set(e.onTime, v); });
        break;
    }
    default: break;
    }
}
