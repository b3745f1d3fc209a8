/*
 * Reads note times from the text of a rhythm chart and places a short ILDA animation at each on
 * the project's first Animation layer. The text is read once from front to back: first the tempo
 * line, then the notes heading, then the rows, so a heading that stands before the tempo is not
 * seen. Text without a tempo is an error, while text without the heading gives no times.
 */
#include "app/RhythmChart.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "model/CurrentProject.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "platform/Numbers.h"

namespace {

constexpr std::string_view kTempoTag = "#BPMS:0=";
constexpr std::string_view kNotesTag = "hard:";
constexpr int32_t kNoteLengthMs = 100;

// Line by line as a text-mode stream reads it: "\r\n" ends a line like "\n".
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}
    // The line is a view into the text given to the constructor, which must outlive it. A final
    // line without a line break is still returned, and a break at the very end adds no empty line.
    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_pos = end + 1;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

std::vector<int32_t> RhythmChartTimes(std::string_view text)
{
    LineReader lines(text);
    std::string_view line;
    bool tempoFound = false;
    while (lines.Next(line)) {
        if (line.find(kTempoTag) != std::string_view::npos) {
            tempoFound = true;
            break;
        }
    }
    if (!tempoFound) throw RhythmChartError("The chart has no tempo (no \"#BPMS:0=\" line).");
    std::string_view value = line.substr(line.find(kTempoTag) + kTempoTag.size());
    // The line ends with the tempo list's ";".
    if (!value.empty()) value.remove_suffix(1);
    const float beatsPerMinute = ParseFloat(value);
    if (!std::isfinite(beatsPerMinute) || beatsPerMinute <= 0.0f)
        throw RhythmChartError("The chart's tempo must be greater than zero.");
    const double beatsPerSecond = beatsPerMinute / 60.0;
    // A tempo of 120 gives 2 beats per second and 500 ms per beat.
    const float msPerBeat = static_cast<float>(1000.0 / beatsPerSecond);

    std::vector<int32_t> times;
    bool notes = false;
    while (!notes && lines.Next(line)) notes = line.find(kNotesTag) != std::string_view::npos;
    if (!notes) return times;
    // The two lines after the heading are passed over and do not count as rows.
    for (int skip = 0; skip < 2 && lines.Next(line); ++skip) {
    }
    int64_t row = 0;
    while (lines.Next(line)) {
        // A line with a comma takes no time: it is left out before the row count goes up.
        if (line.find(',') != std::string_view::npos) continue;
        if (line.find('1') != std::string_view::npos) {
            // Each row is half a beat, counted from 0. At 500 ms per beat, row 3 lies at 750 ms
            // before snapping.
            const float ms = static_cast<float>(row) * msPerBeat * 0.5f;
            // A chart far longer than any project ends where the time would overflow.
            if (!(ms < 2147483520.0f)) break;
            times.push_back(SnapToFrame(static_cast<int32_t>(ms)));
        }
        // Rows without a note count too, as they hold the time between notes.
        ++row;
    }
    return times;
}

size_t ImportRhythmChart(CProject& project, std::string_view text)
{
    // Parsing and both checks below come before the first insertion, so an error thrown by them
    // leaves the project unchanged.
    const std::vector<int32_t> times = RhythmChartTimes(text);
    const auto layers = project.layersByType.find(LayerType::Animation);
    if (layers == project.layersByType.end() || layers->second.empty())
        throw RhythmChartError("The project has no Animation layer.");
    IldaCacheEntry* entry = project.ildaCache.Find(kRhythmChartIldaFile);
    if (!entry || entry->file.frames.empty() || entry->file.path.empty())
        throw RhythmChartError("The project has no ILDA file \"adverb1.ild\".");

    CLayer* layer = layers->second.front().get();
    std::set<int32_t> placed;
    for (const int32_t start : times) {
        auto element = MakeAnimation(start, layer);
        element->endTime = start + kNoteLengthMs;
        auto source = std::make_unique<CIldaSource>();
        source->SetIldaFile(*entry);
        element->frameSource = std::move(source);
        // Counts the file's use and marks the project modified.
        layer->InsertElement(element);
        placed.insert(start);
    }
    // Times that snap to the same value count once, so the result can be smaller than the number
    // of note rows.
    return placed.size();
}
