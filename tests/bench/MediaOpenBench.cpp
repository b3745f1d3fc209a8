// Opening music as the project frame and the show player open it, and finding its length.
// Reference: opening an Ogg file took 0.16-0.26 s for a 293 MB Ogg FLAC file not in the page
// cache before its chains were read from the file, 2.1-2.4 s while every byte of it was read;
// an open is to stay about as fast as before the chains were read. An hour of MP3 frames without
// a Xing header took 1.6 s to measure, on the window's thread and then again in the player.
//  - OpenLargeOgg/chains:1|2: CMFPlayer::Open with position tracking of an Ogg FLAC file of
//    --ogg_mb MB (default 40, so that the test command's smoke run writes little; 300 for the
//    reference's size) of one chain or two, its pages dropped from the page cache before
//    each open (cold-ish: the disk's and the host's caches may still hold them) and its length
//    not found before; counter read_mb: what the process read meanwhile.
//  - ReadWholeLargeOgg: reading the same one-chain file whole, cold-ish, as the chain reader did.
//  - FindLengthOfAnHourOfMp3: FindMediaLength of an hour of MP3 frames without a header (its
//    length not found before); counter open_after_find_ms: the player's open that follows it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playback/MediaLength.h"
#include "playback/MediaPlayer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/ProcessReads.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

int g_oggMb = 40;
fs::path g_folder;

fs::path OggFile(int64_t chains) { return g_folder / ("large-" + std::to_string(chains) + ".ogg"); }
fs::path HourMp3() { return g_folder / "hour.mp3"; }

// A new modification time (no length found before counts for the file), then its pages dropped
// from the page cache.
void MakeCold(const fs::path& file)
{
    fs::last_write_time(file, fs::file_time_type::clock::now());
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// An Ogg FLAC file of about mb MB of noise (FLAC keeps noise at about its PCM size).
bool WriteOggFlac(const fs::path& path, int mb)
{
    const int buffers = std::max(1, mb * 17000 / 300);  // 0.1 s of 44.1 kHz stereo each
    return RunMediaPipeline("audiotestsrc wave=white-noise num-buffers=" + std::to_string(buffers) +
                            " samplesperbuffer=4410 ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! flacenc ! oggmux ! "
                            "filesink location=\"" + path.string() + "\"");
}

bool WriteFiles()
{
    const fs::path first = g_folder / "half-1.ogg";
    const fs::path second = g_folder / "half-2.ogg";
    if (!WriteOggFlac(OggFile(1), g_oggMb) || !WriteOggFlac(first, g_oggMb / 2) || !WriteOggFlac(second, g_oggMb / 2)) return false;
    {
        std::ofstream out(OggFile(2), std::ios::binary);
        out << std::ifstream(first, std::ios::binary).rdbuf() << std::ifstream(second, std::ios::binary).rdbuf();
    }
    fs::remove(first);
    fs::remove(second);
    const fs::path tenSeconds = g_folder / "ten-seconds.mp3";
    if (!WriteMp3(tenSeconds, 10000, false)) return false;
    std::ofstream out(HourMp3(), std::ios::binary);
    for (int i = 0; i < 360; ++i) out << std::ifstream(tenSeconds, std::ios::binary).rdbuf();
    return static_cast<bool>(out);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_OpenLargeOgg(benchmark::State& state)
{
    const fs::path file = OggFile(state.range(0));
    double read = 0;
    for (auto _ : state) {
        MakeCold(file);
        const uint64_t before = BytesReadByProcess();
        const auto start = Clock::now();
        CMFPlayer player;
        if (!player.Open(file, true)) {
            state.SkipWithError("the Ogg file did not open");
            return;
        }
        state.SetIterationTime(Seconds(Clock::now() - start));
        read = static_cast<double>(BytesReadByProcess() - before) / 1e6;
    }
    state.counters["read_mb"] = read;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(BM_OpenLargeOgg)->ArgName("chains")->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadWholeLargeOgg(benchmark::State& state)
{
    const fs::path file = OggFile(1);
    std::vector<char> block(1 << 16);
    for (auto _ : state) {
        MakeCold(file);
        const auto start = Clock::now();
        std::ifstream in(file, std::ios::binary);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) benchmark::DoNotOptimize(block.data());
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
}
BENCHMARK(BM_ReadWholeLargeOgg)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FindLengthOfAnHourOfMp3(benchmark::State& state)
{
    for (auto _ : state) {
        fs::last_write_time(HourMp3(), fs::file_time_type::clock::now());
        MediaLengthSearch search;
        const auto start = Clock::now();
        const MediaLengthResult found = FindMediaLength(HourMp3(), search);
        state.SetIterationTime(Seconds(Clock::now() - start));
        if (!found.length) {
            state.SkipWithError(found.text.c_str());
            return;
        }
        state.counters["length_s"] = static_cast<double>(found.length->durationNs) / 1e9;
        const auto open = Clock::now();
        CMFPlayer player;
        if (!player.Open(HourMp3(), true)) {
            state.SkipWithError("the MP3 did not open");
            return;
        }
        state.counters["open_after_find_ms"] = Seconds(Clock::now() - open) * 1000.0;
    }
}
BENCHMARK(BM_FindLengthOfAnHourOfMp3)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        constexpr const char* kOption = "--ogg_mb=";
        if (std::strncmp(argv[i], kOption, std::strlen(kOption)) == 0)
            g_oggMb = std::clamp(std::atoi(argv[i] + std::strlen(kOption)), 2, 4000);
        else
            args.push_back(argv[i]);
    }
    ForceFakeMediaSinks("audio,video");
    char folder[] = "/tmp/korvantel-media-open-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    g_folder = folder;
    const bool written = WriteFiles();
    int result = 1;
    if (written) {
        int count = static_cast<int>(args.size());
        benchmark::Initialize(&count, args.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = 0;
    }
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return result;
}
