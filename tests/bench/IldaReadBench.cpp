// ILDA read throughput against a raw read of the same file and against the batched read (the
// ILDA browser's and loader's way: 100 frames at a time, each batch dropped before the next) in
// the same run. Generated format-5 files: ~50 MB of 1000-point frames, and two multi-frame
// animations of many small frames, ~4.2 MB of 100-point frames and ~4.6 MB of 25-point frames. The report ends with the rates in MB/s
// and the ratios per file (aims: the whole-file read at 0.3 of the raw read or better, and
// within 1.5x of the batched read's time), with the share of that time the frame type's own
// storage leaves no decoder. A show's animation of 2344 frames of mixed sizes (~3 MB), written
// 1, 2, 4, 8 and 16 times over into one file (up to ~48 MB, 6 M points), is read as a program
// reads it when a project opens, once in a fresh process, whole and in batches (aim: the
// whole-file read within 2x of the batched read's time at every size). The allocator is set up
// as the programs set it up.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "platform/MemoryReuse.h"
#include "platform/Text.h"

namespace {

struct FileShape {
    const char* name;
    int frames;
    int pointsPerFrame;
};

constexpr FileShape kLarge{"large", 6400, 1000};  // 6400 x (32 + 8000) bytes ~ 51 MB
constexpr FileShape kSmall{"small", 5000, 100};   // 5000 x (32 + 800) bytes ~ 4.2 MB
constexpr FileShape kTiny{"tiny", 20000, 25};     // 20000 x (32 + 200) bytes ~ 4.6 MB

// A format-5 file in a temporary folder of its own, written by write.
struct BenchFile {
    std::filesystem::path dir;
    std::filesystem::path path;
    uint64_t size = 0;

