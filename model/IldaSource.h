// The ILDA frame source: plays a range of frames of an ILDA file of the project's cache in one
// of four modes (by element time, one per project frame, morphing to a frame of another file,
// or morphing each frame of the range into the next). Times are in ms; the modes that count
// project frames count the element's frames on the project's frame grid. Threads as for
// CFrameSource.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "model/FrameSource.h"
#include "model/IldaMorph.h"

struct IldaCacheEntry;
struct IldaFile;

enum class AnimationMode : int32_t {
    TimeBased = 0,   // the range passes repeatValue times across the element
    FrameBased = 1,  // one frame of the range per project frame, looping
    Morph = 2,       // the morph from the range's first frame to the morph target, per cycle
    MultiMorph = 3,  // each frame of the range morphs into the next
};

// The repeat values a source of mode takes: 0 only Frame Based (the element keeps its length),
// at least one pass in the other modes.
inline constexpr int32_t kMaxRepeatValue = 60000;
std::pair<int32_t, int32_t> RepeatRange(AnimationMode mode);

class CIldaSource : public CFrameSource {
public:
    CIldaSource() = default;
    // From a reader on its "FrameSource" element; reads up to that element's end. The repeat
    // value is kept within its mode's range.
    explicit CIldaSource(XmlReader& reader);
    CIldaSource(const CIldaSource& other);
    CIldaSource& operator=(const CIldaSource&) = delete;

    // Acquires the file (and the morph's) from the project; throws the system's texts when a
    // file is missing or has no frames. Clamps the range into the file.
    void Load(IIldaFileProvider& files) override;
    std::unique_ptr<CFrameSource> Clone() const override;
    void GetFrameInto(const ElementTime& at, LaserFrame& out) const override;
    void AppendFrameKey(const ElementTime& at, FrameKey& key) const override;
    int32_t GetFrameCount() const override;
    int32_t GetImageIndex() const override { return 0; }
    std::wstring GetName() const override { return L"ILDA Source"; }
    void WriteAttributes(XmlWriter& writer) const override;
    // Copies the file, range, mode and repeat value; the morph stays.
    void CopyFrom(const CFrameSource& other) override;

    // Points the source at a cache entry and plays all of its frames.
    void SetIldaFile(IldaCacheEntry& entry);

    IldaFile* ildaFile = nullptr;  // a project cache entry's file (not owned)
    std::wstring ildaFileName;
    AnimationMode animationMode = AnimationMode::FrameBased;
    std::unique_ptr<IldaMorph> morph;
    int32_t firstIldaFrame = 0;
    int32_t lastIldaFrame = 0;  // below firstIldaFrame the range plays backwards
    int32_t repeatValue = 0;

private:
    // What the frame at a time is made of: nothing, frame a of the range, step a of b of the
    // morph, or range frame a blended into the next by b / (c - 1).
    struct Selection {
        enum Kind : int64_t { Empty = 0, Range = 1, Morph = 2, Blend = 3 };
        Kind kind = Empty;
        int64_t a = 0, b = 0, c = 0;
    };
    Selection Select(const ElementTime& at) const;
    Selection TimeBasedSelection(const ElementTime& at) const;
    // Range frame k blended into the next by phase / (seg - 1).
    void BlendFrames(int64_t k, int64_t phase, int64_t seg, LaserFrame& out) const;
    // Frame k of the range in the playing direction, or an empty frame when outside the file.
    void RangeFrame(int64_t k, LaserFrame& out) const;
    const LaserFrame* FrameAt(int64_t index) const;
};
