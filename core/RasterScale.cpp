/*
 * Shrinks, halves and resamples pictures into packed rasters with premultiplied colours.
 * PictureScaler does the shrinking: its constructor divides the source columns and rows among the
 * output's, and the public Add methods feed one shared template, which writes pixels directly at
 * the picture's own size and otherwise gathers sums until Finish can average a full output row.
 * Take gives the raster away and so comes last. ScalePictureDown drives the same class over a
 * picture already in memory, while HalveRaster and SampleRaster work on finished rasters.
 */
#include "core/RasterScale.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
uint32_t Channel(uint32_t pixel, int channel) { return (pixel >> (8 * channel)) & 0xFFu; }

// Rounded average of sum over count.
uint32_t Average(uint64_t sum, uint64_t count) { return static_cast<uint32_t>((sum + count / 2) / count); }

}  // namespace

RgbaRaster ScalePictureDown(const uint8_t* rgb, const uint8_t* alpha, int width, int height, int outWidth, int outHeight)
{
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return RgbaRaster(outWidth, outHeight);
    // Capped at the source size: a 10 x 10 picture asked for at 20 x 5 comes out 10 x 5.
    PictureScaler scaler(width, height, std::min(outWidth, width), std::min(outHeight, height));
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        scaler.AddRgb(y, rgb + row * 3, alpha ? alpha + row : nullptr);
    }
    return scaler.Take();
}

PictureScaler::PictureScaler(int width, int height, int outWidth, int outHeight)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)),
      m_out(std::clamp(outWidth, 1, std::max(width, 1)), std::clamp(outHeight, 1, std::max(height, 1)))
{
    m_ownSize = m_out.Width() == m_width && m_out.Height() == m_height;
    // Source columns [from, to) of output column o: from = o * width / outWidth; every source
    // column falls in exactly one output column as the output is no larger than the source.
    auto split = [](int size, int outSize, std::vector<uint32_t>& start) {
        start.resize(static_cast<size_t>(outSize) + 1);
        // Multiplied in 64 bits, as o * size can pass 32. For 10 columns into 4 the starts are 0,
        // 2, 5, 7, 10, so the output columns cover 2, 3, 2 and 3 source columns.
        for (int o = 0; o <= outSize; ++o) start[static_cast<size_t>(o)] = static_cast<uint32_t>(uint64_t(o) * uint64_t(size) / uint64_t(outSize));
    };
    split(m_width, m_out.Width(), m_columnStart);
    split(m_height, m_out.Height(), m_rowStart);
    // The most source columns (rows) an output column (row) covers.
    auto widest = [](int size, int outSize) { return (uint64_t(size) + uint64_t(outSize) - 1) / uint64_t(outSize); };
    const uint64_t cell = widest(m_width, m_out.Width()) * widest(m_height, m_out.Height());
    // Each source pixel adds at most 255 * 255 = 65025 to a sum, so 66051 pixels reach 4294966275
    // and still fit 32 bits, while 66052 do not.
    m_wide = cell * 255 * 255 > UINT32_MAX;
    const auto outRows = static_cast<size_t>(m_out.Height());
    if (!m_ownSize) (m_wide ? m_sums64.resize(outRows) : m_sums32.resize(outRows));
    m_left.resize(outRows);
    for (size_t o = 0; o < outRows; ++o) m_left[o] = uint64_t(m_rowStart[o + 1] - m_rowStart[o]) * uint64_t(m_width);
    m_total = uint64_t(m_width) * uint64_t(m_height);
}

// Colour sums hold channel times alpha, so dividing by count * 255 averages and premultiplies with
// a single rounding. An opaque pixel of red 255 beside a transparent one gives 65025 over 510,
// rounded to 128, and alpha 255 over 2, also 128.
template <typename Sum>
void PictureScaler::Finish(int outY, const std::vector<Sum>& sums)
{
    const auto o = static_cast<size_t>(outY);
    const uint64_t rows = m_rowStart[o + 1] - m_rowStart[o];
    uint32_t* outRow = m_out.Row(outY);
    for (size_t ox = 0; ox + 1 < m_columnStart.size(); ++ox) {
        const uint64_t count = rows * (m_columnStart[ox + 1] - m_columnStart[ox]);
        const Sum* s = &sums[ox * 4];
        outRow[ox] = Pack(Average(s[0], count * 255), Average(s[1], count * 255), Average(s[2], count * 255), Average(s[3], count));
    }
}

