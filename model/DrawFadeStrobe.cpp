/*
 * Computes one frame of three effects: a path cut to part of its vertices, a path with scaled
 * colours, and a path passed on whole or not at all. Each ApplyInto overwrites output from the
 * settings and frame arguments and changes no member; the strobe also reads the global frame
 * period. One field table per class drives the XML constructor, WriteXml and CopyFrom, so a
 * parameter missing from it would be lost in all three.
 */
#include "model/DrawFadeStrobe.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/LaserColour.h"
#include "model/CurrentProject.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace {

// Indexed by DrawMode; a value without a name is written as EraseFromStart.
constexpr std::wstring_view kDrawModeNames[] = {L"DrawFromStart", L"DrawFromEnd", L"EraseFromStart", L"EraseFromEnd"};

using DrawField = XmlField<CDraw>;
constexpr DrawField kDrawFields[] = {
    DrawField::Bool(L"backAndForth", &CDraw::backAndForth),
    DrawField::Bool(L"displayByCount", &CDraw::displayByCount),
    DrawField::Float(L"displayValue", &CDraw::displayValue),
    DrawField::Enum<&CDraw::drawMode>(L"drawMode", kDrawModeNames).OtherwiseWrite(2),
    DrawField::Bool(L"startHoldByTime", &CDraw::startHoldByTime),
    DrawField::Bool(L"endHoldByTime", &CDraw::endHoldByTime),
    DrawField::Double(L"startHold", &CDraw::startHold),
    DrawField::Double(L"endHold", &CDraw::endHold),
};

using FadeField = XmlField<CFade>;
constexpr FadeField kFadeFields[] = {
    FadeField::Bool(L"fadeInByTime", &CFade::fadeInByTime),
    FadeField::Bool(L"fadeOutByTime", &CFade::fadeOutByTime),
    FadeField::Float(L"fadeIn", &CFade::fadeIn),
    FadeField::Float(L"fadeOut", &CFade::fadeOut),
};

using StrobeField = XmlField<CStrobe>;
constexpr StrobeField kStrobeFields[] = {
    StrobeField::Int(L"strobeRate", &CStrobe::strobeRate),
    StrobeField::Double(L"onTime", &CStrobe::onTime),
    StrobeField::Int(L"flashCount", &CStrobe::flashCount),
    StrobeField::Bool(L"displayByCount", &CStrobe::displayByCount),
};

void Clear(VertexPath& output)
{
    output.vertices.clear();
    output.colours.clear();
}

// Takes the half-open range [first, last) of both vectors. It needs first <= last <= the size of
// each; equal bounds give an empty path.
void Copy(const VertexPath& input, VertexPath& output, size_t first, size_t last)
{
    output.vertices.assign(input.vertices.begin() + static_cast<std::ptrdiff_t>(first),
                           input.vertices.begin() + static_cast<std::ptrdiff_t>(last));
    output.colours.assign(input.colours.begin() + static_cast<std::ptrdiff_t>(first),
                          input.colours.begin() + static_cast<std::ptrdiff_t>(last));
}

// A hold in whole frames: seconds at frameRate, or a share of the element's frames.
int64_t HoldFrames(bool byTime, double hold, int32_t totalFrames, int32_t frameRate)
{
    const double frames = byTime ? hold * static_cast<double>(frameRate) : static_cast<double>(totalFrames) * hold;
    // Halves round away from zero: 0.5 s at 25 frames per second is 12.5, so 13 frames. The int32
    // limit inside an int64 result keeps the caller's sums from overflowing.
    return TruncSaturate<int32_t>(std::round(frames));
}

// The length of a fade in whole frames (kept in float), 0 for none.
float FadeFrames(float length, bool byTime, int32_t totalFrames, int32_t frameRate)
{
    // Written as a negation so that NaN also means no fade.
    if (!(length > 0.0f)) return 0.0f;
    // Fractions are dropped: 25 percent of 90 frames is 22.5, so 22. A length under one frame
    // becomes 0, which the caller treats as no fade.
    return std::trunc(byTime ? length * static_cast<float>(frameRate)
                             : length / 100.0f * static_cast<float>(totalFrames));
}

}  // namespace

