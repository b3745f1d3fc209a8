/*
 * Stores controller records as XML and compares them. The base class handles the attributes shared
 * by the three kinds, and each kind adds its element name and, for TTL and DMX, one child element
 * with the start position. Reading begins with the attributes because they are only reachable
 * while the reader still stands on the start tag.
 */
#include "core/DeviceController.h"

#include <algorithm>

#include "core/XmlRecord.h"
#include "platform/Numbers.h"

CDeviceController::CDeviceController(std::wstring familyName, std::wstring deviceData, int32_t instance)
    : name(std::move(familyName)), data(std::move(deviceData)), instanceNumber(instance)
{
}

void CDeviceController::WriteXml(XmlWriter&) const {}

bool CDeviceController::Equals(const CDeviceController& other) const
{
    if (name != other.name || data != other.data) return false;
    // The instance number decides only when there is no data to tell devices apart: with data "A"
    // on both sides, instances 0 and 1 are equal; with empty data they differ.
    return !data.empty() || instanceNumber == other.instanceNumber;
}

void CDeviceController::ReadAttributes(const XmlReader& reader)
{
    // An absent attribute leaves its field as it was, which is the default during construction.
    if (auto v = reader.Attribute(L"name")) name = *v;
    if (auto v = reader.Attribute(L"instanceNumber")) instanceNumber = ParseInt(*v);
    if (auto v = reader.Attribute(L"data")) data = *v;
}

void CDeviceController::WriteAttributes(XmlWriter& writer, bool dataWhenEmpty) const
{
    writer.Attribute(L"name", name);
    writer.AttributeInt(L"instanceNumber", instanceNumber);
    if (dataWhenEmpty || !data.empty()) writer.Attribute(L"data", data);
}

CProjectorController::CProjectorController(XmlReader& reader) { ReadAttributes(reader); }

void CProjectorController::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"ProjectorController");
    WriteAttributes(writer, false);
    writer.EndElement();
}

CTtlDeviceController::CTtlDeviceController(XmlReader& reader)
{
    ReadAttributes(reader);
    // An empty element has no end tag: reading on would swallow the elements after it.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(L"TtlDeviceController")) break;
        if (xmlrecord::IsValueEnd(reader) && reader.LocalName() == L"StartBit") StartBit = ParseInt(reader.CurrentText());
    }
}

void CTtlDeviceController::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"TtlDeviceController");
    // Passing true keeps the data attribute in the element even when it is empty.
    WriteAttributes(writer, true);
    writer.ElementString(L"StartBit", FormatInt(StartBit));
    writer.EndElement();
}

CDmxDeviceController::CDmxDeviceController(XmlReader& reader)
{
    ReadAttributes(reader);
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(L"DmxDeviceController")) break;
        // Out-of-range channels are pulled to the nearest end: "0" becomes 1 and "600" becomes
        // 512.
        if (xmlrecord::IsValueEnd(reader) && reader.LocalName() == L"StartChannel")
            StartChannel = std::clamp(ParseInt(reader.CurrentText()), 1, 512);
    }
}

void CDmxDeviceController::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"DmxDeviceController");
    WriteAttributes(writer, false);
    writer.ElementString(L"StartChannel", FormatInt(StartChannel));
    writer.EndElement();
}
