// What one DMX channel of a DMX element sends: a constant byte, a linear ramp across the
// element, or a wave (which sends its maximum). Times are project times in ms. GetValue only
// reads: the DMX output thread and the UI call it at once while edits are disabled.
#pragma once

#include <cstdint>
#include <memory>

class XmlReader;
class XmlWriter;

class CDmxChannel {
public:
    // Writes xsi:type and the attributes into an open "DmxChannel" element.
    virtual void WriteXml(XmlWriter& writer) const = 0;
    virtual ~CDmxChannel() = default;
    virtual std::unique_ptr<CDmxChannel> Clone() const = 0;
    // The byte at time t of an element covering [start, end).
    virtual uint8_t GetValue(int32_t start, int32_t end, int32_t t) const = 0;
};

class CDmxConstant : public CDmxChannel {
public:
    CDmxConstant() = default;
    explicit CDmxConstant(uint8_t v) : value(v) {}
    // From a reader on its "DmxChannel" element; consumes the element.
    explicit CDmxConstant(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const override;
    std::unique_ptr<CDmxChannel> Clone() const override { return std::make_unique<CDmxConstant>(*this); }
    uint8_t GetValue(int32_t, int32_t, int32_t) const override { return value; }

    uint8_t value = 0;
};

class CDmxRamp : public CDmxChannel {
public:
    CDmxRamp() = default;
    explicit CDmxRamp(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const override;
    std::unique_ptr<CDmxChannel> Clone() const override { return std::make_unique<CDmxRamp>(*this); }
    // Linear from start at the element's start towards end, truncated; start for an element
    // without length.
    uint8_t GetValue(int32_t start, int32_t end, int32_t t) const override;

    uint8_t start = 0;
    uint8_t end = 0;
};

class CDmxWave : public CDmxChannel {
public:
    CDmxWave() = default;
    explicit CDmxWave(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const override;
    std::unique_ptr<CDmxChannel> Clone() const override { return std::make_unique<CDmxWave>(*this); }
    // The wave's shape, rate and minimum are kept and edited but the channel sends maximum.
    uint8_t GetValue(int32_t, int32_t, int32_t) const override { return maximum; }

    int32_t waveType = 0;  // 0 Sine, 1 Square, 2 Sawtooth
    uint8_t rate = 0;
    uint8_t minimum = 0;
    uint8_t maximum = 0;
};

// From a reader on a "DmxChannel" element; consumes the element. A missing or unknown
// xsi:type gives a constant 0, so that a channel list never has a gap.
std::unique_ptr<CDmxChannel> CreateDmxChannelFromXml(XmlReader& reader);
