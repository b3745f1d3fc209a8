/*
 * Reads projector settings from XML, writes them back, copies them and computes the values derived
 * from them. The reading constructor pulls nodes from one shared reader and hands nested
 * controller and blind spot elements to their own constructors, which read on from the same
 * position. Colour scales and rotation factors are never stored: they are rebuilt from the limits
 * and the angle while reading, on copy assignment and in MakeSnapshot. The element names used for
 * writing must stay the ones the constructors compare against, or a setting falls back to its
 * default on the next load.
 */
#include "core/ProjectorConfiguration.h"

#include <cmath>
#include <numbers>

#include "core/XmlRecord.h"
#include "platform/Numbers.h"
#include "platform/Xml.h"

namespace {

// Rounds half away from zero into the int16 range; NaN takes the given side's limit.
int16_t RoundToInt16(double value, bool lowSide)
{
    // NaN compares false with both limits, so without this test it would reach the cast below,
    // where converting it is undefined.
    if (std::isnan(value)) return lowSide ? INT16_MIN : INT16_MAX;
    const double r = std::round(value);
    // Clamping comes before the cast because a double outside the int16 range has no defined
    // conversion.
    if (r < INT16_MIN) return INT16_MIN;
    if (r > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(r);
}

// The comparison is exact and case-sensitive; any other text, including an empty one, selects
// channel 2.
int32_t MapColorFromText(std::wstring_view text)
{
    if (text == L"Red") return 0;
    if (text == L"Green") return 1;
    return 2;
}

// Numbers other than 0 and 1 are all written as Blue, so the file holds only the three names that
// MapColorFromText tells apart.
std::wstring_view MapColorText(int32_t value)
{
    if (value == 0) return L"Red";
    if (value == 1) return L"Green";
    return L"Blue";
}

// Any non-zero value counts as TTL, matching FinishChannel in the correction code, which tests
// only for non-zero.
std::wstring_view ModulationText(int32_t value) { return value == 0 ? L"Analog" : L"TTL"; }

// The slope of the line from minimum to maximum; MapColor multiplies the input level by it and
// adds the minimum. With limits 50 and 200 it is 150 / 255, so input 0 gives 50 and input 255
// about 200. A minimum above the maximum gives a negative slope, and brighter input then comes out
// darker.
double ColorScale(uint8_t minimum, uint8_t maximum) { return (double(maximum) - double(minimum)) / 255.0; }

void WriteDouble(XmlWriter& writer, std::wstring_view name, double value) { writer.ElementString(name, FormatFixed(value)); }
void WriteInt(XmlWriter& writer, std::wstring_view name, long long value) { writer.ElementString(name, FormatInt(value)); }
void WriteBool(XmlWriter& writer, std::wstring_view name, bool value) { writer.ElementString(name, xmlrecord::BoolText(value)); }

// Shared by the projector and its blind spots. Both constructors look only for X and Y and pass
// over the Center element around them.
void WriteCenter(XmlWriter& writer, float x, float y)
{
    writer.StartElement(L"Center");
    WriteDouble(writer, L"X", x);
    WriteDouble(writer, L"Y", y);
    writer.EndElement();
}

}  // namespace

CBlindSpot::CBlindSpot(XmlReader& reader)
{
    // The attributes belong to the start tag, so they are taken before the loop moves the reader
    // on. A missing one leaves the scale at 0, which collapses the rectangle to zero extent along
    // that axis.
    if (auto v = reader.Attribute(L"xScale")) xScale = ParseDouble(*v);
    if (auto v = reader.Attribute(L"yScale")) yScale = ParseDouble(*v);
    // A self-closed element has no end tag to stop the loop below, but its attributes still count,
    // hence the test after them.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(L"BlindSpot")) break;
        if (!xmlrecord::IsValueEnd(reader)) continue;
        const std::wstring name = reader.LocalName();
        if (name == L"X")
            CenterX = ParseFloat(reader.CurrentText());
        else if (name == L"Y")
            CenterY = ParseFloat(reader.CurrentText());
    }
}

void CBlindSpot::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"BlindSpot");
    writer.AttributeDouble(L"xScale", xScale);
    writer.AttributeDouble(L"yScale", yScale);
    WriteCenter(writer, CenterX, CenterY);
    writer.EndElement();
}

