/*
 * Lets the user pick a sound card and assign its channels to the laser signals. The constructor
 * builds the controls, fills the card list and selects a starting card. Picking a card refills the
 * channel lists and resets m_selection from the stored configuration; picking a channel goes
 * through m_selection and then back to the screen. m_selection holds the channel choices and the
 * lists only mirror it, so a change to it must be followed by ShowRows. Nothing reaches the
 * configuration until OK runs TryAccept.
 */
#include "hardware/ui/SoundCardConfigDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "core/AppConfiguration.h"
#include "ui/DialogKeys.h"

CSoundCardConfigDlg::CSoundCardConfigDlg(wxWindow* parent, const std::vector<AudioOutputInfo>& outputs)
    : wxDialog(parent, wxID_ANY, "Sound Card DAC Configuration")
{
    const SoundCardConfig stored = CAppConfiguration::Instance()->soundCardConfig;
    for (const auto& card : SoundCardsOf(outputs)) m_cards.push_back(card);

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* cardRow = new wxBoxSizer(wxHORIZONTAL);
    cardRow->Add(new wxStaticText(this, wxID_ANY, "Sound Card:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    m_card = new wxChoice(this, kCardId, wxDefaultPosition, FromDIP(wxSize(260, -1)));
    cardRow->Add(m_card, 1);
    column->Add(cardRow, 0, wxALL | wxEXPAND, 10);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Channel Assignments");
    auto* grid = new wxFlexGridSizer(3, 5, 10);
    static const char* const kSignals[] = {"X", "Y", "Red", "Green", "Blue", "Intensity"};
    // k serves as list index, id offset and SoundSignal value, so the label order must match that
    // enum. Only k >= 2 has a check box, stored at k - 2: Intensity is k = 5, so box 3 with id
    // 1244.
    for (size_t k = 0; k < SoundCardSelection::kSignals; ++k) {
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, kSignals[k]), 0, wxALIGN_CENTER_VERTICAL);
        m_channels[k] = new wxChoice(box->GetStaticBox(), kFirstChannelId + int(k));
        grid->Add(m_channels[k]);
        if (k >= 2) {
            m_inverted[k - 2] = new wxCheckBox(box->GetStaticBox(), kFirstInvertedId + int(k - 2), "Inverted Output");
            grid->Add(m_inverted[k - 2], 0, wxALIGN_CENTER_VERTICAL);
        } else {
            // Fills the third cell of the X and Y rows; without it the next label would move up
            // into this row.
            grid->AddSpacer(0);
        }
        m_channels[k]->Bind(wxEVT_CHOICE, [this, k](wxCommandEvent&) { OnSelChangeChannel(static_cast<SoundSignal>(k)); });
    }
    box->Add(grid, 0, wxALL, 5);
    column->Add(box, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "&OK");
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "&Cancel"));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(column);
    UseDialogKeys(*this, *ok);
    // The event is not skipped, so the standard OK handling does not run as well and the dialog
    // closes only through this EndModal.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (TryAccept()) EndModal(wxID_OK);
    });
    m_card->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeCard(); });

    // Names, list rows and m_cards share one order, so a row number indexes all three.
    std::vector<std::wstring> names;
    for (const auto& card : m_cards) {
        names.push_back(card.first);
        m_card->Append(wxString(card.first));
    }
    if (const auto row = InitialCardRow(names, stored.CardName)) {
        m_card->SetSelection(static_cast<int>(*row));
        // SetSelection sends no choice event, so the channel lists have to be filled by a direct
        // call.
        OnSelChangeCard();
    }
}

void CSoundCardConfigDlg::OnSelChangeCard()
{
    const int row = m_card->GetSelection();
    if (row == wxNOT_FOUND) return;
    const int32_t count = m_cards.at(static_cast<size_t>(row)).second;
    const SoundCardConfig stored = CAppConfiguration::Instance()->soundCardConfig;
    for (wxChoice* list : m_channels) {
        list->Clear();
        // Rows count from 0 and channels from 1: with a count of 8, row 0 shows "1" and row 7
        // shows "8".
        for (int32_t c = 1; c <= count; ++c) list->Append(wxString::Format("%d", c));
    }
    // The lists must be filled and the card chosen before ShowRows, which selects rows in them.
    m_selection.ChooseCard(count, stored);
    ShowRows();
    // The ticks are read again from the stored settings, so changing the card discards ticks not
    // yet accepted.
    const bool flags[4] = {stored.invertedRed, stored.invertedGreen, stored.invertedBlue, stored.invertedIntensity};
    for (size_t k = 0; k < 4; ++k) m_inverted[k]->SetValue(flags[k]);
}

void CSoundCardConfigDlg::ShowRows()
{
    for (size_t k = 0; k < SoundCardSelection::kSignals; ++k)
        m_channels[k]->SetSelection(m_selection.Row(static_cast<SoundSignal>(k)));
}

// Redraws all the signals' rows, not just the changed one, so that anything else ChooseChannel
// altered shows too. ShowRows raises no choice events, so this does not call itself again.
void CSoundCardConfigDlg::OnSelChangeChannel(SoundSignal signal)
{
    const int row = Channel(signal)->GetSelection();
    if (row == wxNOT_FOUND) return;
    m_selection.ChooseChannel(signal, row);
    ShowRows();
}

bool CSoundCardConfigDlg::TryAccept()
{
    const int row = m_card->GetSelection();
    if (row == wxNOT_FOUND) return true;  // no card: the settings stay as they are
    const std::wstring name = m_cards.at(static_cast<size_t>(row)).first;
    const std::array<bool, 4> inverted{m_inverted[0]->GetValue(), m_inverted[1]->GetValue(), m_inverted[2]->GetValue(),
                                       m_inverted[3]->GetValue()};
    // Name and ticks are read from the controls beforehand, so the edit only copies finished
    // values into the configuration it is given.
    CAppConfiguration::Edit([&](CAppConfiguration& configuration) {
        m_selection.ApplyTo(configuration.soundCardConfig, name, inverted);
    });
    return true;
}
