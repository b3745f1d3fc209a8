// Rhythm-game charts (".sm") as the project frame imports them: whatever the file holds, the
// import either places its notes or throws before the project changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "app/RhythmChart.h"
#include "model/Project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // Notes far apart in one chart are cheap to parse but each becomes an element.
        if (RhythmChartTimes(text).size() > 2000) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    CProject project(L"Fuzz", 30, L"", L"");
    IldaFile file;
    file.path = L"/fuzz/ILDA/adverb1.ild";
    file.frames.resize(2);
    file.frameCount = 2;
    project.ildaCache.Store(kRhythmChartIldaFile, file);
    project.modified = false;
    const size_t before = project.layers.front()->elements.size();
    try {
        ImportRhythmChart(project, text);
    } catch (const std::exception&) {
        // A failed import changes nothing.
        if (project.modified || project.layers.front()->elements.size() != before) std::abort();
    }
    return 0;
}
