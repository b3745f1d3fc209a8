// Loading a show frame file against a bare raw inflate of the same file in the same run. The file
// is one projector-hour: 108000 frames of 1000 points at 30 frames per second (about 756 MB
// inflated). The load reports "vs_raw" (raw inflate time / load time; aim: 0.8 or more) and
// "peak_ratio" (the most bytes held at once while loading / the inflated size; aim: 1.2 or less).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "model/ShowFrameData.h"
#include "platform/Text.h"

namespace {

// Bytes now held through operator new. Memory that C code takes straight from malloc is not
// counted.
std::atomic<long long> g_heldBytes{0};
std::atomic<long long> g_peakBytes{0};

// Counts the usable size of the block, not the requested one, because Free gets only the pointer
// and must subtract the same amount. A request of 0 becomes 1 byte, as operator new may not return
// null.
void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const long long held = g_heldBytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                           static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peakBytes.load();
    // A failed exchange reloads peak, so the loop ends either when this value is stored or when
    // another thread has stored one at least as high.
    while (held > peak && !g_peakBytes.compare_exchange_weak(peak, held)) {
    }
    return p;
}

void Free(void* p)
{
    if (!p) return;
    // The size must be read before the block is freed.
    g_heldBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

// These replace the operators for the whole program. Both the plain and the sized deletes must go
// through Free, or the held count would drift.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

constexpr int32_t kRate = 30;
constexpr int32_t kFrames = 3600 * kRate;
constexpr int kPoints = 1000;
// 2 + 7 * 1000 = 7002 bytes. The index offsets are computed from this, so it must equal what
// WriteShowFrameRecord writes for kPoints points.
constexpr size_t kRecordBytes = 2 + 7 * kPoints;

struct BenchFile {
    std::filesystem::path dir;
    std::filesystem::path path;
    uint64_t inflatedSize = 0;

    // Written as one deflate stream frame by frame, so that the whole file is never held.
    BenchFile()
    {
        // mkdtemp replaces the X's in place, hence a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "korvantel-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        path = dir / "hour.kvlf";
        std::ofstream out(path, std::ios::binary);
        z_stream z{};
        // Window bits of -15 mean raw deflate without a zlib header; BM_RawInflate has to pass the
        // same value.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
        std::vector<uint8_t> output(1 << 20);
        const auto feed = [&](const std::vector<uint8_t>& bytes, int flush) {
            inflatedSize += bytes.size();
            z.next_in = const_cast<Bytef*>(bytes.data());
            z.avail_in = static_cast<uInt>(bytes.size());
            // A full output buffer can mean that more is pending, so deflate is called again until
            // it leaves room. By then all the input is consumed, and after Z_FINISH the stream is
            // complete.
            do {
                z.next_out = output.data();
                z.avail_out = static_cast<uInt>(output.size());
                deflate(&z, flush);
                out.write(reinterpret_cast<const char*>(output.data()), std::streamsize(output.size() - z.avail_out));
            } while (z.avail_out == 0);
        };
        const FrameGrid grid = ShowFrameGrid(kRate);
        ByteWriter index;
        index.I32LE(kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            index.I32LE(ShowIndexTime(grid, i));
            // Offsets count from the first record, not from the start of the file. The last is
            // 107999 * 7002 = 756208998, which still fits in 32 bits.
            index.I32LE(static_cast<int32_t>(i * kRecordBytes));
        }
        feed(index.Data(), Z_NO_FLUSH);
        LaserFrame frame;
        frame.points.resize(kPoints);
        for (int32_t f = 0; f < kFrames; ++f) {
            for (int i = 0; i < kPoints; ++i)
                frame.points[size_t(i)] = {int16_t(i * 37 + f), int16_t(i * 11 - f), 0, uint32_t((i * 2654435761u + f) & 0xFFFFFF)};
            ByteWriter record;
            WriteShowFrameRecord(record, frame);
            // Only the last frame finishes the stream; ending it earlier would cut off the
            // remaining records.
            feed(record.Data(), f + 1 == kFrames ? Z_FINISH : Z_NO_FLUSH);
        }
        deflateEnd(&z);
    }
    ~BenchFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The file is written on the first call, which both benchmarks make before their timed loops, then
// shared and removed at program exit.
BenchFile& File()
{
    static BenchFile file;
    return file;
}

// Seconds per raw inflate, left by BM_RawInflate for BM_ShowFrameDataLoad. It stays 0 when a
// filter skips the raw run.
double g_rawSeconds = 0;

// The reference: the file inflated into a buffer of exactly its inflated size.
void BM_RawInflate(benchmark::State& state)
{
    const BenchFile& file = File();
    // Plain new[] leaves the bytes uninitialised, so no time goes into zeroing about 757 MB.
    std::unique_ptr<uint8_t[]> target(new uint8_t[file.inflatedSize]);
    std::vector<uint8_t> input(256000);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::ifstream in(file.path, std::ios::binary);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_out = target.get();
        z.avail_out = static_cast<uInt>(std::min<uint64_t>(file.inflatedSize, UINT32_MAX));
        int rc = Z_OK;
        // The last, short read sets the fail state but still delivers bytes, so the loop tests
        // gcount and not the stream.
        while (rc != Z_STREAM_END && in.read(reinterpret_cast<char*>(input.data()), std::streamsize(input.size())).gcount() > 0) {
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(in.gcount());
            while (z.avail_in > 0 && rc != Z_STREAM_END) rc = inflate(&z, Z_NO_FLUSH);
        }
        inflateEnd(&z);
        benchmark::DoNotOptimize(target.get());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_rawSeconds = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.inflatedSize));
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ShowFrameDataLoad(benchmark::State& state)
{
    const BenchFile& file = File();
    const std::wstring path = PathToWide(file.path);
    double seconds = 0;
    long long peak = 0;
    for (auto _ : state) {
        const long long before = g_heldBytes.load();
        // The peak starts from what is already held, so subtracting before leaves only what this
        // load added.
        g_peakBytes.store(before);
        const auto start = std::chrono::steady_clock::now();
        {
            const CShowFrameData data(path, kRate, 0, 1, 0, {});
            benchmark::DoNotOptimize(data.GetFrameAt(0, 0));
            // Taken inside the block, so that freeing the loaded data is not timed.
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        peak = std::max(peak, g_peakBytes.load() - before);
    }
    const double loadSeconds = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.inflatedSize));
    state.counters["inflated_MB"] = double(file.inflatedSize) / 1e6;
    state.counters["peak_ratio"] = double(peak) / double(file.inflatedSize);
    // Raw 2 s against a load of 2.5 s gives 0.8. Left out when there is no raw time to compare
    // with.
    if (g_rawSeconds > 0) state.counters["vs_raw"] = g_rawSeconds / loadSeconds;
}
// Registered after BM_RawInflate, because benchmarks run in order of registration and this one
// needs its result.
BENCHMARK(BM_ShowFrameDataLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
