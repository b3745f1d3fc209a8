#include "core/RasterScale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
uint32_t Channel(uint32_t pixel, int channel) { return (pixel >> (8 * channel)) & 0xFFu; }

// Rounded average of sum over count.
uint32_t Average(uint64_t sum, uint64_t count) { return static_cast<uint32_t>((sum + count / 2) / count); }

}  // namespace

RgbaRaster ScalePictureDown(const uint8_t* rgb, const uint8_t* alpha, int width, int height, int outWidth, int outHeight)
{
    RgbaRaster out(outWidth, outHeight);
    if (width <= 0 || height <= 0 || out.Width() == 0) return out;
    if (outWidth == width && outHeight == height) {
        // Kept at its own size: each pixel premultiplied alone.
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
            const uint8_t* alphaRow = alpha ? alpha + static_cast<size_t>(y) * static_cast<size_t>(width) : nullptr;
            uint32_t* outRow = out.Row(y);
            for (int x = 0; x < width; ++x) {
                const uint32_t a = alphaRow ? alphaRow[x] : 255u;
                const uint8_t* p = row + static_cast<size_t>(x) * 3;
                outRow[x] = Pack((p[0] * a + 127) / 255, (p[1] * a + 127) / 255, (p[2] * a + 127) / 255, a);
            }
        }
        return out;
    }
    // Source columns [xFrom, xTo) of each output column; at least one each.
    std::vector<size_t> xFrom(static_cast<size_t>(outWidth)), xTo(static_cast<size_t>(outWidth));
    for (int ox = 0; ox < outWidth; ++ox) {
        xFrom[ox] = static_cast<size_t>(uint64_t(ox) * uint64_t(width) / uint64_t(outWidth));
        xTo[ox] = std::max(xFrom[ox] + 1, static_cast<size_t>(uint64_t(ox + 1) * uint64_t(width) / uint64_t(outWidth)));
    }
    // Per output column: red, green, blue (each times alpha) and alpha.
    std::vector<uint64_t> sums(static_cast<size_t>(outWidth) * 4);
    for (int oy = 0; oy < outHeight; ++oy) {
        const auto yFrom = static_cast<size_t>(uint64_t(oy) * uint64_t(height) / uint64_t(outHeight));
        const size_t yTo = std::max(yFrom + 1, static_cast<size_t>(uint64_t(oy + 1) * uint64_t(height) / uint64_t(outHeight)));
        std::fill(sums.begin(), sums.end(), 0);
        for (size_t sy = yFrom; sy < yTo; ++sy) {
            const uint8_t* row = rgb + sy * static_cast<size_t>(width) * 3;
            const uint8_t* alphaRow = alpha ? alpha + sy * static_cast<size_t>(width) : nullptr;
            for (int ox = 0; ox < outWidth; ++ox) {
                uint64_t r = 0, g = 0, b = 0, a = 0;
                for (size_t sx = xFrom[ox]; sx < xTo[ox]; ++sx) {
                    const uint32_t pa = alphaRow ? alphaRow[sx] : 255u;
                    const uint8_t* p = row + sx * 3;
                    r += p[0] * pa;
                    g += p[1] * pa;
                    b += p[2] * pa;
                    a += pa;
                }
                uint64_t* s = &sums[static_cast<size_t>(ox) * 4];
                s[0] += r;
                s[1] += g;
                s[2] += b;
                s[3] += a;
            }
        }
        uint32_t* outRow = out.Row(oy);
        for (int ox = 0; ox < outWidth; ++ox) {
            const uint64_t count = uint64_t(yTo - yFrom) * (xTo[ox] - xFrom[ox]);
            const uint64_t* s = &sums[static_cast<size_t>(ox) * 4];
            outRow[ox] = Pack(Average(s[0], count * 255), Average(s[1], count * 255), Average(s[2], count * 255), Average(s[3], count));
        }
    }
    return out;
}

RgbaRaster HalveRaster(const RgbaRaster& source)
{
    const int width = source.Width(), height = source.Height();
    RgbaRaster out((width + 1) / 2, (height + 1) / 2);
    for (int oy = 0; oy < out.Height(); ++oy) {
        const uint32_t* top = source.Row(2 * oy);
        const uint32_t* bottom = 2 * oy + 1 < height ? source.Row(2 * oy + 1) : nullptr;
        uint32_t* outRow = out.Row(oy);
        for (int ox = 0; ox < out.Width(); ++ox) {
            const int x = 2 * ox;
            const bool right = x + 1 < width;
            uint32_t channels[4];
            for (int c = 0; c < 4; ++c) {
                uint64_t sum = Channel(top[x], c);
                uint64_t count = 1;
                if (right) sum += Channel(top[x + 1], c), ++count;
                if (bottom) sum += Channel(bottom[x], c), ++count;
                if (bottom && right) sum += Channel(bottom[x + 1], c), ++count;
                channels[c] = Average(sum, count);
            }
            outRow[ox] = Pack(channels[0], channels[1], channels[2], channels[3]);
        }
    }
    return out;
}

RgbaRaster SampleRaster(const RgbaRaster& source, double originX, double originY, double stepX, double stepY, int width, int height)
{
    RgbaRaster out(width, height);
    if (source.Width() == 0 || source.Height() == 0 || out.Width() == 0) return out;
    // The two source columns (rows) each output column (row) mixes, and the weight of the
    // second in 1/256.
    struct Tap {
        int first, second;
        uint32_t weight;
    };
    auto taps = [](int count, double origin, double step, int size) {
        std::vector<Tap> result(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double at = origin + (i + 0.5) * step - 0.5;
            const double base = std::floor(at);
            const double clamped = std::clamp(base, -1.0, static_cast<double>(size));
            const int first = static_cast<int>(clamped);
            auto weight = static_cast<uint32_t>(std::lround(std::clamp(at - base, 0.0, 1.0) * 256.0));
            result[i] = {std::clamp(first, 0, size - 1), std::clamp(first + 1, 0, size - 1), weight};
        }
        return result;
    };
    const std::vector<Tap> columns = taps(width, originX, stepX, source.Width());
    const std::vector<Tap> rows = taps(height, originY, stepY, source.Height());
    for (int y = 0; y < height; ++y) {
        const Tap& row = rows[y];
        const uint32_t* upper = source.Row(row.first);
        const uint32_t* lower = source.Row(row.second);
        uint32_t* outRow = out.Row(y);
        for (int x = 0; x < width; ++x) {
            const Tap& column = columns[x];
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const uint32_t top = Channel(upper[column.first], c) * (256 - column.weight) + Channel(upper[column.second], c) * column.weight;
                const uint32_t bottom = Channel(lower[column.first], c) * (256 - column.weight) + Channel(lower[column.second], c) * column.weight;
                const uint32_t value = (top * (256 - row.weight) + bottom * row.weight + 32768) >> 16;
                pixel |= value << (8 * c);
            }
            outRow[x] = pixel;
        }
    }
    return out;
}
