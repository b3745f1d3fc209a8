/*
 * Links a driver object to the interfaces it implements and limits TTL and DMX requests to valid
 * ranges. ResolveInterfaces has to run before output: the owner pointers it sets give frame calls
 * their test hold and TTL writes their mutex, and both are skipped while null. The range helpers
 * keep no state.
 */
#include "output/DeviceDriver.h"

#include <algorithm>

#include "core/DeviceController.h"

void CDeviceDriver::ResolveInterfaces()
{
    // These casts need the complete object; run from the base constructor they would give null.
    m_frameDevice = dynamic_cast<IFrameDevice*>(this);
    m_ttlDevice = dynamic_cast<ITtlDevice*>(this);
    m_dmxDevice = dynamic_cast<IDmxDevice*>(this);
    if (m_frameDevice) m_frameDevice->m_owner = this;
    if (m_ttlDevice) m_ttlDevice->m_owner = this;
}

bool IFrameDevice::WriteFrame(const OutputFrame& frame)
{
    if (m_owner && m_owner->IsHeldForTest()) return true;
    return DoWriteFrame(frame);
}

bool IFrameDevice::Blank()
{
    if (m_owner && m_owner->IsHeldForTest()) return true;
    return DoBlank();
}

void ITtlDevice::SetTtl(int32_t firstBit, int32_t bitCount, uint16_t value)
{
    // The driver's mutex orders TTL writes with frames.
    std::unique_lock<std::mutex> lock;
    if (m_owner) lock = std::unique_lock<std::mutex>(m_owner->m_mutex);
    const uint16_t next = NextTtlState(ttlState, firstBit, bitCount, value);
    if (next == ttlState) return;
    WriteTtlState(next);
    // Stored after the write, so a write that throws leaves the old state and the same request is
    // sent again.
    ttlState = next;
}

uint16_t NextTtlState(uint16_t state, int32_t firstBit, int32_t bitCount, uint16_t value)
{
    const int32_t first = std::clamp(firstBit, 0, 31);
    const int32_t count = std::clamp(bitCount, 0, 32 - first);
    // 64 bits keep a shift by 32 defined. firstBit 4, bitCount 2, value 7: field 0x30, bits 0x30.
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
    // Skips bytes for channels below 1: firstChannel -2, count 5 gives start 1, end 3, offset 3,
    // count 2.
    range.dataOffset = static_cast<int32_t>(start - first);
    range.count = static_cast<int32_t>(end - start);
    return range;
}