// Draw

CDraw::CDraw(XmlReader& reader)
{
    if (const std::optional<std::wstring> mode = reader.Attribute(L"drawMode")) {
        if (std::find(std::begin(kDrawModeNames), std::end(kDrawModeNames), *mode) == std::end(kDrawModeNames))
            throw std::runtime_error("Invalid draw mode value.");
    }
    ReadXmlFields(reader, kDrawFields, *this);
}

void CDraw::ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                      int32_t frameRate) const
{
    const bool drawing = drawMode == DrawMode::DrawFromStart || drawMode == DrawMode::DrawFromEnd;
    const bool erasing = drawMode == DrawMode::EraseFromStart || drawMode == DrawMode::EraseFromEnd;
    const int64_t startFrames = HoldFrames(startHoldByTime, startHold, totalFrames, frameRate);
    const int64_t endFrames = HoldFrames(endHoldByTime, endHold, totalFrames, frameRate);
    // With 100 frames and an end hold of 10 this is 89. Without frames or hold it is -1, which
    // puts frame 0 past the end.
    const int64_t last = int64_t{totalFrames} - endFrames - 1;  // the progression's last frame
    const size_t n = input.vertices.size();
    // Overlapping holds end here as well: with 100 frames and two holds of 60, frame 50 is before
    // 60 and after 39, so draw and erase modes both give nothing.
    if ((frameIndex < startFrames && drawing) || (frameIndex > last && erasing)) return Clear(output);
    // The remaining hold frames show the whole path. Past this line startFrames <= last, so the
    // divisor below is at least 1.
    if (frameIndex < startFrames || frameIndex > last) return Copy(input, output, 0, n);

    // frameIndex lies in [startFrames, last], so the share is in (0, 1].
    const float share = static_cast<float>(int64_t{frameIndex} - startFrames + 1) /
                        static_cast<float>(int64_t{totalFrames} - endFrames - startFrames);
    // The number of vertices drawn or erased so far: 4 progression frames over 100 vertices give
    // 25, 50, 75 and 100. A float can't hold every count above 2^24, so the product may round past
    // n; the clamp keeps Copy within the vectors.
    const size_t w = static_cast<size_t>(
        std::clamp<int64_t>(TruncSaturate<int32_t>(std::roundf(share * static_cast<float>(n))), 0, static_cast<int64_t>(n)));
    // With w = 25 of 100 vertices the cases keep 0-24, 75-99, 25-99 and 0-74, in this order.
    switch (drawMode) {
    case DrawMode::DrawFromStart: return Copy(input, output, 0, w);
    case DrawMode::DrawFromEnd: return Copy(input, output, n - w, n);
    case DrawMode::EraseFromStart: return Copy(input, output, w, n);
    case DrawMode::EraseFromEnd: return Copy(input, output, 0, n - w);
    }
    Clear(output);
}

void CDraw::WriteXml(XmlWriter& writer) const
{
    // CreateEffectFromXml picks the class by this name, so it must match the entry in
    // kEffectKinds.
    writer.XsiTypeAttribute(L"Draw");
    WriteXmlFields(writer, kDrawFields, *this);
}

void CDraw::CopyFrom(const CEffect& other)
{
    if (const auto* o = dynamic_cast<const CDraw*>(&other)) CopyXmlFields(kDrawFields, *o, *this);
}

// Fade

CFade::CFade(XmlReader& reader) { ReadXmlFields(reader, kFadeFields, *this); }