// Half the extent is taken off or added to the centre. With centre 0 and scale 1.0 the half extent
// is 32767.5: Left rounds to -32768, and Right rounds to 32768 and is held at 32767. The flag
// sends a NaN to the outer limit of its own side, so a NaN scale darkens the full range of that
// axis rather than nothing.
int16_t CBlindSpot::Left() const { return RoundToInt16(double(CenterX) - xScale * 65535.0 / 2.0, true); }
int16_t CBlindSpot::Right() const { return RoundToInt16(double(CenterX) + xScale * 65535.0 / 2.0, false); }
int16_t CBlindSpot::Top() const { return RoundToInt16(double(CenterY) + yScale * 65535.0 / 2.0, false); }
int16_t CBlindSpot::Bottom() const { return RoundToInt16(double(CenterY) - yScale * 65535.0 / 2.0, true); }

// Settings absent from the element keep their member defaults and unknown names are ignored. A
// repeated setting takes the last value, while each BlindSpot element adds another entry.
CProjectorConfiguration::CProjectorConfiguration(XmlReader& reader)
{
    // A self-closed element holds nothing; reading on would swallow the elements after it.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        // Nested records are caught at their start tag, before the value handling below. The
        // BlindSpot constructor consumes its own X and Y; if they reached the chain below, they
        // would overwrite the projector's centre.
        if (reader.NodeType() == XmlNodeType::Element) {
            const std::wstring name = reader.LocalName();
            if (name == L"ProjectorController") {
                Controller = std::make_unique<CProjectorController>(reader);
                continue;
            }
            if (name == L"BlindSpot") {
                BlindSpots.emplace_back(reader);
                continue;
            }
        }
        if (!xmlrecord::IsValueEnd(reader)) continue;
        const std::wstring name = reader.LocalName();
        const std::wstring& text = reader.CurrentText();
        if (reader.NodeType() == XmlNodeType::EndElement && name == L"ProjectorConfiguration") break;

        // The limits may come in any order, because each one recomputes its scale with the other's
        // current value. With RedMaximum 200 read first, the scale is 200 / 255 against the
        // default minimum 0; RedMinimum 50 then makes it 150 / 255.
        if (name == L"RedMapColor") RedMapColor = MapColorFromText(text);
        else if (name == L"GreenMapColor") GreenMapColor = MapColorFromText(text);
        else if (name == L"BlueMapColor") BlueMapColor = MapColorFromText(text);
        else if (name == L"InvertX") InvertX = xmlrecord::IsTrue(text);
        else if (name == L"InvertY") InvertY = xmlrecord::IsTrue(text);
        else if (name == L"InvertRedBlanking") InvertRedBlanking = xmlrecord::IsTrue(text);
        else if (name == L"InvertGreenBlanking") InvertGreenBlanking = xmlrecord::IsTrue(text);
        else if (name == L"InvertBlueBlanking") InvertBlueBlanking = xmlrecord::IsTrue(text);
        else if (name == L"BlankingOptimizationEnabled") BlankingOptimizationEnabled = xmlrecord::IsTrue(text);
        else if (name == L"BlindSpotsEnabled") BlindSpotsEnabled = xmlrecord::IsTrue(text);
        else if (name == L"SwapXY") SwapXY = xmlrecord::IsTrue(text);
        else if (name == L"X") CenterX = ParseFloat(text);
        else if (name == L"Y") CenterY = ParseFloat(text);
        else if (name == L"LightBeforeBlank") LightBeforeBlank = ParseInt(text);
        else if (name == L"BlankAfterBlank") BlankAfterBlank = ParseInt(text);
        else if (name == L"BlankedPointSpacing") BlankedPointSpacing = ParseInt(text);
        else if (name == L"MaxPPS") MaxPPS = ParseInt(text);
        else if (name == L"MinPPS") MinPPS = ParseInt(text);
        else if (name == L"XScale") XScale = ParseDouble(text);
        else if (name == L"YScale") YScale = ParseDouble(text);
        else if (name == L"HSkew") HSkew = ParseDouble(text);
        else if (name == L"VSkew") VSkew = ParseDouble(text);
        else if (name == L"Pitch") Pitch = ParseDouble(text);
        else if (name == L"Yaw") Yaw = ParseDouble(text);
        else if (name == L"RedModulation") RedModulation = text == L"Analog" ? 0 : 1;
        else if (name == L"GreenModulation") GreenModulation = text == L"Analog" ? 0 : 1;
        else if (name == L"BlueModulation") BlueModulation = text == L"Analog" ? 0 : 1;
        else if (name == L"Name") Name = text;
        else if (name == L"RedMinimum") RedMinimum = static_cast<uint8_t>(ParseInt(text)), RedScale = ColorScale(RedMinimum, RedMaximum);
        else if (name == L"GreenMinimum") GreenMinimum = static_cast<uint8_t>(ParseInt(text)), GreenScale = ColorScale(GreenMinimum, GreenMaximum);
        else if (name == L"BlueMinimum") BlueMinimum = static_cast<uint8_t>(ParseInt(text)), BlueScale = ColorScale(BlueMinimum, BlueMaximum);
        else if (name == L"RedMaximum") RedMaximum = static_cast<uint8_t>(ParseInt(text)), RedScale = ColorScale(RedMinimum, RedMaximum);
        else if (name == L"GreenMaximum") GreenMaximum = static_cast<uint8_t>(ParseInt(text)), GreenScale = ColorScale(GreenMinimum, GreenMaximum);
        else if (name == L"BlueMaximum") BlueMaximum = static_cast<uint8_t>(ParseInt(text)), BlueScale = ColorScale(BlueMinimum, BlueMaximum);
        else if (name == L"RotationAngle") SetRotation(ParseInt(text));
    }
}

