// The drawing canvas's background image. Taking a picture: its header read, then the decoded
// picture scaled once to the side kept, with its halved copies (a 16000 x 16000 picture and a
// 4096 x 4096 one). A repaint: the visible part made again after the image moved, on a canvas of
// 1280 x 720 with the image filling the laser square and zoomed in tenfold; a repaint with the
// image where it was makes nothing. Reference in the same run: one pass over every pixel of a
// 16000 x 16000 picture turning it into RGBA, the least a repaint that converts the whole
// picture does (the canvas did that at every repaint before it kept a picture of its own size).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/PictureHeader.h"
#include "drawing/BackgroundImage.h"

namespace {

constexpr int kCanvasWidth = 1280, kCanvasHeight = 720;

std::vector<uint8_t> Picture(int side)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * static_cast<size_t>(side) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return rgb;
}

void BM_TakePicture(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const std::vector<uint8_t> rgb = Picture(side);
    const BackgroundImagePlan plan = PlanBackgroundImage(PictureHeader{PictureFormat::Png, uint32_t(side), uint32_t(side), uint64_t(side) * side});
    for (auto _ : state) {
        CBackgroundImage image(rgb.data(), nullptr, side, side, plan.keptWidth, plan.keptHeight);
        benchmark::DoNotOptimize(image.KeptWidth());
    }
    state.counters["megapixels"] = static_cast<double>(side) * side / 1e6;
}
BENCHMARK(BM_TakePicture)->Arg(4096)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RepaintAfterMove(benchmark::State& state)
{
    const int side = 4096;
    const std::vector<uint8_t> rgb = Picture(side);
    CBackgroundImage image(rgb.data(), nullptr, side, side, side, side);
    const double shown = kCanvasHeight * static_cast<double>(state.range(0));
    double left = (kCanvasWidth - shown) / 2;
    for (auto _ : state) {
        left += 1;  // dragged a pixel
        const BackgroundImageView& view = image.View({left, (kCanvasHeight - shown) / 2, shown, shown}, kCanvasWidth, kCanvasHeight);
        benchmark::DoNotOptimize(view.pixels.Width());
    }
}
BENCHMARK(BM_RepaintAfterMove)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_RepaintUnchanged(benchmark::State& state)
{
    const int side = 4096;
    const std::vector<uint8_t> rgb = Picture(side);
    CBackgroundImage image(rgb.data(), nullptr, side, side, side, side);
    const PixelRect rect{280, 0, 720, 720};
    image.View(rect, kCanvasWidth, kCanvasHeight);
    for (auto _ : state) benchmark::DoNotOptimize(image.View(rect, kCanvasWidth, kCanvasHeight).serial);
}
BENCHMARK(BM_RepaintUnchanged);

void BM_ReferenceConvertWholePicture(benchmark::State& state)
{
    const int side = 16000;
    std::vector<uint8_t> row(static_cast<size_t>(side) * 3);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
    std::vector<uint32_t> out(static_cast<size_t>(side));
    for (auto _ : state) {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const uint8_t* p = &row[static_cast<size_t>(x) * 3];
                out[static_cast<size_t>(x)] = p[0] | p[1] << 8 | p[2] << 16 | 0xFF000000u | static_cast<uint32_t>(y & 1);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_ReferenceConvertWholePicture)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
