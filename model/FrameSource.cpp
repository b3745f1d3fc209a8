/*
 * Evaluates single frames of a source for callers without an element time, writes sources as XML
 * elements and makes them again from the type such an element names.
 */
#include "model/FrameSource.h"

#include "model/CurrentProject.h"
#include "model/IldaSource.h"
#include "model/TextSource.h"
#include "platform/Xml.h"

LaserFrame CFrameSource::GetFrameAt(int32_t t, int32_t length) const
{
    LaserFrame out;
    // The element is taken to start at 0, so length is also its end.
    GetFrameInto(ElementTimeAt(0, length, t), out);
    return out;
}

void CFrameSource::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"FrameSource");
    WriteAttributes(writer);
    writer.EndElement();
}

std::unique_ptr<CFrameSource> CreateFrameSourceFromXml(XmlReader& reader)
{
    // A reader on another kind of node throws, unlike an unknown type, which gives null.
    if (reader.NodeType() != XmlNodeType::Element) throw std::runtime_error("Invalid file.");
    const std::optional<std::wstring> type = reader.Attribute(L"type", kXsiNamespace);
    if (!type) return nullptr;
    if (*type == L"IldaSource") return std::make_unique<CIldaSource>(reader);
    if (*type == L"TextSource") return std::make_unique<CTextSource>(reader);
    return nullptr;
}