// Members start from their defaults and are then filled by the assignment, so a member added to
// the class must also be added there, or copies silently keep its default.
CProjectorConfiguration::CProjectorConfiguration(const CProjectorConfiguration& other) : CDeviceConfiguration() { *this = other; }

CProjectorConfiguration& CProjectorConfiguration::operator=(const CProjectorConfiguration& other)
{
    if (this == &other) return *this;
    RedMinimum = other.RedMinimum;
    GreenMinimum = other.GreenMinimum;
    BlueMinimum = other.BlueMinimum;
    RedMaximum = other.RedMaximum;
    GreenMaximum = other.GreenMaximum;
    BlueMaximum = other.BlueMaximum;
    // The pointer is unique, so the copy gets a controller object of its own, and replacing or
    // editing it leaves the one in a published snapshot alone.
    Controller = other.Controller ? std::make_unique<CProjectorController>(*other.Controller) : nullptr;
    RedMapColor = other.RedMapColor;
    BlueMapColor = other.BlueMapColor;
    GreenMapColor = other.GreenMapColor;
    InvertX = other.InvertX;
    InvertY = other.InvertY;
    InvertRedBlanking = other.InvertRedBlanking;
    InvertGreenBlanking = other.InvertGreenBlanking;
    InvertBlueBlanking = other.InvertBlueBlanking;
    CenterX = other.CenterX;
    CenterY = other.CenterY;
    LightBeforeBlank = other.LightBeforeBlank;
    BlankAfterBlank = other.BlankAfterBlank;
    BlankedPointSpacing = other.BlankedPointSpacing;
    BlankingOptimizationEnabled = other.BlankingOptimizationEnabled;
    BlindSpotsEnabled = other.BlindSpotsEnabled;
    XScale = other.XScale;
    YScale = other.YScale;
    MaxPPS = other.MaxPPS;
    MinPPS = other.MinPPS;
    HSkew = other.HSkew;
    VSkew = other.VSkew;
    Pitch = other.Pitch;
    Yaw = other.Yaw;
    RedModulation = other.RedModulation;
    GreenModulation = other.GreenModulation;
    BlueModulation = other.BlueModulation;
    SwapXY = other.SwapXY;
    Name = other.Name;
    BlindSpots = other.BlindSpots;
    // The scales follow the limits just copied, so the copy corrects colours like the original.
    UpdateColorScales();
    // Stores the angle too, which is why RotationAngle is missing from the assignments above.
    SetRotation(other.RotationAngle);
    return *this;
}

// Taking the settings by value leaves a copied-from object untouched. The recomputation matters
// for settings moved in, since the defaulted move carries derived values over as they are, and the
// limits are public fields that can change without their scales. The final move hands over the
// controller and blind spots without copying them again.
std::shared_ptr<const CProjectorConfiguration> CProjectorConfiguration::MakeSnapshot(CProjectorConfiguration settings)
{
    settings.UpdateColorScales();
    settings.SetRotation(settings.RotationAngle);
    return std::make_shared<const CProjectorConfiguration>(std::move(settings));
}