// Counts the pixels against their output row, then reads them through pixel(i, ...), where i
// numbers the pixels handed over and not the source columns: pixel i belongs to column first + i *
// step.
template <typename Pixel>
void PictureScaler::Add(int y, int first, int step, const Pixel& pixel)
{
    if (y < 0 || y >= m_height || first < 0 || first >= m_width || step < 1) return;
    // The output row whose source rows [m_rowStart[o], m_rowStart[o + 1]) hold y.
    const auto outY = static_cast<size_t>(std::upper_bound(m_rowStart.begin(), m_rowStart.end(), static_cast<uint32_t>(y)) - m_rowStart.begin() - 1);
    // Rounded up: width 10, first 3 and step 4 touch columns 3 and 7, and (7 + 3) / 4 = 2.
    const uint64_t given = (uint64_t(m_width - first) + uint64_t(step) - 1) / uint64_t(step);
    // This also keeps the unsigned subtraction below from wrapping. A finished row waits for 0
    // pixels, so it refuses more and its freed sums are not started again.
    if (given > m_left[outY]) return;  // a row given twice: the decoder went wrong
    m_left[outY] -= given;
    m_given += given;
    if (m_ownSize) {
        uint32_t* outRow = m_out.Row(y);
        size_t i = 0;
        for (int64_t x = first; x < m_width; x += step, ++i) {
            uint32_t r, g, b, a;
            pixel(i, r, g, b, a);
            outRow[x] = Pack(Average(r * a, 255), Average(g * a, 255), Average(b * a, 255), a);
        }
        return;
    }
    auto add = [&](auto& sums) {
        using Sum = typename std::remove_reference_t<decltype(sums)>::value_type;
        if (sums.empty()) sums.assign((m_columnStart.size() - 1) * 4, 0);
        // Output column by output column: the row's pixels in it summed apart, then added once.
        auto column = static_cast<size_t>(std::upper_bound(m_columnStart.begin(), m_columnStart.end(), static_cast<uint32_t>(first)) - m_columnStart.begin() - 1);
        size_t i = 0;
        // With a wide step some output columns get no pixel from this call; the inner loop then
        // runs zero times and zeros are added. The last start is the width, so x ends the loop
        // before column runs past the list.
        for (int64_t x = first; x < m_width; ++column) {
            const int64_t end = m_columnStart[column + 1];
            Sum red = 0, green = 0, blue = 0, alpha = 0;
            for (; x < end; x += step, ++i) {
                uint32_t r, g, b, a;
                pixel(i, r, g, b, a);
                red += r * a;
                green += g * a;
                blue += b * a;
                alpha += a;
            }
            Sum* s = &sums[column * 4];
            s[0] += red;
            s[1] += green;
            s[2] += blue;
            s[3] += alpha;
        }
        if (m_left[outY] != 0) return;
        Finish(static_cast<int>(outY), sums);
        // Swapping with a fresh vector gives the memory back, which clear() would not do.
        std::remove_reference_t<decltype(sums)>().swap(sums);
    };
    if (m_wide)
        add(m_sums64[outY]);
    else
        add(m_sums32[outY]);
}

void PictureScaler::AddRgba(int y, const uint8_t* rgba, int first, int step)
{
    Add(y, first, step, [rgba](size_t i, uint32_t& r, uint32_t& g, uint32_t& b, uint32_t& a) {
        const uint8_t* p = rgba + i * 4;
        if constexpr (std::endian::native == std::endian::little) {
            // The four bytes in one load: they are a raster's packed pixel.
            uint32_t packed;
            // memcpy puts no alignment demand on rgba. Channel 0 is the lowest byte, which is p[0]
            // on a little-endian machine.
            std::memcpy(&packed, p, 4);
            r = Channel(packed, 0), g = Channel(packed, 1), b = Channel(packed, 2), a = Channel(packed, 3);
        } else {
            r = p[0], g = p[1], b = p[2], a = p[3];
        }
    });
}

void PictureScaler::AddPixels(int y, const uint32_t* pixels)
{
    Add(y, 0, 1, [pixels](size_t i, uint32_t& r, uint32_t& g, uint32_t& b, uint32_t& a) {
        const uint32_t p = pixels[i];
        r = Channel(p, 0), g = Channel(p, 1), b = Channel(p, 2), a = Channel(p, 3);
    });
}

void PictureScaler::AddRgb(int y, const uint8_t* rgb, const uint8_t* alpha, int first, int step)
{
    Add(y, first, step, [rgb, alpha](size_t i, uint32_t& r, uint32_t& g, uint32_t& b, uint32_t& a) {
        const uint8_t* p = rgb + i * 3;
        r = p[0], g = p[1], b = p[2];
        a = alpha ? alpha[i] : 255u;
    });
}

double PictureScaler::Progress() const { return m_total ? static_cast<double>(m_given) / static_cast<double>(m_total) : 1.0; }

// Call it after the last row: the sums are freed and the raster is moved out, so nothing is left
// for a later row to be added to.
RgbaRaster PictureScaler::Take()
{
    std::vector<std::vector<uint32_t>>().swap(m_sums32);
    std::vector<std::vector<uint64_t>>().swap(m_sums64);
    return std::move(m_out);
}

// Colours are already premultiplied, so each channel is averaged alone. A 5 x 3 raster gives 3 x
// 2: the last column and the last row average 2 pixels each, and their shared corner takes just 1.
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
            // Pixel centres lie at half positions, hence the final - 0.5. With origin 0 and step
            // 0.5, output 1 gives 0.25: pixels 0 and 1, weight 64. Output 0 gives -0.25: base -1,
            // weight 192, and both taps clamp to pixel 0.
            const double at = origin + (i + 0.5) * step - 0.5;
            const double base = std::floor(at);
            // Limited before the cast, as converting a double beyond int's range is undefined. At
            // either limit both taps still land on the edge pixel.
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
                // The two weight pairs multiply to 65536, so 32768 is half a unit and the shift
                // divides with rounding. The peak, 255 * 65536, fits 32 bits and comes out as 255,
                // so no value spills into the next channel.
                const uint32_t value = (top * (256 - row.weight) + bottom * row.weight + 32768) >> 16;
                pixel |= value << (8 * c);
            }
            outRow[x] = pixel;
        }
    }
    return out;
}