    BenchFile(int totalFrames, const std::function<void(CIldaFileWriter&)>& write)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvantel-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        path = dir / "bench.ild";
        CIldaFileWriter writer(PathToWide(path), 5, totalFrames);
        write(writer);
        writer.Close();
        size = std::filesystem::file_size(path);
    }
    ~BenchFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const BenchFile& File(const FileShape& shape)
{
    static std::map<std::string, BenchFile> files;
    auto it = files.find(shape.name);
    if (it == files.end()) {
        it = files.try_emplace(shape.name, shape.frames, [&shape](CIldaFileWriter& writer) {
            LaserFrame frame;
            frame.isEmpty = false;
            frame.points.resize(static_cast<size_t>(shape.pointsPerFrame));
            for (int f = 0; f < shape.frames; ++f) {
                for (int i = 0; i < shape.pointsPerFrame; ++i)
                    frame.points[i] = {int16_t(i * 37 + f), int16_t(i * 11 - f), 0, uint32_t((i * 2654435761u) & 0xFFFFFF)};
                writer.WriteFrame(frame);
            }
        }).first;
    }
    return it->second;
}

// A show's animation: 2344 frames, mostly of 30 to 250 points with one of about 1000 now and
// then (160 points a frame on average), every fifth point blanked.
constexpr int kAnimationFrames = 2344;

int AnimationFramePoints(int f)
{
    const uint32_t h = uint32_t(f) * 2654435761u;
    return f % 47 == 0 ? 900 + int(h >> 25) : 30 + int((h >> 8) % 221);
}

// The animation written copies times over in one file, every header saying 2344 frames.
const BenchFile& RepeatedAnimation(int copies)
{
    static std::map<int, BenchFile> files;
    auto it = files.find(copies);
    if (it == files.end()) {
        it = files.try_emplace(copies, kAnimationFrames, [copies](CIldaFileWriter& writer) {
            LaserFrame frame;
            frame.isEmpty = false;
            for (int c = 0; c < copies; ++c) {
                for (int f = 0; f < kAnimationFrames; ++f) {
                    frame.points.resize(static_cast<size_t>(AnimationFramePoints(f)));
                    for (size_t i = 0; i < frame.points.size(); ++i) {
                        const auto n = static_cast<uint32_t>(i);
                        frame.points[i] = {int16_t(n * 97 + uint32_t(f)), int16_t(uint32_t(f) * 13 - n * 29), 0,
                                           n % 5 == 0 ? 0u : (n * 2654435761u) & 0xFFFFFF};
                    }
                    writer.WriteFrame(frame);
                }
            }
        }).first;
    }
    return it->second;
}

void RawRead(benchmark::State& state, const FileShape& shape)
{
    const BenchFile& file = File(shape);
    std::vector<char> buffer(file.size);
    for (auto _ : state) {
        std::ifstream in(file.path, std::ios::binary);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

void WholeRead(benchmark::State& state, const BenchFile& file)
{
    const std::wstring path = PathToWide(file.path);
    for (auto _ : state) {
        IldaFile ilda = ReadIldaFile(path);
        benchmark::DoNotOptimize(ilda.frames.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

void BatchedRead(benchmark::State& state, const BenchFile& file)
{
    const std::wstring path = PathToWide(file.path);
    for (auto _ : state) {
        CIldaFileReader reader;
        reader.Open(path, false);
        while (!reader.AtEnd()) {
            std::vector<LaserFrame> batch = reader.ReadFrames();
            benchmark::DoNotOptimize(batch.data());
        }
        reader.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

// How the program runs for FirstRead: one read of the file as after start-up, its time in ns on
// standard output.
constexpr char kReadOnce[] = "--read-once";

int ReadOnce(const std::string& how, const std::filesystem::path& file)
{
    KeepFreedMemoryForReuse();
    const std::wstring path = PathToWide(file);
    const auto start = std::chrono::steady_clock::now();
    size_t frames = 0;
    if (how == "whole") {
        frames = ReadIldaFile(path).frames.size();
    } else {
        CIldaFileReader reader;
        reader.Open(path, false);
        while (!reader.AtEnd()) frames += reader.ReadFrames().size();
    }
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    if (frames == 0) return 1;
    std::printf("%lld\n", static_cast<long long>(took.count()));
    return 0;
}

// Each read is a program's first read of the file, in a process of its own started for it: what
// the read keeps comes new from the system, as when a project opens, instead of memory that the
// iterations before freed. how is "whole" or "batched".
void FirstRead(benchmark::State& state, const BenchFile& file, const char* how)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string path = file.path.string();
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) return state.SkipWithError("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* args[] = {const_cast<char*>(self.c_str()), const_cast<char*>(kReadOnce), const_cast<char*>(how),
                        const_cast<char*>(path.c_str()), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        char buffer[64];
        for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
        ::close(out[0]);
        int status = 0;
        if (spawned == 0) ::waitpid(child, &status, 0);
        long long ns = 0;
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::from_chars(text.data(), text.data() + text.size(), ns).ec != std::errc())
            return state.SkipWithError("the reading process failed");
        state.SetIterationTime(double(ns) * 1e-9);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

// What any whole-file read pays for the frame type alone: every frame's points allocated, filled
// from a decoded frame and freed.
void FrameStorage(benchmark::State& state, const FileShape& shape)
{
    const BenchFile& file = File(shape);
    const std::vector<LaserPoint> points(static_cast<size_t>(shape.pointsPerFrame), LaserPoint{1, 2, 0, 0xFF});
    for (auto _ : state) {
        std::vector<LaserFrame> frames;
        frames.reserve(static_cast<size_t>(shape.frames));
        for (int f = 0; f < shape.frames; ++f) frames.emplace_back().points.assign(points.begin(), points.end());
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

void BM_RawRead(benchmark::State& state) { RawRead(state, kLarge); }
void BM_IldaRead(benchmark::State& state) { WholeRead(state, File(kLarge)); }
void BM_IldaReadBatched(benchmark::State& state) { BatchedRead(state, File(kLarge)); }
void BM_RawReadSmallFrames(benchmark::State& state) { RawRead(state, kSmall); }
void BM_IldaReadSmallFrames(benchmark::State& state) { WholeRead(state, File(kSmall)); }
void BM_IldaReadBatchedSmallFrames(benchmark::State& state) { BatchedRead(state, File(kSmall)); }
void BM_RawReadTinyFrames(benchmark::State& state) { RawRead(state, kTiny); }
void BM_IldaReadTinyFrames(benchmark::State& state) { WholeRead(state, File(kTiny)); }
void BM_IldaReadBatchedTinyFrames(benchmark::State& state) { BatchedRead(state, File(kTiny)); }
void BM_IldaReadAnimation(benchmark::State& state) { FirstRead(state, RepeatedAnimation(int(state.range(0))), "whole"); }
void BM_IldaReadBatchedAnimation(benchmark::State& state) { FirstRead(state, RepeatedAnimation(int(state.range(0))), "batched"); }
void BM_FrameStorage(benchmark::State& state) { FrameStorage(state, kLarge); }
void BM_FrameStorageSmallFrames(benchmark::State& state) { FrameStorage(state, kSmall); }
void BM_FrameStorageTinyFrames(benchmark::State& state) { FrameStorage(state, kTiny); }

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IldaRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IldaReadBatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReadSmallFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IldaReadSmallFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IldaReadBatchedSmallFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReadTinyFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IldaReadTinyFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IldaReadBatchedTinyFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IldaReadAnimation)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_IldaReadBatchedAnimation)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FrameStorage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameStorageSmallFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameStorageTinyFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's rate so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Each repetition's rate, or only the median when just the aggregates are reported.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto it = run.counters.find("bytes_per_second");
            const std::string& args = run.run_name.args;
            if (it != run.counters.end())
                rates[run.run_name.function_name + (args.empty() ? "" : "/" + args)].push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median rate of a benchmark's repetitions, 0 when it did not run.
    double Rate(const std::string& name)
    {
        std::vector<double>& r = rates[name];
        if (r.empty()) return 0;
        std::sort(r.begin(), r.end());
        return r[r.size() / 2];
    }
    std::map<std::string, std::vector<double>> rates;
};

void PrintRatios(RatioReporter& reporter, const char* label, const std::string& suffix)
{
    const double raw = reporter.Rate("BM_RawRead" + suffix);
    const double whole = reporter.Rate("BM_IldaRead" + suffix);
    const double batched = reporter.Rate("BM_IldaReadBatched" + suffix);
    if (raw > 0 && whole > 0 && batched > 0)
        std::printf("%s: raw read %.0f MB/s, ILDA whole-file read %.0f MB/s, batched %.0f MB/s; whole/raw %.2f "
                    "(aim 0.30 or more), whole-file time / batched time %.2f (aim 1.5 or less)\n",
                    label, raw / 1e6, whole / 1e6, batched / 1e6, whole / raw, batched / whole);
    // The share of the 0.30 aim's time that the raw read plus the frames' storage already take:
    // at 1 or more no decoder can meet the aim with this frame type on this machine.
    const double storage = reporter.Rate("BM_FrameStorage" + suffix);
    if (raw > 0 && storage > 0)
        std::printf("%s: frames' storage alone %.0f MB/s; raw read plus storage take %.2f of the time the aim allows\n",
                    label, storage / 1e6, 0.30 * (raw / storage + 1));
}

// The whole-file read of the repeated animation against the batched read, size by size.
void PrintAnimationRatios(RatioReporter& reporter)
{
    for (int copies = 1; copies <= 16; copies *= 2) {
        const std::string arg = "/" + std::to_string(copies);
        const double whole = reporter.Rate("BM_IldaReadAnimation" + arg);
        const double batched = reporter.Rate("BM_IldaReadBatchedAnimation" + arg);
        if (whole <= 0 || batched <= 0) continue;
        const double bytes = double(RepeatedAnimation(copies).size);
        std::printf("animation x%d (%.1f MB): whole-file read %.1f ms, batched %.1f ms; whole-file time / batched time "
                    "%.2f (aim 2 or less)\n",
                    copies, bytes / 1e6, 1e3 * bytes / whole, 1e3 * bytes / batched, batched / whole);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == kReadOnce) return ReadOnce(argv[2], argv[3]);
    // As the programs start.
    KeepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter, "1000-point frames", "");
    PrintRatios(reporter, "100-point frames", "SmallFrames");
    PrintRatios(reporter, "25-point frames", "TinyFrames");
    PrintAnimationRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
