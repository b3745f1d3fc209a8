/*
 * Fills the given table with factories that build a document from its path or from an XML reader.
 */
#include "playback/PlaybackDocumentKinds.h"

#include "model/DocumentFactory.h"
#include "playback/InteractiveFile.h"
#include "playback/Playlist.h"

void RegisterPlaybackDocumentKinds(CDocumentKinds& kinds)
{
    kinds.RegisterExtension(L".kvli", [](const std::wstring& path) { return std::make_unique<CInteractiveFile>(path); });
    // Both spellings produce the same class.
    for (const wchar_t* type : {L"Playlist", L"PlayList"})
        kinds.RegisterXmlType(type, [](XmlReader& reader) { return std::make_unique<CPlaylist>(reader); });
}
