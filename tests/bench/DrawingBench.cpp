// Converting a drawing frame of 200 shapes (points, rectangles, ellipses, rings and line lists of
// lines and Beziers) to one laser frame, as the editor does after every change and the desk once
// per drawing. Reference in the same run: converting the frame's 40 points alone, the ordering's
// fixed work per shape. Counter: s_per_shape.
#include <benchmark/benchmark.h>

#include "drawing/BoxShapes.h"
#include "drawing/Drawing.h"
#include "drawing/Segments.h"

namespace {

// Builds the same frame on every call, since position, colour and kind derive from the index
// alone. With pointsOnly each shape is a point; otherwise the five kinds take turns, so 200 shapes
// hold 40 of each.
std::unique_ptr<DrawingFrame> MakeFrame(int shapes, bool pointsOnly)
{
    auto frame = std::make_unique<DrawingFrame>();
    for (int i = 0; i < shapes; ++i) {
        // Both coordinates stay within -28000 to 27999; shape 4 starts at (3676, -1084). The
        // products are signed ints, and the colour's is the first to overflow, from index 8306 on.
        const int32_t x = (i * 7919) % 56000 - 28000, y = (i * 104729) % 56000 - 28000;
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 0x3F1F7) % 0xFFFFFF;
        const int kind = pointsOnly ? 0 : i % 5;
        switch (kind) {
        case 0: frame->shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{x, y}, colour)); break;
        case 1: frame->shapes.push_back(std::make_unique<CRectangle>(IntPoint{x, y}, IntPoint{x + 4000, y + 3000}, colour)); break;
        case 2: frame->shapes.push_back(std::make_unique<CEllipse>(IntPoint{x, y}, IntPoint{x + 5000, y + 5000}, colour)); break;
        case 3: {
            auto ring = std::make_unique<CCustomShape>(IntPoint{x, y}, IntPoint{x + 6000, y + 6000}, colour);
            // Rings get 5 to 11 points, and as ring indices step by 5, useSecondary alternates
            // from ring to ring.
            ring->ringPoints = 5 + i % 7;
            ring->useSecondary = static_cast<int16_t>(i % 2);
            frame->shapes.push_back(std::move(ring));
            break;
        }
        default: {
            auto list = std::make_unique<CLineList>(std::make_unique<CLine>(IntPoint{x, y}, IntPoint{x + 3000, y}, colour));
            // Starts where the first line ends; the XOR flips the low colour byte, so its colour
            // differs from the lines'.
            auto bezier = std::make_unique<CBezier>(IntPoint{x + 3000, y}, IntPoint{x + 6000, y + 3000}, colour ^ 0xFF);
            bezier->knot1X = x + 4000;
            bezier->knot1Y = y + 2500;
            bezier->knot2X = x + 5000;
            bezier->knot2Y = y - 500;
            list->Append(std::move(bezier));
            list->Append(std::make_unique<CLine>(IntPoint{0, 0}, IntPoint{x, y + 3000}, colour));
            frame->shapes.push_back(std::move(list));
            break;
        }
        }
    }
    return frame;
}

void Convert(benchmark::State& state, bool pointsOnly, int shapes)
{
    // Built before the loop, so only the conversion and the freeing of its result are timed.
    const auto frame = MakeFrame(shapes, pointsOnly);
    size_t points = 0;
    for (auto _ : state) {
        LaserFrame out = FrameToLaserFrame(*frame, false);
        points = out.points.size();
        benchmark::DoNotOptimize(out.points.data());
    }
    state.counters["points"] = static_cast<double>(points);
    // Inverting the rate gives seconds per shape: 1000 iterations of 200 shapes in 2 s report
    // 0.00001.
    state.counters["s_per_shape"] = benchmark::Counter(static_cast<double>(state.iterations() * shapes),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 40 matches the points among the 200 shapes below, a fifth of them; change both together.
void BM_Reference40Points(benchmark::State& state) { Convert(state, true, 40); }
void BM_Drawing200Shapes(benchmark::State& state) { Convert(state, false, 200); }

BENCHMARK(BM_Reference40Points);
BENCHMARK(BM_Drawing200Shapes);

}  // namespace

BENCHMARK_MAIN();
