// The import of a rhythm-game chart (".sm", read as narrow text): the tempo of its "#BPMS:0="
// line and the note rows after its "hard:" line become animation elements of "adverb1.ild" on
// the project's first Animation layer, one per row holding a note, each 100 ms long at the
// row's time (a row is half a beat; "," lines separate measures and take no time). Everything
// is checked before the project changes. UI thread (the project is edited).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

class CProject;

inline constexpr wchar_t kRhythmChartIldaFile[] = L"adverb1.ild";

// A chart that cannot be imported; the text is shown to the user.
class RhythmChartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The start times in ms of the chart's notes, snapped to the current frame period, in row order
// (rows that snap to one time give that time more than once). Throws RhythmChartError without a
// tempo line or with a tempo that is not above zero, and the standard "invalid stof argument" /
// "stof argument out of range" for a tempo that is not a number.
std::vector<int32_t> RhythmChartTimes(std::string_view text);

// Places the chart's notes on the project (the current project); not recorded for undo. Returns
// the number of elements the project gained or replaced. Throws as RhythmChartTimes, and
// RhythmChartError when the project has no Animation layer or no readable "adverb1.ild"; the
// project is then unchanged.
size_t ImportRhythmChart(CProject& project, std::string_view text);
