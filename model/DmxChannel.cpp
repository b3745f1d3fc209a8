#include "model/DmxChannel.h"

#include <stdexcept>

#include "platform/Numbers.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"

namespace {

// A numeric attribute is required: a missing one fails as text without digits would.
uint8_t ByteAttribute(const XmlReader& reader, std::wstring_view name)
{
    const std::optional<std::wstring> text = reader.Attribute(name);
    if (!text) throw std::invalid_argument("invalid stoi argument");
    // Only the low 8 bits of the number remain (300 becomes 44).
    return static_cast<uint8_t>(ParseInt(*text));
}

}  // namespace

CDmxConstant::CDmxConstant(XmlReader& reader)
{
    value = ByteAttribute(reader, L"value");
    reader.SkipElement();
}

void CDmxConstant::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"DmxConstant");
    writer.AttributeInt(L"value", value);
}

CDmxRamp::CDmxRamp(XmlReader& reader)
{
    start = ByteAttribute(reader, L"start");
    end = ByteAttribute(reader, L"end");
    reader.SkipElement();
}

void CDmxRamp::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"DmxRamp");
    writer.AttributeInt(L"start", start);
    writer.AttributeInt(L"end", end);
}

uint8_t CDmxRamp::GetValue(int32_t s, int32_t e, int32_t t) const
{
    if (e <= s) return start;
    const float slope = static_cast<float>(int(end) - int(start)) / static_cast<float>(int64_t(e) - s);
    const float v = slope * static_cast<float>(int64_t(t) - s) + static_cast<float>(start);
    return static_cast<uint8_t>(TruncSaturate<int32_t>(v));
}

CDmxWave::CDmxWave(XmlReader& reader)
{
    if (auto type = reader.Attribute(L"waveType")) {
        if (*type == L"Sine") waveType = 0;
        else if (*type == L"Square") waveType = 1;
        else if (*type == L"Sawtooth") waveType = 2;
    }
    minimum = ByteAttribute(reader, L"minimum");
    maximum = ByteAttribute(reader, L"maximum");
    rate = ByteAttribute(reader, L"rate");
    reader.SkipElement();
}

void CDmxWave::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"DmxWave");
    writer.Attribute(L"waveType", waveType == 2 ? L"Sawtooth" : waveType != 0 ? L"Square" : L"Sine");
    writer.AttributeInt(L"rate", rate);
    writer.AttributeInt(L"minimum", minimum);
    writer.AttributeInt(L"maximum", maximum);
}

std::unique_ptr<CDmxChannel> CreateDmxChannelFromXml(XmlReader& reader)
{
    const std::wstring type = reader.NodeType() == XmlNodeType::Element ? reader.XsiType() : std::wstring();
    if (type == L"DmxConstant") return std::make_unique<CDmxConstant>(reader);
    if (type == L"DmxRamp") return std::make_unique<CDmxRamp>(reader);
    if (type == L"DmxWave") return std::make_unique<CDmxWave>(reader);
    reader.SkipElement();
    return std::make_unique<CDmxConstant>();
}
