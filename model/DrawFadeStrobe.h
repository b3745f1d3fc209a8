// The effects that change how much of a frame shows over the element without moving it: Draw
// (reveals or removes the drawing along its path), Fade (dims the colours at the element's start
// and end) and Strobe (flashes the frame on and off). Durations in seconds or in shares of the
// element's frames; Strobe counts in ms of the project's frame period. Threads as for CEffect.
#pragma once

#include <cstdint>

#include "model/Effect.h"

enum class DrawMode : int32_t {
    DrawFromStart = 0,   // from nothing, the path's first vertices first
    DrawFromEnd = 1,     // from nothing, the path's last vertices first
    EraseFromStart = 2,  // from the whole drawing, removing the first vertices first
    EraseFromEnd = 3,    // from the whole drawing, removing the last vertices first
};

class CDraw : public CEffect {
public:
    CDraw() = default;
    // Throws "Invalid draw mode value." for a "drawMode" that is not one of the four names.
    explicit CDraw(XmlReader& reader);
    std::wstring GetName() const override { return L"Draw"; }
    // Holds at the start (draw modes: nothing; erase modes: everything) and at the end (the
    // opposite), the progression over the frames between. An element without frames shows the
    // end state.
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 7; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CDraw>(*this); }
    void WriteXml(XmlWriter& writer) const override;
    void CopyFrom(const CEffect& other) override;

    bool backAndForth = false;   // timing setting, stored only
    bool displayByCount = true;  // timing setting, stored only
    float displayValue = 1.0f;   // timing setting, stored only
    DrawMode drawMode = DrawMode::DrawFromStart;
    bool startHoldByTime = true;  // true: startHold in seconds; false: a share (0..1) of the element's frames
    bool endHoldByTime = true;
    double startHold = 0.0;  // hold before the progression begins
    double endHold = 0.0;    // hold after the progression ends
};

class CFade : public CEffect {
public:
    CFade() = default;
    explicit CFade(XmlReader& reader);
    std::wstring GetName() const override { return L"Fade"; }
    // Every colour's channels times a level in [0, 1]: rising from 0 over the fade in, falling
    // to 0 on the last frame of the fade out.
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 5; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CFade>(*this); }
    void WriteXml(XmlWriter& writer) const override;
    void CopyFrom(const CEffect& other) override;

    bool fadeInByTime = true;  // true: fadeIn in seconds; false: in percent of the element's frames
    bool fadeOutByTime = true;
    float fadeIn = 0.0f;   // 0 or less: no fade in
    float fadeOut = 0.0f;  // 0 or less: no fade out
};

class CStrobe : public CEffect {
public:
    CStrobe() = default;
    explicit CStrobe(XmlReader& reader);
    std::wstring GetName() const override { return L"Strobe"; }
    // Each cycle shows the frame for onTime, then nothing; a cycle shorter than 1 ms (or none,
    // for a count or rate of 0) shows the frame throughout.
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 8; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CStrobe>(*this); }
    void WriteXml(XmlWriter& writer) const override;
    void CopyFrom(const CEffect& other) override;

    int32_t strobeRate = 60;     // flashes per minute, when displayByCount is false
    double onTime = 0.1;         // seconds visible at the start of each cycle
    int32_t flashCount = 1;      // cycles over the element, when displayByCount is true
    bool displayByCount = true;
};
