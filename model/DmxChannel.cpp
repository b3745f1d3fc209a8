/*
 * Reads, writes and evaluates the behaviours of a DMX channel. One field table per class serves
 * both directions, so an attribute is added or renamed in one place. CreateDmxChannelFromXml picks
 * the class by xsi:type, and the chosen constructor reads the attributes and then consumes the
 * element. The type names it compares must stay equal to those the WriteXml methods write.
 */
#include "model/DmxChannel.h"

#include "platform/Saturate.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace {

// The numeric attributes are required: a missing one fails as text without digits would. Only
// the low 8 bits of a number remain (300 becomes 44).
using ConstantField = XmlField<CDmxConstant>;
constexpr ConstantField kConstantFields[] = {ConstantField::Byte(L"value", &CDmxConstant::value).Required()};

using RampField = XmlField<CDmxRamp>;
constexpr RampField kRampFields[] = {
    RampField::Byte(L"start", &CDmxRamp::start).Required(),
    RampField::Byte(L"end", &CDmxRamp::end).Required(),
};

// A wave type without a name is written as a square wave.
constexpr std::wstring_view kWaveTypeNames[] = {L"Sine", L"Square", L"Sawtooth"};
using WaveField = XmlField<CDmxWave>;
// The position of a name in kWaveTypeNames is the stored waveType, so reordering the names would
// change the meaning of the values. Unlike the three bytes, the type is not marked as required.
constexpr WaveField kWaveFields[] = {
    WaveField::Enum<&CDmxWave::waveType>(L"waveType", kWaveTypeNames).OtherwiseWrite(1),
    WaveField::Byte(L"rate", &CDmxWave::rate).Required(),
    WaveField::Byte(L"minimum", &CDmxWave::minimum).Required(),
    WaveField::Byte(L"maximum", &CDmxWave::maximum).Required(),
};

}  // namespace

CDmxConstant::CDmxConstant(XmlReader& reader)
{
    // Attributes come first: SkipElement moves the reader past the element that carries them.
    ReadXmlFields(reader, kConstantFields, *this);
    reader.SkipElement();
}

void CDmxConstant::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"DmxConstant");
    WriteXmlFields(writer, kConstantFields, *this);
}

CDmxRamp::CDmxRamp(XmlReader& reader)
{
    ReadXmlFields(reader, kRampFields, *this);
    reader.SkipElement();
}

void CDmxRamp::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"DmxRamp");
    WriteXmlFields(writer, kRampFields, *this);
}

// s, e and t are times, while the members start and end are the bytes at the two ends. From 200 to
// 100 over [1000, 2000), t = 1500 gives -0.1 * 500 + 200 = 150. The end byte is not reached inside
// the element: 0 to 255 over [0, 1000) gives 254 at 999.
uint8_t CDmxRamp::GetValue(int32_t s, int32_t e, int32_t t) const
{
    if (e <= s) return start;
    // The 64-bit differences keep widely separated times from overflowing int32; the test above
    // rules out a division by zero.
    const float slope = static_cast<float>(int(end) - int(start)) / static_cast<float>(int64_t(e) - s);
    const float v = slope * static_cast<float>(int64_t(t) - s) + static_cast<float>(start);
    return static_cast<uint8_t>(TruncSaturate<int32_t>(v));
}

CDmxWave::CDmxWave(XmlReader& reader)
{
    ReadXmlFields(reader, kWaveFields, *this);
    reader.SkipElement();
}

void CDmxWave::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"DmxWave");
    WriteXmlFields(writer, kWaveFields, *this);
}

std::unique_ptr<CDmxChannel> CreateDmxChannelFromXml(XmlReader& reader)
{
    // The type is asked for only on an element; on another node it stays empty and falls through
    // to the constant 0.
    const std::wstring type = reader.NodeType() == XmlNodeType::Element ? reader.XsiType() : std::wstring();
    if (type == L"DmxConstant") return std::make_unique<CDmxConstant>(reader);
    if (type == L"DmxRamp") return std::make_unique<CDmxRamp>(reader);
    if (type == L"DmxWave") return std::make_unique<CDmxWave>(reader);
    // The fallback consumes the element as the constructors do, so the caller continues from the
    // same place in either case.
    reader.SkipElement();
    return std::make_unique<CDmxConstant>();
}
