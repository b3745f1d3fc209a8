// ILDA read throughput against a raw read of the same file in the same run. The file is a
// generated ~50 MB format-5 file of 1000-point frames; the report ends with both rates in
// MB/s and their ratio (aim: the ILDA reader at 0.3 of the raw read or better).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "platform/Text.h"

namespace {

constexpr int kPointsPerFrame = 1000;
constexpr int kFrames = 6400;  // 6400 x (32 + 8000) bytes ~ 51 MB

struct BenchFile {
    std::filesystem::path dir;
    std::filesystem::path path;
    uint64_t size = 0;

    BenchFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvantel-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        path = dir / "bench.ild";
        CIldaFileWriter writer(PathToWide(path), 5, kFrames);
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points.resize(kPointsPerFrame);
        for (int f = 0; f < kFrames; ++f) {
            for (int i = 0; i < kPointsPerFrame; ++i)
                frame.points[i] = {int16_t(i * 37 + f), int16_t(i * 11 - f), 0, uint32_t((i * 2654435761u) & 0xFFFFFF)};
            writer.WriteFrame(frame);
        }
        writer.Close();
        size = std::filesystem::file_size(path);
    }
    ~BenchFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchFile& File()
{
    static BenchFile file;
    return file;
}

void BM_RawRead(benchmark::State& state)
{
    const BenchFile& file = File();
    std::vector<char> buffer(file.size);
    for (auto _ : state) {
        std::ifstream in(file.path, std::ios::binary);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

void BM_IldaRead(benchmark::State& state)
{
    const BenchFile& file = File();
    const std::wstring path = PathToWide(file.path);
    for (auto _ : state) {
        IldaFile ilda = ReadIldaFile(path);
        benchmark::DoNotOptimize(ilda.frames.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_IldaRead)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's rate so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.rates["BM_RawRead"];
    const double ilda = reporter.rates["BM_IldaRead"];
    if (raw > 0 && ilda > 0)
        std::printf("raw read %.0f MB/s, ILDA read %.0f MB/s, ratio %.2f (aim 0.30 or more)\n", raw / 1e6, ilda / 1e6,
                    ilda / raw);
    benchmark::Shutdown();
    return 0;
}
