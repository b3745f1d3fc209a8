// "Sound Card DAC Configuration": chooses the multi-channel sound card that the sound-card
// driver uses and the channels of the six laser signals, each colour and intensity with an
// inverted-output option. OK writes SoundCardConfig into a newly published configuration (the
// file is written by the next save); with no card listed it changes nothing. UI thread.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <string>
#include <vector>

#include "hardware/SoundCardRules.h"

class wxCheckBox;
class wxChoice;

class CSoundCardConfigDlg : public wxDialog {
public:
    static constexpr int kCardId = 1234;
    static constexpr int kFirstChannelId = 1235;  // X, Y, Red, Green, Blue, Intensity: 1235..1240
    static constexpr int kFirstInvertedId = 1241; // Red, Green, Blue, Intensity: 1241..1244

    // outputs: the machine's audio outputs. Throws InstanceNotSetError without a configuration.
    CSoundCardConfigDlg(wxWindow* parent, const std::vector<AudioOutputInfo>& outputs);

    void OnSelChangeCard();
    void OnSelChangeChannel(SoundSignal signal);
    bool TryAccept();

    wxChoice* Card() const { return m_card; }
    wxChoice* Channel(SoundSignal signal) const { return m_channels[static_cast<size_t>(signal)]; }
    wxCheckBox* Inverted(size_t colour) const { return m_inverted.at(colour); }

private:
    void ShowRows();

    std::vector<std::pair<std::wstring, int32_t>> m_cards;  // name order
    SoundCardSelection m_selection;
    wxChoice* m_card = nullptr;
    std::array<wxChoice*, SoundCardSelection::kSignals> m_channels{};
    std::array<wxCheckBox*, 4> m_inverted{};
};
