// The rules of the sound-card dialog: which audio outputs can serve as a laser DAC (six or eight
// channels), which card is chosen at first, the six signal channels kept on six different
// channels, and what OK stores in SoundCardConfig. Pure values; UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/AppConfiguration.h"

// An audio output of the machine and the most channels it plays.
struct AudioOutputInfo {
    std::wstring name;
    int32_t maxOutputChannels = 0;
};

// Cards by name with their channel count: 8 for outputs of more than six channels, 6 for six;
// others are no DAC.
std::map<std::wstring, int32_t> SoundCardsOf(const std::vector<AudioOutputInfo>& outputs);

// The row of the card to choose at first among names (in list order): the first whose name
// begins with cardName, letter case ignored; else row 0. nullopt for an empty list.
std::optional<size_t> InitialCardRow(const std::vector<std::wstring>& names, const std::wstring& cardName);

// The six signals in list order: X, Y, red, green, blue, intensity.
enum class SoundSignal { X = 0, Y, Red, Green, Blue, Intensity };

class SoundCardSelection {
public:
    static constexpr size_t kSignals = 6;

    // A card of channelCount channels: each signal on its stored channel, limited to the last.
    void ChooseCard(int32_t channelCount, const SoundCardConfig& stored);
    // signal moves to row; every other signal on that row moves to the lowest row no signal uses.
    void ChooseChannel(SoundSignal signal, int32_t row);
    int32_t Row(SoundSignal signal) const { return m_rows[static_cast<size_t>(signal)]; }
    int32_t ChannelCount() const { return m_channels; }

    // The chosen channels and inversion flags with the card's name; nothing changes when no
    // card is chosen.
    void ApplyTo(SoundCardConfig& config, const std::wstring& cardName, const std::array<bool, 4>& inverted) const;

private:
    std::array<int32_t, kSignals> m_rows{0, 1, 2, 3, 4, 5};
    int32_t m_channels = 0;  // 0: no card chosen
};
