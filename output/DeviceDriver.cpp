#include "output/DeviceDriver.h"

#include <algorithm>

#include "core/DeviceController.h"

bool IFrameDevice::WriteFrame(const OutputFrame& frame)
{
    const auto* driver = dynamic_cast<const CDeviceDriver*>(this);
    if (driver && driver->heldForTest.load()) return true;
    return DoWriteFrame(frame);
}

bool IFrameDevice::Blank()
{
    const auto* driver = dynamic_cast<const CDeviceDriver*>(this);
    if (driver && driver->heldForTest.load()) return true;
    return DoBlank();
}

void ITtlDevice::SetTtl(int32_t firstBit, int32_t bitCount, uint16_t value)
{
    // Every driver class derives from CDeviceDriver too; its mutex orders TTL writes with frames.
    auto* driver = dynamic_cast<CDeviceDriver*>(this);
    std::unique_lock<std::mutex> lock;
    if (driver) lock = std::unique_lock<std::mutex>(driver->mutex);
    const uint16_t next = NextTtlState(ttlState, firstBit, bitCount, value);
    if (next == ttlState) return;
    WriteTtlState(next);
    ttlState = next;
}

uint16_t NextTtlState(uint16_t state, int32_t firstBit, int32_t bitCount, uint16_t value)
{
    const int32_t first = std::clamp(firstBit, 0, 31);
    const int32_t count = std::clamp(bitCount, 0, 32 - first);
    const uint64_t field = ((uint64_t{1} << count) - 1) << first;
    const uint64_t bits = (uint64_t{value} << first) & field;
    return static_cast<uint16_t>(((state & ~field) | bits) & 0xFFFF);
}

int32_t TtlFirstBit(const CTtlDeviceController& controller) { return std::clamp(controller.StartBit, 0, 31); }

DmxRange ClampDmxRange(int32_t firstChannel, int32_t count)
{
    DmxRange range;
    if (count <= 0 || firstChannel > kDmxChannelCount) return range;
    const int64_t first = firstChannel;
    const int64_t end = std::min<int64_t>(first + count, kDmxChannelCount + 1);  // one past the last channel
    const int64_t start = std::max<int64_t>(first, 1);
    if (end <= start) return range;
    range.firstChannel = static_cast<int32_t>(start);
    range.dataOffset = static_cast<int32_t>(start - first);
    range.count = static_cast<int32_t>(end - start);
    return range;
}