// The fit shrinks a turned square so that its corners stay inside the field. At 450 (45 degrees)
// it is cos 45 / cos 0, about 0.707; at 0 and 900 it is 1. The size of the angle decides, so both
// directions shrink alike.
void CProjectorConfiguration::SetRotation(int32_t angle)
{
    RotationAngle = angle;
    // Dividing by 10.0 keeps the tenths: 455 is 45.5 degrees, where an integer division would give
    // 45.
    const double radians = angle / 10.0 * std::numbers::pi / 180.0;
    const double quarter = std::numbers::pi / 4.0;
    RotationSine = std::sin(radians);
    RotationCosine = std::cos(radians);
    // Where the two formulas agree mathematically they may still differ in the last bits, and
    // Rotate truncates its results, so merging the branches could shift a point by one unit.
    if (angle >= -900 && angle <= 900) {
        RotationFit = std::cos(quarter) / std::cos(quarter - std::fabs(radians));
    } else {
        // The formula above grows without bound towards 135 degrees and turns negative past it
        // (a mirrored field); this one keeps the rotated square inside the field at any angle
        // and equals it mathematically up to 90 degrees.
        RotationFit = 1.0 / (std::fabs(RotationCosine) + std::fabs(RotationSine));
    }
}

// Assigning a limit does not do this by itself; after changing limits directly, call it before
// mapping colours with this object, or publish through MakeSnapshot.
void CProjectorConfiguration::UpdateColorScales()
{
    RedScale = ColorScale(RedMinimum, RedMaximum);
    GreenScale = ColorScale(GreenMinimum, GreenMaximum);
    BlueScale = ColorScale(BlueMinimum, BlueMaximum);
}

void CProjectorConfiguration::WriteXml(XmlWriter& writer, std::wstring_view, bool) const
{
    writer.StartElement(L"ProjectorConfiguration");
    // Without a controller no element is written, and reading the file back leaves the pointer
    // null, meaning not assigned.
    if (Controller) Controller->WriteXml(writer);
    writer.ElementString(L"RedMapColor", MapColorText(RedMapColor));
    writer.ElementString(L"GreenMapColor", MapColorText(GreenMapColor));
    writer.ElementString(L"BlueMapColor", MapColorText(BlueMapColor));
    WriteBool(writer, L"InvertX", InvertX);
    WriteBool(writer, L"InvertY", InvertY);
    WriteBool(writer, L"InvertRedBlanking", InvertRedBlanking);
    WriteBool(writer, L"InvertGreenBlanking", InvertGreenBlanking);
    WriteBool(writer, L"InvertBlueBlanking", InvertBlueBlanking);
    WriteCenter(writer, CenterX, CenterY);
    WriteInt(writer, L"LightBeforeBlank", LightBeforeBlank);
    WriteInt(writer, L"BlankAfterBlank", BlankAfterBlank);
    WriteInt(writer, L"BlankedPointSpacing", BlankedPointSpacing);
    WriteBool(writer, L"BlankingOptimizationEnabled", BlankingOptimizationEnabled);
    WriteBool(writer, L"BlindSpotsEnabled", BlindSpotsEnabled);
    WriteDouble(writer, L"XScale", XScale);
    WriteDouble(writer, L"YScale", YScale);
    WriteInt(writer, L"MaxPPS", MaxPPS);
    WriteInt(writer, L"MinPPS", MinPPS);
    WriteDouble(writer, L"HSkew", HSkew);
    WriteDouble(writer, L"VSkew", VSkew);
    WriteDouble(writer, L"Pitch", Pitch);
    WriteDouble(writer, L"Yaw", Yaw);
    writer.ElementString(L"RedModulation", ModulationText(RedModulation));
    writer.ElementString(L"GreenModulation", ModulationText(GreenModulation));
    writer.ElementString(L"BlueModulation", ModulationText(BlueModulation));
    WriteBool(writer, L"SwapXY", SwapXY);
    writer.ElementString(L"Name", Name);
    // This container's name differs from BlindSpot, so the constructor passes over it and picks up
    // the elements inside.
    writer.StartElement(L"Blindspots");
    for (const CBlindSpot& spot : BlindSpots) spot.WriteXml(writer);
    writer.EndElement();
    WriteInt(writer, L"RedMaximum", RedMaximum);
    WriteInt(writer, L"GreenMaximum", GreenMaximum);
    WriteInt(writer, L"BlueMaximum", BlueMaximum);
    WriteInt(writer, L"RedMinimum", RedMinimum);
    WriteInt(writer, L"GreenMinimum", GreenMinimum);
    WriteInt(writer, L"BlueMinimum", BlueMinimum);
    // Only the angle is stored; the constructor passes it to SetRotation, which restores the sine,
    // cosine and fit.
    WriteInt(writer, L"RotationAngle", RotationAngle);
    writer.EndElement();
}
