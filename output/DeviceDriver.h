// One opened output device (a laser DAC, a TTL board, a DMX interface) and the interfaces a
// driver offers: frames, TTL outputs, DMX channels. A driver derives from CDeviceDriver and then
// from the interfaces its family supports, in the order IFrameDevice, ITtlDevice, IDmxDevice.
// The manager resolves the interfaces once when it makes the driver; users hold a DriverLease
// (DriverLease.h) that hands them out. Drivers are made, shared and deleted only by their
// family's manager (DeviceDriverManager.h). Every device operation takes the driver's mutex
// (DeviceMutex), so player threads, preview runners and the settings dialog may share one driver.
//
// Output ends dark. Whenever output stops, for any reason (laser output switched off, a player's
// or runner's stop, black-out, the last user's release, CloseAll), the last point the device
// plays is dark; this holds for every family, now and later. A blank counts as done only when
// the device has taken it: handed to a socket, a buffer of ours or a queue behind points the
// device still plays is not done. The framework's part: the last release and CloseAll call
// EndDark on a frame device and only then Stop. A family's part: EndDark returns once the device
// plays dark (a buffering device has played up to the blank, or drained to it; a device that
// gives no acknowledgement is given the time to play out what it held before the blank), and
// Stop neither sends a lit point nor stops the device in a way that leaves a lit point showing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/OutputFrame.h"

class CTtlDeviceController;
class CDeviceDriverManager;
class IFrameDevice;
class ITtlDevice;
class IDmxDevice;

class CDeviceDriver {
public:
    CDeviceDriver(int32_t index, std::wstring id) : deviceIndex(index), deviceId(std::move(id)) {}
    virtual ~CDeviceDriver() = default;
    CDeviceDriver(const CDeviceDriver&) = delete;
    CDeviceDriver& operator=(const CDeviceDriver&) = delete;

    // The name the family's manager is registered under (DriverManagerRegistry).
    virtual std::wstring GetFamilyName() const = 0;
    // Puts the device into its idle state; called by the manager on the last release and by
    // CloseAll, after EndDark of a frame device. Sends nothing lit. Takes DeviceMutex().
    virtual void Stop() = 0;

    // Users holding the driver; read under the registry lock (DriverManagerRegistry::Lock).
    int32_t UserCount() const { return m_userCount; }
    // While held, WriteFrame and Blank succeed without output; the settings dialog then writes
    // its test frame with DoWriteFrame / DoBlank. Any thread.
    bool IsHeldForTest() const { return m_heldForTest.load(); }
    void SetHeldForTest(bool held) { m_heldForTest.store(held); }

    // The interfaces this driver offers, resolved when the manager made it; null when absent.
    IFrameDevice* FrameDevice() const { return m_frameDevice; }
    ITtlDevice* TtlDevice() const { return m_ttlDevice; }
    IDmxDevice* DmxDevice() const { return m_dmxDevice; }

    const int32_t deviceIndex;   // the instance number the manager opened (1-based for most families)
    const std::wstring deviceId; // the device id of id-keyed families, else empty

protected:
    // Taken by every device operation of the driver.
    std::mutex& DeviceMutex() const { return m_mutex; }

private:
    friend class CDeviceDriverManager;
    friend class ITtlDevice;
    // Called once by the manager right after making the driver, before anyone else sees it.
    void ResolveInterfaces();

    int32_t m_userCount = 0;             // changed by the manager under the registry lock
    mutable std::mutex m_mutex;
    std::atomic<bool> m_heldForTest{false};
    IFrameDevice* m_frameDevice = nullptr;  // set once by ResolveInterfaces
    ITtlDevice* m_ttlDevice = nullptr;
    IDmxDevice* m_dmxDevice = nullptr;
};

class IFrameDevice {
public:
    virtual ~IFrameDevice() = default;
    // DoWriteFrame unless the driver is held for test (then true, nothing sent). The frame is
    // borrowed for the call: a family that keeps points copies them into its own buffers.
    virtual bool WriteFrame(const OutputFrame& frame);
    // The family's frame output: true exactly when the device accepted the frame. Takes the
    // driver's mutex.
    virtual bool DoWriteFrame(const OutputFrame& frame) = 0;
    // DoBlank unless the driver is held for test (then true).
    virtual bool Blank();
    // The family's dark output. Takes the driver's mutex.
    virtual bool DoBlank() = 0;
    // Ends output dark before the driver stops (see "Output ends dark" above): puts dark output
    // on the device, whether held for test or not, and returns once the device has taken it;
    // false when that cannot be confirmed (a lost device, a time limit passed). Waits at most a
    // few seconds. The default suits a family whose DoBlank returns only after the device took
    // the blank. Takes the driver's mutex.
    virtual bool EndDark() { return DoBlank(); }
    // True when the device keeps showing its last frame by itself.
    virtual bool RepeatsFrame() const = 0;

private:
    friend class CDeviceDriver;
    const CDeviceDriver* m_owner = nullptr;  // set once when the manager makes the driver
};

class ITtlDevice {
public:
    virtual ~ITtlDevice() = default;
    // Sets bitCount outputs from firstBit (counted from 0) to the low bits of value and leaves
    // the others; the device is written, under the driver's mutex, only when the 16-bit state
    // changes. SetTtl(0, 16, 0) switches every output off.
    virtual void SetTtl(int32_t firstBit, int32_t bitCount, uint16_t value);

protected:
    // Writes the whole 16-bit output state to the device; called with the driver's mutex held.
    virtual void WriteTtlState(uint16_t state) = 0;

private:
    friend class CDeviceDriver;
    uint16_t ttlState = 0;  // last state written; guarded by the driver's mutex
    CDeviceDriver* m_owner = nullptr;  // set once when the manager makes the driver
};

class IDmxDevice {
public:
    virtual ~IDmxDevice() = default;
    // count bytes of data become channels firstChannel (1-based) onwards, never past 512; use
    // ClampDmxRange. Takes the driver's mutex.
    virtual void WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count) = 0;
};

// The TTL rule: value (kept to bitCount bits) shifted left by firstBit, OR-ed with the old state
// from which those bits are cleared, on 16 bits. A firstBit outside 0..31 is clamped into it and
// outputs past bit 15 do not exist, so an out-of-range request never shifts by more than 31.
uint16_t NextTtlState(uint16_t state, int32_t firstBit, int32_t bitCount, uint16_t value);

// The first TTL output of a configured device: its StartBit (read from a file, unchecked)
// clamped to 0..31.
int32_t TtlFirstBit(const CTtlDeviceController& controller);

constexpr int32_t kDmxChannelCount = 512;

// The part of a DMX write that lands on channels 1..512: channels [firstChannel, firstChannel +
// count) taken from data + dataOffset. count is 0 when nothing of the write is inside.
struct DmxRange {
    int32_t firstChannel = 1;
    int32_t dataOffset = 0;
    int32_t count = 0;
};
DmxRange ClampDmxRange(int32_t firstChannel, int32_t count);