void CFade::ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                      int32_t frameRate) const
{
    const float fin = FadeFrames(fadeIn, fadeInByTime, totalFrames, frameRate);
    const float fout = FadeFrames(fadeOut, fadeOutByTime, totalFrames, frameRate);
    const float inStep = fin != 0.0f ? 1.0f / fin : 0.0f;
    const float outStep = fout != 0.0f ? 1.0f / fout : 0.0f;
    const float index = static_cast<float>(frameIndex);
    const float rem = static_cast<float>(int64_t{totalFrames} - frameIndex);  // frames left, this one included

    // A fade in of 10 frames gives 0 at frame 0, 0.5 at frame 5 and the full level from frame 10.
    float level = fin > 0.0f && index < fin ? std::min(index * inStep, 1.0f) : 1.0f;
    // A fade out of 10 in 100 frames gives 0.9 at frame 90, where rem is 10, and 0 at frame 99,
    // where rem is 1. Where the fades overlap the darker level wins.
    if (fout > 0.0f && rem <= fout) level = std::min((rem - 1.0f) * outStep, level);
    // An element without frames shows where its fades end.
    if (totalFrames <= 0) level = fout > 0.0f ? 0.0f : 1.0f;
    // Outside the element (or with hostile lengths) the level leaves [0, 1]; NaN counts as dark.
    level = level > 0.0f ? std::min(level, 1.0f) : 0.0f;

    output.vertices.assign(input.vertices.begin(), input.vertices.end());
    output.colours.resize(input.colours.size());
    const uint32_t* in = input.colours.data();
    uint32_t* out = output.colours.data();
    const size_t n = input.colours.size();
    if (level == 1.0f) {
        // A channel times 1 is itself: only the bits above the channels go.
        for (size_t i = 0; i < n; ++i) out[i] = in[i] & 0xFFFFFF;
        return;
    }
    // Whole colours per iteration with no table: the loop vectorises.
    auto scale = [level](uint32_t channel) {
        // Truncates: 255 at level 0.5 is 127.5, so 127. With a channel up to 255 and a level up to
        // 1 the result fits a byte.
        return static_cast<uint32_t>(static_cast<int>(static_cast<float>(static_cast<int>(channel)) * level));
    };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = in[i];
        out[i] = MakeColour(scale(c & 0xFF), scale(c >> 8 & 0xFF), scale(c >> 16 & 0xFF));
    }
}

void CFade::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Fade");
    WriteXmlFields(writer, kFadeFields, *this);
}

void CFade::CopyFrom(const CEffect& other)
{
    if (const auto* o = dynamic_cast<const CFade*>(&other)) CopyXmlFields(kFadeFields, *o, *this);
}

// Strobe

CStrobe::CStrobe(XmlReader& reader) { ReadXmlFields(reader, kStrobeFields, *this); }

void CStrobe::ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                        int32_t) const
{
    // One read serves both t and cycle, so a change in between can't mix two periods. Relaxed
    // order is enough for a lone number.
    const double period = static_cast<double>(g_framePeriodMs.load(std::memory_order_relaxed));
    // In 64 bits: an hour-long element at a long period passes int32 ms.
    const int64_t t = TruncSaturate<int64_t>(static_cast<double>(frameIndex) * period);
    // In ms: 100 frames of 20 ms with 4 flashes give 500, and so does a rate of 120.
    const double cycle = displayByCount ? static_cast<double>(totalFrames) * period / static_cast<double>(flashCount)
                                        : 60000.0 / static_cast<double>(strobeRate);
    // A cycle shorter than 1 ms, or none at all (a count or rate of 0), has no dark part.
    const bool shown = !(cycle >= 1.0) || !std::isfinite(cycle) || onTime * 1000.0 > static_cast<double>(t % TruncSaturate<int64_t>(cycle));
    // The tests of cycle come first in shown, so % never gets a divisor of 0. With a cycle of 500
    // ms and onTime 0.1, t = 520 leaves 20, below 100, and is shown; t = 100 is dark.
    if (shown) {
        output.vertices.assign(input.vertices.begin(), input.vertices.end());
        output.colours.assign(input.colours.begin(), input.colours.end());
    } else {
        Clear(output);
    }
}

void CStrobe::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Strobe");
    WriteXmlFields(writer, kStrobeFields, *this);
}

void CStrobe::CopyFrom(const CEffect& other)
{
    if (const auto* o = dynamic_cast<const CStrobe*>(&other)) CopyXmlFields(kStrobeFields, *o, *this);
}
