// The morph target of an ILDA source's Morph mode: a transition from one frame of the source's
// own file to a frame of a second ILDA file of the project. Prepare brings both frames to one
// point count and stores the per-point differences once, so each frame of the transition is one
// multiply-add per coordinate and channel. Prepared on the UI thread; GetFrameAt only reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "core/LaserFrame.h"

struct IldaCacheEntry;
class XmlReader;
class XmlWriter;

struct MorphDelta {
    float dx = 0, dy = 0, dz = 0;  // coordinate differences
    float dr = 0, dg = 0, db = 0;  // colour channel differences, -255 to 255
};

class IldaMorph {
public:
    IldaMorph() = default;
    // From a reader on a "Morph" element: its attributes; child nodes are not read.
    explicit IldaMorph(XmlReader& reader);
    // Writes the element "Morph" with the target's file name and frame.
    void WriteXml(XmlWriter& writer) const;

    // Points the morph at a project file, at its first frame, and prepares it.
    void SetIldaFile(IldaCacheEntry& entry);
    // The frame the transition starts from: frame index of the source's own file. Held by
    // index and resolved by Prepare, so the file's frame vector may be anywhere.
    void SetStartFrame(const IldaFile* file, int32_t index);
    // Resamples the two frames to one count and computes the differences; nothing happens
    // while the target file or the start frame is unset.
    void Prepare();
    // Appends the frame at position of a transition of steps steps (0 is the start frame,
    // steps the target). Fewer than one step shows the start frame.
    void GetFrameAt(int32_t position, int32_t steps, LaserFrame& out) const;
    bool IsPrepared() const { return m_prepared; }

    int32_t endFrameNumber = 0;
    IldaFile* ildaFile = nullptr;  // the target file, a project cache entry (not owned)
    std::wstring ildaFileName;     // the target's cache key
    const IldaFile* startFile = nullptr;  // the source's own file (not owned)
    int32_t startFrameIndex = 0;
    LaserFrame preparedEnd;
    LaserFrame preparedStart;
    std::vector<MorphDelta> deltas;

private:
    bool m_prepared = false;
};

// out's points become frame's points with points inserted evenly between neighbours so that
// there are count of them; a single point is repeated, no points give none, and a count not
// above the frame's copies it. out's other fields are left as they are.
void ResampleFrame(const LaserFrame& frame, int32_t count, LaserFrame& out);
