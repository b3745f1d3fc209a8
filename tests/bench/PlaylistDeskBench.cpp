// The playlist and desk windows' costs.
// - BM_PlaylistRefresh: the "Playlist" pane's refresh of 100 shows, each opened and parsed as a
//   document (reference: a refresh follows every Add; aim well under 100 ms).
// - BM_DeskPass: one desk worker pass on the largest frame a desk file holds (65535 points):
//   the frame copied from the clip, then rotated, scaled and moved (reference: the 33 ms period;
//   aim under 5 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/DocumentFactory.h"
#include "model/ModelDocumentKinds.h"
#include "platform/Text.h"
#include "playback/DeskPlayer.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/PlaylistControl.h"

namespace fs = std::filesystem;

namespace {

void BM_PlaylistRefresh(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / ("kvll-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::wstring> paths;
    for (int i = 0; i < 100; ++i) {
        const fs::path path = dir / ("show" + std::to_string(i) + ".kvls");
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<KorvantelFile "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Show\" "
                               "korvantelVersion=\"2.9.1.0\" frameRate=\"30\" duration=\"185000\"><Name>Show "
                            << i << "</Name><ProjectorNames><string>Main</string></ProjectorNames></KorvantelFile>";
        paths.push_back(Utf8ToWide(path.string()));
    }
    CDocumentKinds kinds;
    RegisterModelDocumentKinds(kinds);
    RegisterPlaybackDocumentKinds(kinds);
    for (auto _ : state) benchmark::DoNotOptimize(BuildPlaylistRows(paths, kinds));
    fs::remove_all(dir);
}
BENCHMARK(BM_PlaylistRefresh)->Unit(benchmark::kMillisecond);

void BM_DeskPass(benchmark::State& state)
{
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < 65535; ++i) {
        LaserPoint point{};
        point.x = static_cast<int16_t>((i * 37) % 60000 - 30000);
        point.y = static_cast<int16_t>((i * 91) % 60000 - 30000);
        point.colour = (i % 7) ? 0xFFFFFFu : 0u;
        frame.points.push_back(point);
    }
    DeskControlValues values;
    values.rotation = 45;
    values.panX = 1000.0f;
    DeskEffects effects;
    LaserFrame work;
    LaserFrame out;
    for (auto _ : state) {
        work = frame;
        ApplyDeskControls(work, values, out, effects);
        benchmark::DoNotOptimize(out.points.data());
    }
}
BENCHMARK(BM_DeskPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
