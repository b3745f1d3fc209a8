// The iShow USB laser cards' wire format, without any USB: the card models (told by the maker
// and product strings), the two point forms, and the 2-byte rate command. Model 1 takes 8-byte
// points (x, y as u16 little-endian 0..255, red, green, blue, flag 1 on a frame's first point
// and 2 on the others); model 2 takes 4-byte points (colour code, 0, x, y) and at most 10000 of
// them a frame. Pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/LaserFrame.h"

constexpr int kIShowMaxCards = 10;
constexpr int32_t kIShowModel2MaxPoints = 10000;
constexpr size_t kIShowModel1PointBytes = 8;
constexpr size_t kIShowModel2PointBytes = 4;
constexpr uint8_t kIShowMakerString = 1;
constexpr uint8_t kIShowProductString = 2;
constexpr int kIShowInterface = 0;

enum class IShowModel : uint8_t {
    Usb20 = 1,  // "USB20-Card": 8-byte points, 5000..45000 points per second
    Usb22 = 2,  // "USB22-Card": 4-byte points, 4800..60000 points per second
};

// The model of a card whose string 1 (maker) and string 2 (product) read so; nothing for other
// devices (the maker must begin with "LaserShw").
std::optional<IShowModel> IShowModelOf(std::string_view maker, std::string_view product);

// A point in the model-1 form.
struct IShowPoint {
    uint16_t x = 0;  // 0..255
    uint16_t y = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flag = 2;  // 1 on a frame's first point, 2 on the others

    bool operator==(const IShowPoint&) const = default;
};

IShowPoint ToIShowPoint(const LaserPoint& point);

// 9 with red lit, OR 5 with green lit, OR 3 with blue lit.
uint8_t IShowColourCode(uint8_t red, uint8_t green, uint8_t blue);

// Packs points in the model's form into out, which must hold points.size() * the model's point
// size; the bytes written.
size_t PackIShowPoints(IShowModel model, std::span<const IShowPoint> points, std::span<uint8_t> out);

// The rate command for rate points per second: 0x00, then (maximum - rate kept within the
// model's range) / step.
std::array<uint8_t, 2> IShowRateCommand(IShowModel model, int32_t rate);
