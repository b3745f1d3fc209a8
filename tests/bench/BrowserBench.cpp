// Vertex building of the laser preview for a 10000-point frame (the views' limit), flat and as
// beams with the screen. Reference: the 20 ms animation tick; building should take well under
// 1 ms and allocate nothing once the buffers exist (counted per iteration).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/bench/BenchFrames.h"
#include "ui/rules/ViewerVertices.h"

namespace {

std::atomic<long> g_allocations{0};


void BM_BuildVertices2D(benchmark::State& state)
{
    const auto points = Frame10000();
    ViewerVertices2D vertices;
    const long before = g_allocations.load();
    for (auto _ : state) {
        BuildVertices2D(points, 1280, 720, vertices);
        benchmark::DoNotOptimize(vertices.Lines().data());
    }
    state.counters["allocations"] = benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildVertices2D);

void BM_BuildVertices3DWithScreen(benchmark::State& state)
{
    const auto points = Frame10000();
    ViewerVertices3D vertices;
    const long before = g_allocations.load();
    for (auto _ : state) {
        BuildVertices3D(points, true, vertices);
        benchmark::DoNotOptimize(vertices.Triangles().data());
    }
    state.counters["allocations"] = benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildVertices3DWithScreen);

}  // namespace

// The replacement pairs malloc with free on purpose; GCC cannot see that new is replaced too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
