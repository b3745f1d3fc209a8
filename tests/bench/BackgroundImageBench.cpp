// The drawing canvas's background image. Loading a picture file as Load Background Image does
// (LoadBackgroundPicture: read, header, decoded straight to the kept size) for a 16000 x 16000
// PNG and a 9000 x 9000 progressive JPEG (whose coefficients take nearly all of the decoding's
// budget) that the benchmark writes first, each with its time and the peak of the process's
// resident memory during the load (peak_MB, above what was resident before); reference in the
// same run: the whole picture decoded by the same libraries and then scaled, as the toolkit's
// decoder did it before. Taking a picture: the picture decoded at the side kept (4096 x 4096)
// kept with its halved copies. A repaint: the visible part made again after the image moved, on a canvas of
// 1280 x 720 with the image filling the laser square and zoomed in tenfold; a repaint with the
// image where it was makes nothing. Reference in the same run: one pass over every pixel of a
// 16000 x 16000 picture turning it into RGBA, the least a repaint that converts the whole
// picture does (the canvas did that at every repaint before it kept a picture of its own size).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/PictureHeader.h"
#include "core/RasterScale.h"
#include "drawing/BackgroundImage.h"
#include "platform/FileIo.h"
#include "tests/support/PictureFiles.h"

namespace {

constexpr int kCanvasWidth = 1280, kCanvasHeight = 720;

std::vector<uint8_t> Picture(int side)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * static_cast<size_t>(side) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return rgb;
}

// The resident memory of the process in kB: now, or its peak since the last ResetPeakMemory.
long ResidentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}
// The kernel sets the peak back to what is resident now.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

enum class BenchPicture { Png16000, ProgressiveJpeg9000 };

// The picture file, written once per run into a folder of its own.
const std::filesystem::path& PictureFile(BenchPicture which)
{
    static std::map<BenchPicture, std::filesystem::path> files;
    auto found = files.find(which);
    if (found != files.end()) return found->second;
    static const std::filesystem::path folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "korvantel-picture-bench-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("no temporary folder");
        return std::filesystem::path(name);
    }();
    std::filesystem::path path;
    if (which == BenchPicture::Png16000) {
        path = folder / "huge.png";
        WriteFileAtomically(path, picturefiles::TwoTonePng(16000, 16000));
    } else {
        path = folder / "huge.jpg";
        // Smooth slopes and waves: a photograph's few MB rather than noise's hundreds.
        WriteFileAtomically(path, picturefiles::EncodeJpeg(9000, 9000, {JCS_RGB, true, 85}, [](uint32_t x, uint32_t y, uint16_t* s) {
                       s[0] = static_cast<uint16_t>(x * 255 / 9000);
                       s[1] = static_cast<uint16_t>(y * 255 / 9000);
                       s[2] = static_cast<uint16_t>(128 + 120 * std::sin(x / 300.0) * std::cos(y / 200.0));
                   }));
    }
    return files.emplace(which, path).first->second;
}

// The whole picture decoded by libpng or libjpeg into 3 bytes a pixel, as the toolkit's decoder
// made it, then taken as the background image.
std::unique_ptr<CBackgroundImage> LoadWholeThenScale(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path, kMaxBackgroundImageBytes);
    const std::optional<PictureHeader> header = ReadPictureHeader(bytes);
    const BackgroundImagePlan plan = PlanBackgroundImage(header);
    std::vector<uint8_t> rgb(size_t(header->width) * header->height * 3);
    if (header->format == PictureFormat::Png) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        image.format = PNG_FORMAT_RGB;
        png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    } else {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * header->width * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }
    return std::make_unique<CBackgroundImage>(
        ScalePictureDown(rgb.data(), nullptr, int(header->width), int(header->height), plan.keptWidth, plan.keptHeight));
}

void BM_LoadPicture(benchmark::State& state)
{
    const auto which = static_cast<BenchPicture>(state.range(0));
    const bool whole = state.range(1) != 0;
    const std::filesystem::path& path = PictureFile(which);
    long peak = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        const long before = ResidentKb("VmRSS:");
        std::unique_ptr<CBackgroundImage> image;
        if (whole) {
            image = LoadWholeThenScale(path);
        } else {
            PictureDecodeProgress progress;
            image = LoadBackgroundPicture(path, progress, {}).image;
        }
        if (!image) state.SkipWithError("the picture was not taken");
        peak = std::max(peak, ResidentKb("VmHWM:") - before);
        benchmark::DoNotOptimize(image.get());
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.SetLabel(std::string(which == BenchPicture::Png16000 ? "PNG 16000 x 16000" : "progressive JPEG 9000 x 9000") +
                   (whole ? ", reference: whole picture then scaled" : ", decoded to the kept size"));
}
BENCHMARK(BM_LoadPicture)
    ->Args({int(BenchPicture::Png16000), 0})
    ->Args({int(BenchPicture::Png16000), 1})
    ->Args({int(BenchPicture::ProgressiveJpeg9000), 0})
    ->Args({int(BenchPicture::ProgressiveJpeg9000), 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A picture as its decoding hands it over, at the side kept.
RgbaRaster KeptPicture(int side)
{
    const std::vector<uint8_t> rgb = Picture(side);
    return ScalePictureDown(rgb.data(), nullptr, side, side, side, side);
}

void BM_TakePicture(benchmark::State& state)
{
    const RgbaRaster kept = KeptPicture(kMaxBackgroundImageSide);
    for (auto _ : state) {
        state.PauseTiming();
        RgbaRaster decoded = kept;
        state.ResumeTiming();
        CBackgroundImage image(std::move(decoded));
        benchmark::DoNotOptimize(image.KeptWidth());
    }
    state.counters["megapixels"] = static_cast<double>(kept.Width()) * kept.Height() / 1e6;
}
BENCHMARK(BM_TakePicture)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RepaintAfterMove(benchmark::State& state)
{
    CBackgroundImage image(KeptPicture(4096));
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
    CBackgroundImage image(KeptPicture(4096));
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
