// Color Change: recolours the lit points of a frame, fading step by step between colour patterns
// (key frames) spread over the element: the element's own colours, a spectrum along the drawing
// or one custom colour, alternating between a start and an end setting. Colours 0x00BBGGRR.
// The key frames are built on the UI thread when the effect is attached or its parameters change
// (inside the element's render lock); Apply only reads them, on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "model/Effect.h"

enum class ColorSourceType : int32_t {
    Source = 0,    // the element's own frame at the key frame's time
    Spectrum = 1,  // the spectrum, spectrum-count times along the drawing
    Custom = 2,    // one colour
};

// What the key frames read of the element holding the effect: its span in ms and its frame at a
// project time through none of its effects. The default reads the element itself; tests hand in
// a reader of their own, and an incomplete reader brings the default back.
struct ColorChangeElementReader {
    int32_t (*startTime)(const CEffectsElementBase& element) = nullptr;
    int32_t (*endTime)(const CEffectsElementBase& element) = nullptr;
    LaserFrame (*frameAt)(const CEffectsElementBase& element, int32_t time) = nullptr;
};
void SetColorChangeElementReader(const ColorChangeElementReader& reader);

class CColorChange : public CEffect {
public:
    // The colours of one key frame, in drawing order; steps with the same pattern share it.
    using KeyFrame = std::shared_ptr<const std::vector<uint32_t>>;

    // Key frames beyond this count are not built (a step of 1 ms over hours would need millions).
    static constexpr int32_t kMaxKeyFrames = 10000;
    static constexpr int32_t kPatternPoints = 1500;  // points of a Spectrum or Custom pattern

    CColorChange() = default;
    // From the "Effect" element: the colours start at 0 (black) there, not at red.
    explicit CColorChange(XmlReader& reader);
    std::wstring GetName() const override { return L"Color Change"; }
    // Lit colours fade from key frame k to k + 1 across each step; blanked ones stay blanked.
    // Fewer than two key frames, or a frame past the last step, show the input's colours or the
    // last key frame's. The vertices are not changed.
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 3; }
    // Every member copied, then attached to element (which rebuilds the key frames for it).
    std::unique_ptr<CEffect> Clone(CEffectsElementBase* element) const override;
    // Keeps the element and rebuilds the key frames from it.
    void Attach(CEffectsElementBase* element) override;
    // One step over the whole element; the key frames stay as they were built.
    void OnElementLengthChanged() override;
    void WriteXml(XmlWriter& writer) const override;
    // Takes the colours, kinds, counts and timing; element, key frames and backAndForth stay.
    void CopyFrom(const CEffect& other) override;

    // Rebuilds keyFrames from the element; without an element (or its reader) nothing changes.
    void BuildKeyFrames();
    // Rebuilds keyFrames for an element covering [startTime, endTime) ms whose effect-free frame
    // at a time is frameAt(time).
    void BuildKeyFrames(int32_t startTime, int32_t endTime, const std::function<LaserFrame(int32_t)>& frameAt);

    // 1500 points at the origin whose colours run count times through red, yellow, green, cyan,
    // blue, magenta and back to red; no points for count <= 0.
    static LaserFrame SpectrumFrame(int32_t count);
    // The colour of key at the place of colour i of a path of n colours: a key point when the
    // key has no more points than the path, else the mean of the key points around that place.
    static uint32_t SampleColor(std::span<const uint32_t> key, int32_t i, int32_t n);

    CEffectsElementBase* element = nullptr;  // not owned; the element whose chain holds the effect
    std::vector<KeyFrame> keyFrames;
    uint32_t startColor = 0x0000FF;  // custom colour of the start setting (red)
    uint32_t endColor = 0x0000FF;
    ColorSourceType startType = ColorSourceType::Source;
    ColorSourceType endType = ColorSourceType::Source;
    bool displayByCount = true;  // true: displayValue steps over the element; false: a step of displayValue s
    float displayValue = 1.0f;
    bool endIsSameAsStart = true;  // the window's link of the end setting to the start; no output reads it
    bool backAndForth = true;      // written, never read back or used
    int32_t startSpectrumCount = 1;  // spectrum cycles along the drawing, start setting
    int32_t endSpectrumCount = 1;
};
