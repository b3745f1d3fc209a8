// The effects that move the vertices of a frame and leave its colours alone: Rotate (angles
// growing every frame), Rotate to Angle and Scale/Translate (from start values to end values
// over the element), Perspective (projection with depth) and Waves (travelling sine waves).
// Angles in degrees, offsets in laser units; arithmetic in single precision so that results
// match bit for bit. Threads as for CEffect.
#pragma once

#include <cstdint>

#include "model/Effect.h"

class CRotate : public CEffect {
public:
    CRotate() = default;
    explicit CRotate(XmlReader& reader);
    std::wstring GetName() const override { return L"Rotate"; }
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    bool GetVertexStep(VertexStep& step, int32_t totalFrames, int32_t frameIndex, int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 1; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CRotate>(*this); }
    void WriteXml(XmlWriter& writer) const override;
    void CopyFrom(const CEffect& other) override;

    int32_t xDegreesPerFrame = 0;
    int32_t yDegreesPerFrame = 0;
    int32_t zDegreesPerFrame = 0;
    int32_t xDegreesOffset = 0;  // angle at frame 0
    int32_t yDegreesOffset = 0;
    int32_t zDegreesOffset = 0;
};

class CRotateToAngle : public CEffect {
public:
    CRotateToAngle() = default;
    // The desk's form: the final angles, everything else as in a new effect.
    CRotateToAngle(int32_t xFinal, int32_t yFinal, int32_t zFinal)
        : xDegreesFinal(xFinal), yDegreesFinal(yFinal), zDegreesFinal(zFinal) {}
    explicit CRotateToAngle(XmlReader& reader);
    std::wstring GetName() const override { return L"Rotate to Angle"; }
    // From the offsets at frame 0 towards the final angles at frame totalFrames; an element
    // without frames shows the final angles.
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    bool GetVertexStep(VertexStep& step, int32_t totalFrames, int32_t frameIndex, int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 1; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CRotateToAngle>(*this); }
    void WriteXml(XmlWriter& writer) const override;
    void CopyFrom(const CEffect& other) override;

    int32_t xDegreesFinal = 0;
    int32_t yDegreesFinal = 0;
    int32_t zDegreesFinal = 0;
    int32_t xDegreesOffset = 0;
    int32_t yDegreesOffset = 0;
    int32_t zDegreesOffset = 0;
    bool backAndForth = false;    // timing setting, stored only
    bool displayByCount = true;   // timing setting, stored only
    float displayValue = 1.0f;    // timing setting, stored only
};

struct PointF {
    float X = 0;
    float Y = 0;
    bool operator==(const PointF&) const = default;
};

enum class RepeatType : int32_t {
    None = 0,
    Milliseconds = 1,
    Frames = 2,
};

class CScaleTranslate : public CEffect {
public:
    CScaleTranslate() = default;
    CScaleTranslate(float x1Scale, float y1Scale, PointF startCenter, float x2Scale, float y2Scale, PointF endCenter,
                    bool keepSameSize, RepeatType repeatType);
    // Reads the attributes and the StartCenter and EndCenter children, up to the element's end.
    explicit CScaleTranslate(XmlReader& reader);
    std::wstring GetName() const override { return L"Scale/Translate"; }
    // Scales about the field's centre, then adds the offset, both moving from the start values
    // at frame 0 to the end values at frame totalFrames; an element without frames shows the
    // end values.
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    bool GetVertexStep(VertexStep& step, int32_t totalFrames, int32_t frameIndex, int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 2; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CScaleTranslate>(*this); }
    void WriteXml(XmlWriter& writer) const override;
    // Copies scales, centres, keepSameSize and repeatType; the timing settings return to
    // their defaults.
    void CopyFrom(const CEffect& other) override;

    float x1Scale = 1.0f;
    float y1Scale = 1.0f;
    PointF StartCenter;
    float x2Scale = 1.0f;
    float y2Scale = 1.0f;
    bool keepSameSize = true;     // the window's "Lock Start and End"; no output depends on it
    bool backAndForth = false;    // timing setting, stored only
    bool displayByCount = true;   // timing setting, stored only
    float displayValue = 1.0f;    // timing setting, stored only
    PointF EndCenter;
    RepeatType repeatType = RepeatType::None;  // stored only
};

class CPerspective : public CEffect {
public:
    std::wstring GetName() const override { return L"Perspective"; }
    // x and y scaled by 79108 / (z + 111876), z set to 0; a vertex at the pole is kept.
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 4; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CPerspective>(); }
    void WriteXml(XmlWriter& writer) const override;
    void CopyFrom(const CEffect&) override {}
};

class CWaves : public CEffect {
public:
    CWaves() = default;
    explicit CWaves(XmlReader& reader);
    std::wstring GetName() const override { return L"Waves"; }
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override;
    int32_t GetImageIndex() const override { return 4; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<CWaves>(*this); }
    void WriteXml(XmlWriter& writer) const override;
    void CopyFrom(const CEffect& other) override;

    int32_t xAmplitude = 0;  // in units of 200 laser units
    int32_t yAmplitude = 0;
    int32_t zAmplitude = 0;
    int32_t xFrequency = 0;  // the sine's argument grows by frequency x 0.5 rad across the field
    int32_t yFrequency = 0;
    int32_t zFrequency = 0;
    int32_t xPhaseSpeed = 0;  // phase advance in 1/900 rad per frame
    int32_t yPhaseSpeed = 0;
    int32_t zPhaseSpeed = 0;
};
