// The playlist (".kvll"): show files played one after the other. The document holds nothing but
// the shows' full paths; the shows are opened from them when listed or played. UI thread only;
// panes that show the playlist register in views and are told after paths are appended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/KorvantelFile.h"

class XmlReader;

class CPlaylist : public CKorvantelFile {
public:
    CPlaylist() = default;
    // The reader stands on the root element "KorvantelFile" (or one of its attributes). Every
    // text of the document becomes a show path, in order; broken XML ends the list, dropping a
    // path that it cut off. Throws nothing of its own.
    explicit CPlaylist(XmlReader& reader);

    void WriteXml(XmlWriter& writer) const override;

    // The path at currentIndex, or empty when the index lies outside the list.
    std::wstring GetShowPath() const;

    std::vector<std::wstring> showPaths;  // full paths, in play order; duplicates allowed
    int32_t currentIndex = 0;             // not kept inside the list by the document
};
