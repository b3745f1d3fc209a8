#include "playback/Playlist.h"

#include <optional>

#include "platform/Xml.h"

CPlaylist::CPlaylist(XmlReader& reader)
{
    reader.MoveToElement();
    if (auto v = reader.Attribute(L"korvantelVersion")) version = *v;
    // A text counts once the node after it was read: a file cut off inside an entry keeps the
    // entries before it and not the broken one.
    std::optional<std::wstring> pending;
    while (reader.Read() == XmlReader::Status::Node) {
        if (pending) showPaths.push_back(std::move(*pending));
        pending.reset();
        if (reader.NodeType() == XmlNodeType::Text) pending = reader.Value();
    }
}

void CPlaylist::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Playlist");
    writer.StartElement(L"Shows");
    for (const std::wstring& path : showPaths) writer.ElementString(L"string", path);
    writer.EndElement();
}

std::wstring CPlaylist::GetShowPath() const
{
    if (currentIndex < 0 || static_cast<size_t>(currentIndex) >= showPaths.size()) return {};
    return showPaths[static_cast<size_t>(currentIndex)];
}
