// A playlist from XML, as the document factory hands it over, then written again.
#include <cstdint>
#include <exception>

#include "platform/Xml.h"
#include "playback/Playlist.h"

// Reads the first element as a playlist whatever its name is, asks for the show path at several
// positions and writes the playlist out, with exceptions taken as a normal end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto reader = XmlReader::FromMemory(std::span(data, size));
        while (reader->ReadOrThrow() && reader->NodeType() != XmlNodeType::Element) {
        }
        // The loop above also stops at the end of the document, so this tells the two apart.
        if (reader->NodeType() != XmlNodeType::Element) return 0;
        reader->MoveToAttribute(L"type", kXsiNamespace);
        CPlaylist playlist(*reader);
        // -1 and INT32_MAX lie outside any playlist, while 0 and 1 depend on its length.
        for (int32_t index : {-1, 0, 1, INT32_MAX}) {
            playlist.currentIndex = index;
            playlist.GetShowPath();
        }
        XmlWriter writer;
        writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
        playlist.WriteXml(writer);
        writer.Finish();
    } catch (const std::exception&) {
    }
    return 0;
}
