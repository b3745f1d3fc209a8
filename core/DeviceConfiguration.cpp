/*
 * Reads and writes the TTL and DMX device records as XML. Both record classes hand over to the
 * same pair of templates and differ only in the controller type and its element name, so a change
 * to the layout here reaches both kinds.
 */
#include "core/DeviceConfiguration.h"

#include "core/XmlRecord.h"
#include "platform/Xml.h"

namespace {

template <typename Record, typename Controller>
void ReadDevice(Record& record, XmlReader& reader, std::wstring_view elementName, std::wstring_view controllerName)
{
    if (auto v = reader.Attribute(L"id")) record.id = *v;
    if (auto v = reader.Attribute(L"instanceName")) record.instanceName = *v;
    // An empty element has no end tag to stop at, so the loop below would run on into the
    // following elements.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(elementName)) break;
        // The controller's constructor consumes its own element, so the loop resumes behind it. If
        // the element occurs twice, the later controller replaces the earlier one.
        if (reader.IsStart(controllerName)) record.controller = std::make_shared<Controller>(reader);
    }
}

template <typename Record>
void WriteDevice(const Record& record, XmlWriter& writer, std::wstring_view elementName, bool withController)
{
    writer.StartElement(elementName);
    writer.Attribute(L"id", record.id);
    writer.Attribute(L"instanceName", record.instanceName);
    if (withController && record.controller) record.controller->WriteXml(writer);
    writer.EndElement();
}

}  // namespace

CTtlDeviceConfiguration::CTtlDeviceConfiguration(XmlReader& reader, std::wstring_view elementName)
{
    ReadDevice<CTtlDeviceConfiguration, CTtlDeviceController>(*this, reader, elementName, L"TtlDeviceController");
}

void CTtlDeviceConfiguration::WriteXml(XmlWriter& writer, std::wstring_view elementName, bool withController) const
{
    WriteDevice(*this, writer, elementName, withController);
}

CDmxDeviceConfiguration::CDmxDeviceConfiguration(XmlReader& reader, std::wstring_view elementName)
{
    ReadDevice<CDmxDeviceConfiguration, CDmxDeviceController>(*this, reader, elementName, L"DmxDeviceController");
}

void CDmxDeviceConfiguration::WriteXml(XmlWriter& writer, std::wstring_view elementName, bool withController) const
{
    WriteDevice(*this, writer, elementName, withController);
}
