/*
 * Decides which audio outputs count as cards and keeps the signal-to-channel table of the
 * selection. The table holds one zero-based row per signal, indexed by the enum's value.
 * ChooseCard loads it from the stored settings and has to run first, since ChooseChannel and
 * ApplyTo do nothing while the channel count is 0; ApplyTo finally copies the rows out.
 */
#include "hardware/SoundCardRules.h"

#include <algorithm>
#include <cwctype>

std::map<std::wstring, int32_t> SoundCardsOf(const std::vector<AudioOutputInfo>& outputs)
{
    std::map<std::wstring, int32_t> cards;
    for (const AudioOutputInfo& output : outputs) {
        if (output.maxOutputChannels > 6)
            cards[output.name] = 8;
        else if (output.maxOutputChannels == 6)
            cards[output.name] = 6;
    }
    return cards;
}

std::optional<size_t> InitialCardRow(const std::vector<std::wstring>& names, const std::wstring& cardName)
{
    if (names.empty()) return std::nullopt;
    if (cardName.empty()) return 0;
    auto lower = [](std::wstring text) {
        for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        return text;
    };
    const std::wstring wanted = lower(cardName);
    // Only the beginning has to match: a stored "usb" finds "USB Audio 7.1", and the earliest such
    // row wins.
    for (size_t i = 0; i < names.size(); ++i)
        if (lower(names[i]).starts_with(wanted)) return i;
    return 0;
}

void SoundCardSelection::ChooseCard(int32_t channelCount, const SoundCardConfig& stored)
{
    m_channels = channelCount;
    const int32_t values[kSignals] = {stored.x, stored.y, stored.r, stored.g, stored.b, stored.i};
    // The inner max keeps the upper bound at 0 or more, because std::clamp needs low <= high even
    // for a count of 0.
    for (size_t k = 0; k < kSignals; ++k) m_rows[k] = std::clamp(values[k], 0, std::max(channelCount - 1, 0));
}

void SoundCardSelection::ChooseChannel(SoundSignal signal, int32_t row)
{
    if (m_channels <= 0) return;
    row = std::clamp(row, 0, m_channels - 1);
    const size_t chosen = static_cast<size_t>(signal);
    m_rows[chosen] = row;
    for (size_t k = 0; k < kSignals; ++k) {
        if (k == chosen || m_rows[k] != row) continue;
        // Five rows at most are taken here, so the search ends by row 5. From rows 0 to 5, moving
        // X to 3 sends green to 0.
        int32_t free = 0;
        while (std::find(m_rows.begin(), m_rows.end(), free) != m_rows.end()) ++free;
        m_rows[k] = free;
    }
}

void SoundCardSelection::ApplyTo(SoundCardConfig& config, const std::wstring& cardName, const std::array<bool, 4>& inverted) const
{
    // Without a card there is no channel to store: the settings stay as they are.
    if (m_channels <= 0) return;
    config.x = m_rows[0];
    config.y = m_rows[1];
    config.r = m_rows[2];
    config.g = m_rows[3];
    config.b = m_rows[4];
    config.i = m_rows[5];
    config.invertedRed = inverted[0];
    config.invertedGreen = inverted[1];
    config.invertedBlue = inverted[2];
    config.invertedIntensity = inverted[3];
    config.CardName = cardName;
}
