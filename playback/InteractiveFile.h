// The interactive desk (".kvli"): named pages of clip buttons, each clip a looping list of
// laser frames. Stored in a byte layout of its own, little-endian and without header:
// uint8 pageCount, uint8 clipCount (of every page), then per page uint8 nameBytes and the name
// in UTF-16LE, and per clip a uint16 frameCount and per frame a uint16 pointCount; then all
// points as 12-byte records (int16 x, y, z, 2 reserved bytes, uint32 colour) in page, clip,
// frame order. UI thread only; the desk frame reads and changes pages directly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "model/KorvantelFile.h"

using DeskClip = std::vector<LaserFrame>;

// Every page of a desk made by this system has this many clips.
constexpr size_t kDeskClipsPerPage = 40;

struct DeskPage {
    std::wstring name;
    std::vector<DeskClip> clips = std::vector<DeskClip>(kDeskClipsPerPage);
};

class CInteractiveFile : public CKorvantelFile {
public:
    // The new desk: one page "Desk1" with 40 empty clips.
    CInteractiveFile();
    // Reads a desk file. Throws "Unable to open file." when it cannot be read and "Invalid desk
    // file." when a count claims more than the bytes left in the file; counts that lie past the
    // end of the file are 0. Pages get at least 40 clips.
    explicit CInteractiveFile(const std::wstring& path);

    // A desk is not XML: writes nothing.
    void WriteXml(XmlWriter&) const override {}

    std::vector<DeskPage> pages;
};

// The pages of a desk file's bytes, as CInteractiveFile reads them.
std::vector<DeskPage> ParseDeskFile(std::span<const uint8_t> bytes);

// The bytes of a desk file: every page with as many clips as the largest page (missing ones
// empty). Refuses, with a message and without cutting anything, more than 255 pages or clips,
// a page name of more than 127 UTF-16 units, more than 65535 frames in a clip or points in a
// frame (std::length_error).
std::vector<uint8_t> DeskFileBytes(const std::vector<DeskPage>& pages);

// Writes the desk to path through an atomic replace; sets filePath and folder on success.
void SaveInteractiveFile(CInteractiveFile& desk, const std::wstring& path);
