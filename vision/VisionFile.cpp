/*
 * Converts the vision settings between their XML attributes and the fields of CVisionFile. Loading
 * starts from the defaults in the class and overwrites just the fields whose attributes are
 * present, so a document with few attributes still gives a full set of settings. Negative numbers
 * are raised to 0 on the way in, except for the desktop region, whose corner may be negative. The
 * region is stored as edges but written as left, top, width and height, so both directions convert
 * it. The registration function ties the constructor to the type name that WriteXml puts on the
 * element.
 */
#include "vision/VisionFile.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "model/DocumentFactory.h"
#include "platform/Numbers.h"
#include "platform/Xml.h"

namespace {

// An absent attribute keeps the field's default, which differs from a present 0. A text of -5
// becomes 0, and a text that is not a number throws out of the constructor.
void ReadNonNegativeInt(const XmlReader& reader, std::wstring_view name, int32_t& field)
{
    if (const auto text = reader.Attribute(name)) field = std::max(0, ParseInt(*text));
}

void ReadNonNegativeDouble(const XmlReader& reader, std::wstring_view name, double& field)
{
    if (const auto text = reader.Attribute(name)) {
        const double value = ParseDouble(*text);
        field = value < 0.0 ? 0.0 : value;
    }
}

// Pins a 64-bit sum to the int32 range instead of letting it wrap: 2000000000 + 2000000000 gives
// 2147483647.
int32_t Saturate32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

CVisionFile::CVisionFile(XmlReader& reader)
{
    // The reader may be standing on an attribute, and the lookups below are meant for the element
    // that holds it.
    reader.MoveToElement();
    if (const auto text = reader.Attribute(L"korvantelVersion")) version = *text;
    // The names are compared exactly, including case. "Edges" needs no branch, since it is the
    // default that an absent or unmatched name leaves in place; "Camera" works the same way for
    // sourceType.
    if (const auto text = reader.Attribute(L"workType")) {
        if (*text == L"Contours") workType = VisionWorkType::Contours;
        else if (*text == L"Centerline") workType = VisionWorkType::Centerline;
        else if (*text == L"Spiral") workType = VisionWorkType::Spiral;
        else if (*text == L"Raster") workType = VisionWorkType::Raster;
    }
    if (const auto text = reader.Attribute(L"sourceType")) {
        if (*text == L"Image") sourceType = VisionSourceType::Image;
        else if (*text == L"Video") sourceType = VisionSourceType::Video;
        else if (*text == L"Desktop") sourceType = VisionSourceType::Desktop;
    }
    if (const auto text = reader.Attribute(L"mediaFile")) mediaFile = *text;
    // Only the lower bound is applied here. An even kernel such as 8 is kept and written back
    // unchanged; making it usable for OpenCV is left to the clamps declared with the tracers.
    ReadNonNegativeInt(reader, L"edgeKern", edgeKern);
    ReadNonNegativeInt(reader, L"edgeLowThreshold", edgeLowThreshold);
    ReadNonNegativeInt(reader, L"edgeMinLineLength", edgeMinLineLength);
    ReadNonNegativeInt(reader, L"contourKern", contourKern);
    ReadNonNegativeInt(reader, L"contourLowThreshold", contourLowThreshold);
    ReadNonNegativeInt(reader, L"contourMinLineLength", contourMinLineLength);
    ReadNonNegativeInt(reader, L"centerlineKern", centerlineKern);
    ReadNonNegativeInt(reader, L"centerlineThresholdKern", centerlineThresholdKern);
    ReadNonNegativeInt(reader, L"centerlineMinLineLength", centerlineMinLineLength);
    ReadNonNegativeInt(reader, L"spiralSpacing", spiralSpacing);
    ReadNonNegativeInt(reader, L"spiralSize", spiralSize);
    ReadNonNegativeDouble(reader, L"thresholdFactor", thresholdFactor);
    ReadNonNegativeDouble(reader, L"centerlineC", centerlineC);
    // Exactly "true" switches it on; any other text, such as "True" or "1", switches it off.
    if (const auto text = reader.Attribute(L"centerlineInvert")) centerlineInvert = *text == L"true";

    // All four or nothing; each is converted as it is found, so a bad number fails the load
    // even when a later coordinate is missing.
    int32_t corner[4] = {};
    const wchar_t* names[4] = {L"desktopRegionLeft", L"desktopRegionTop", L"desktopRegionWidth", L"desktopRegionHeight"};
    bool complete = true;
    // Stops at the first missing name, so coordinates after it are not parsed at all.
    // desktopRegion then keeps its empty default rather than a mix of read and default edges.
    for (int i = 0; i < 4 && complete; ++i) {
        const auto text = reader.Attribute(names[i]);
        if (!text) complete = false;
        else corner[i] = ParseInt(*text);
    }
    if (complete) {
        // In 64 bits: a width near the int32 limit must not wrap the right edge around.
        desktopRegion = {corner[0], corner[1], Saturate32(int64_t{corner[0]} + corner[2]), Saturate32(int64_t{corner[1]} + corner[3])};
    }

    ReadNonNegativeInt(reader, L"onTime", onTime);
    ReadNonNegativeInt(reader, L"offTime", offTime);
}

// The attribute names and the spelling of the values must match what the constructor looks up, or
// a saved setting falls back to its default on the next load.
void CVisionFile::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Vision");
    switch (workType) {
    case VisionWorkType::Edges: writer.Attribute(L"workType", L"Edges"); break;
    case VisionWorkType::Contours: writer.Attribute(L"workType", L"Contours"); break;
    case VisionWorkType::Centerline: writer.Attribute(L"workType", L"Centerline"); break;
    case VisionWorkType::Spiral: writer.Attribute(L"workType", L"Spiral"); break;
    default: break;  // Raster and unknown codes are never written
    }
    // Camera is the fallback, so sourceType is written even for a code outside the enumeration,
    // unlike workType above.
    const wchar_t* source = L"Camera";
    if (sourceType == VisionSourceType::Video) source = L"Video";
    else if (sourceType == VisionSourceType::Image) source = L"Image";
    else if (sourceType == VisionSourceType::Desktop) source = L"Desktop";
    writer.Attribute(L"sourceType", source);
    writer.Attribute(L"mediaFile", mediaFile);
    writer.AttributeInt(L"desktopRegionLeft", desktopRegion.left);
    writer.AttributeInt(L"desktopRegionTop", desktopRegion.top);
    // Subtracting in 64 bits avoids int32 overflow: edges of -2000000000 and 2000000000 are
    // 4000000000 apart. If loading pinned the right edge, the width written is the pinned
    // distance, not the one first read.
    writer.AttributeInt(L"desktopRegionWidth", int64_t{desktopRegion.right} - desktopRegion.left);
    writer.AttributeInt(L"desktopRegionHeight", int64_t{desktopRegion.bottom} - desktopRegion.top);
    writer.AttributeInt(L"edgeKern", edgeKern);
    writer.AttributeInt(L"edgeLowThreshold", edgeLowThreshold);
    writer.AttributeDouble(L"thresholdFactor", thresholdFactor);
    writer.AttributeInt(L"edgeMinLineLength", edgeMinLineLength);
    writer.AttributeInt(L"contourKern", contourKern);
    writer.AttributeInt(L"contourLowThreshold", contourLowThreshold);
    writer.AttributeInt(L"contourMinLineLength", contourMinLineLength);
    writer.AttributeInt(L"centerlineKern", centerlineKern);
    writer.AttributeInt(L"centerlineThresholdKern", centerlineThresholdKern);
    writer.AttributeDouble(L"centerlineC", centerlineC);
    writer.AttributeBool(L"centerlineInvert", centerlineInvert);
    writer.AttributeInt(L"centerlineMinLineLength", centerlineMinLineLength);
    writer.AttributeInt(L"spiralSpacing", spiralSpacing);
    writer.AttributeInt(L"spiralSize", spiralSize);
    writer.AttributeInt(L"onTime", onTime);
    writer.AttributeInt(L"offTime", offTime);
}

void RegisterVisionDocumentKinds(CDocumentKinds& kinds)
{
    // The name must equal the one given to XsiTypeAttribute in WriteXml, otherwise saved documents
    // would not find this factory. Errors thrown while parsing numbers pass through it to whoever
    // is loading.
    kinds.RegisterXmlType(L"Vision", [](XmlReader& reader) -> std::unique_ptr<CKorvantelFile> {
        return std::make_unique<CVisionFile>(reader);
    });
}
