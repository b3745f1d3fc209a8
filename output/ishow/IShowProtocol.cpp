/*
 * Conversion runs in two stages: ToIShowPoint reduces a laser point to 8-bit coordinates and
 * separate colours, then PackIShowPoints lays it out in the model's byte form. The model also
 * selects the range behind the rate command.
 */
#include "output/ishow/IShowProtocol.h"

#include <algorithm>

namespace {

struct RateRange {
    int32_t step;
    int32_t minimum;
    int32_t maximum;
};

// Both spans fit the command's single byte: 40000 / 200 is 200 steps, 55200 / 240 is 230.
RateRange RangeOf(IShowModel model) { return model == IShowModel::Usb20 ? RateRange{200, 5000, 45000} : RateRange{240, 4800, 60000}; }

}  // namespace

std::optional<IShowModel> IShowModelOf(std::string_view maker, std::string_view product)
{
    if (!maker.starts_with("LaserShw")) return std::nullopt;
    if (product == "USB20-Card") return IShowModel::Usb20;
    if (product == "USB22-Card") return IShowModel::Usb22;
    return std::nullopt;
}

IShowPoint ToIShowPoint(const LaserPoint& point)
{
    IShowPoint p;
    // Adding 32768 moves the signed range to start at zero and the shift keeps the high byte:
    // -32768 becomes 0, 0 becomes 128, 32767 becomes 255.
    p.x = static_cast<uint16_t>((int32_t{point.x} + 32768) >> 8);
    p.y = static_cast<uint16_t>((int32_t{point.y} + 32768) >> 8);
    p.red = static_cast<uint8_t>(point.colour & 0xFF);
    p.green = static_cast<uint8_t>(point.colour >> 8 & 0xFF);
    p.blue = static_cast<uint8_t>(point.colour >> 16 & 0xFF);
    p.flag = 2;
    return p;
}

uint8_t IShowColourCode(uint8_t red, uint8_t green, uint8_t blue)
{
    // Any nonzero intensity counts as lit, so 1 and 255 give the same code. Red with green is 9 |
    // 5 = 13, all three give 15, and black gives 0.
    return static_cast<uint8_t>((red ? 9 : 0) | (green ? 5 : 0) | (blue ? 3 : 0));
}

size_t PackIShowPoints(IShowModel model, std::span<const IShowPoint> points, std::span<uint8_t> out)
{
    const size_t size = model == IShowModel::Usb20 ? kIShowModel1PointBytes : kIShowModel2PointBytes;
    // Points that do not fit whole into out are dropped, and the returned size covers only those
    // written.
    const size_t n = std::min(points.size(), out.size() / size);
    uint8_t* b = out.data();
    if (model == IShowModel::Usb20) {
        for (size_t i = 0; i < n; ++i, b += size) {
            const IShowPoint& p = points[i];
            b[0] = static_cast<uint8_t>(p.x & 0xFF);
            b[1] = static_cast<uint8_t>(p.x >> 8);
            b[2] = static_cast<uint8_t>(p.y & 0xFF);
            b[3] = static_cast<uint8_t>(p.y >> 8);
            b[4] = p.red;
            b[5] = p.green;
            b[6] = p.blue;
            b[7] = p.flag;
        }
    } else {
        for (size_t i = 0; i < n; ++i, b += size) {
            const IShowPoint& p = points[i];
            b[0] = IShowColourCode(p.red, p.green, p.blue);
            b[1] = 0;
            b[2] = static_cast<uint8_t>(p.x & 0xFF);
            b[3] = static_cast<uint8_t>(p.y & 0xFF);
        }
    }
    return n * size;
}

std::array<uint8_t, 2> IShowRateCommand(IShowModel model, int32_t rate)
{
    const RateRange r = RangeOf(model);
    const int32_t kept = rate < r.minimum ? r.minimum : std::min(rate, r.maximum);
    // The byte counts steps down from the maximum, so a higher rate gives a smaller value: 30000
    // gives 75 on Usb20 and 125 on Usb22. Clamping first keeps the difference from going negative.
    return {0x00, static_cast<uint8_t>((r.maximum - kept) / r.step)};
}
