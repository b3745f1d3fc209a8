// The media player's position clock, on a PCM WAV played through synchronising fake sinks (the
// pipeline clock is then the monotonic system clock). Reference: reading the position 1000
// times a second must stay under about 1 % of a core (10 us per read, wake-ups included);
// above that the position is read on demand with the last value as the fall-back, which is
// what the player does.
//  - PositionRead: one read of the playing pipeline's position; counters: the share of a core
//    at 1 kHz and at the players' 100 Hz clock.
//  - PlaybackCpu/reader_hz:0|100|1000: process CPU per second of playback with a thread that
//    reads the position at that rate (0: none); against reader_hz:0 it gives the whole cost of
//    reading at 1 kHz, wake-ups included.
//  - PositionError: every 10 ms over --play_seconds (default 10), the position against the
//    pipeline clock's time since the first read (ms, drift and jitter together).
//  - Restart/kind:0|1|2: from a Start to the position moving on from where it started, for a
//    resume where the player paused (0), a restart elsewhere after a pause, as a seek or a
//    slider move makes it (1), and a play at a position after Stop (2). Reference: a restart
//    sounds within about 50 ms; on a sound server a stream taken afresh adds its own latency.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "playback/MediaPlayer.h"
#include "tests/support/MediaFiles.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double g_playSeconds = 10.0;
std::filesystem::path g_wav;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool OpenAndStart(CMFPlayer& player, benchmark::State& state)
{
    if (!player.Open(g_wav, true) || player.Start(0) != MediaResult::Ok) {
        state.SkipWithError("the test WAV did not play");
        return false;
    }
    std::this_thread::sleep_for(100ms);
    return true;
}

void BM_PositionRead(benchmark::State& state)
{
    CMFPlayer player;
    if (!OpenAndStart(player, state)) return;
    int64_t sum = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        sum += player.PositionMs();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(sum);
    const double perRead = seconds / static_cast<double>(state.iterations());
    state.counters["core_pct_at_1kHz"] = perRead * 1000.0 * 100.0;
    state.counters["core_pct_at_100Hz"] = perRead * 100.0 * 100.0;
}
BENCHMARK(BM_PositionRead)->UseRealTime();

void BM_PlaybackCpu(benchmark::State& state)
{
    const int64_t hz = state.range(0);
    constexpr auto kPlay = 2s;
    for (auto _ : state) {
        CMFPlayer player;
        if (!OpenAndStart(player, state)) return;
        std::atomic<bool> stop{false};
        std::thread reader;
        if (hz > 0)
            reader = std::thread([&] {
                const auto period = std::chrono::nanoseconds(1'000'000'000 / hz);
                auto next = Clock::now();
                int64_t sum = 0;
                while (!stop.load()) {
                    sum += player.PositionMs();
                    next += period;
                    std::this_thread::sleep_until(next);
                }
                benchmark::DoNotOptimize(sum);
            });
        const double cpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(kPlay);
        const double used = ProcessCpuSeconds() - cpu;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        stop.store(true);
        if (reader.joinable()) reader.join();
        state.counters["core_pct"] = used / wall * 100.0;
    }
}
BENCHMARK(BM_PlaybackCpu)
    ->ArgName("reader_hz")
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PositionError(benchmark::State& state)
{
    for (auto _ : state) {
        CMFPlayer player;
        if (!OpenAndStart(player, state)) return;
        std::vector<double> errors;
        const auto first = Clock::now();
        const int32_t firstMs = player.PositionMs();
        const auto end = first + std::chrono::duration<double>(g_playSeconds);
        auto next = first;
        double drift = 0;
        while (next < end && player.State() == MediaState::Started) {
            std::this_thread::sleep_until(next);
            const int32_t ms = player.PositionMs();
            const double clockMs = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
            drift = static_cast<double>(ms - firstMs) - clockMs;
            errors.push_back(drift);
            next += 10ms;
        }
        if (errors.empty()) return;
        double sum = 0, worst = 0;
        for (double e : errors) {
            sum += std::abs(e);
            worst = std::max(worst, std::abs(e));
        }
        state.counters["samples"] = static_cast<double>(errors.size());
        state.counters["mean_abs_error_ms"] = sum / static_cast<double>(errors.size());
        state.counters["max_abs_error_ms"] = worst;
        state.counters["error_at_end_ms"] = drift;
    }
}
BENCHMARK(BM_PositionError)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Restart(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    CMFPlayer player;
    if (!OpenAndStart(player, state)) return;
    int32_t target = 0;
    for (auto _ : state) {
        if (kind == 2)
            player.Stop();
        else
            player.Pause();
        target = kind == 0 ? player.PositionMs() : (target == 2000 ? 5000 : 2000);
        const auto start = Clock::now();
        if (player.Start(target) != MediaResult::Ok) {
            state.SkipWithError("the restart was refused");
            return;
        }
        while (player.PositionMs() <= target && Clock::now() - start < 10s) std::this_thread::sleep_for(100us);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(50ms);
    }
}
BENCHMARK(BM_Restart)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        constexpr const char* kOption = "--play_seconds=";
        if (std::strncmp(argv[i], kOption, std::strlen(kOption)) == 0)
            g_playSeconds = std::clamp(std::atof(argv[i] + std::strlen(kOption)), 0.1, 600.0);
        else
            args.push_back(argv[i]);
    }
    ForceFakeMediaSinks("audio,video");
    char folder[] = "/tmp/korvantel-media-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    g_wav = std::filesystem::path(folder) / "tone.wav";
    WritePcmWav(g_wav, static_cast<int>(g_playSeconds * 1000.0) + 1500);

    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
