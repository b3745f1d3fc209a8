/*
 * Builds effects from XML by type name and runs a laser frame through a chain of them. In the
 * chain, moves from GetVertexStep collect in a small array until an effect that needs the whole
 * path, a full array or the end of the chain flushes them. The path then goes to the clipper,
 * which fills the output points.
 */
#include "model/Effect.h"

#include <stdexcept>
#include <string_view>

#include "core/LaserClipRect.h"
#include "model/ColorChange.h"
#include "model/DrawFadeStrobe.h"
#include "model/GeometricEffects.h"
#include "platform/Xml.h"

VertexPath CEffect::Apply(const VertexPath& input, int32_t totalFrames, int32_t frameIndex, int32_t frameRate) const
{
    VertexPath out;
    ApplyInto(input, out, totalFrames, frameIndex, frameRate);
    return out;
}

namespace {

template <typename Effect>
std::shared_ptr<CEffect> Make(XmlReader& reader)
{
    return std::make_shared<Effect>(reader);
}

struct EffectKind {
    std::wstring_view type;
    std::shared_ptr<CEffect> (*make)(XmlReader&);
};

// CPerspective takes nothing from the reader, hence the lambda in place of Make. Names are matched
// exactly, case included.
constexpr EffectKind kEffectKinds[] = {
    {L"Rotate", Make<CRotate>},
    {L"RotateToAngle", Make<CRotateToAngle>},
    {L"ScaleTranslate", Make<CScaleTranslate>},
    {L"Perspective", [](XmlReader&) -> std::shared_ptr<CEffect> { return std::make_shared<CPerspective>(); }},
    {L"Waves", Make<CWaves>},
    {L"ColorChange", Make<CColorChange>},
    {L"Draw", Make<CDraw>},
    {L"Fade", Make<CFade>},
    {L"Strobe", Make<CStrobe>},
};

}  // namespace

std::shared_ptr<CEffect> CreateEffectFromXml(XmlReader& reader)
{
    const std::optional<std::wstring> type =
        reader.NodeType() == XmlNodeType::Element ? reader.Attribute(L"type", kXsiNamespace) : std::nullopt;
    if (!type) throw std::runtime_error("Incomplete effect element.");
    for (const EffectKind& kind : kEffectKinds) {
        if (*type == kind.type) return kind.make(reader);
    }
    throw std::runtime_error("Invalid effect type.");
}

void FrameToVertexPath(const LaserFrame& frame, VertexPath& out) { FrameToMovedVertices({}, frame, out); }

VertexPath FrameToVertexPath(const LaserFrame& frame)
{
    VertexPath out;
    FrameToVertexPath(frame, out);
    return out;
}

void ApplyEffectChain(const LaserFrame& input, const EffectChain& chain, int32_t count, int32_t totalFrames,
                      int32_t frameIndex, int32_t frameRate, LaserFrame& out, EffectChainBuffers& buffers)
{
    out.reserved0 = input.reserved0;
    out.reserved1 = input.reserved1;
    out.isEmpty = input.isEmpty;
    if (input.points.empty() || chain.empty()) {
        // Assigning a vector from its own iterators is undefined, so when out is input the points
        // are left as they are.
        if (&out != &input) out.points.assign(input.points.begin(), input.points.end());
        return;
    }
    int current = 0;
    // Runs of vertex-only effects are gathered and run in one pass, the first run together
    // with the conversion of the frame.
    VertexStep steps[kMaxVertexSteps];
    size_t stepCount = 0;
    bool converted = false;
    auto runSteps = [&] {
        VertexPath& path = buffers.paths[current];
        // The first call converts the frame even with no steps gathered, since the effects and the
        // clipper need a path. Later calls move the current path's vertices in place.
        if (!converted) FrameToMovedVertices(std::span(steps, stepCount), input, path);
        else if (stepCount > 0) RunVertexSteps(std::span(steps, stepCount), path.vertices.data(), path.vertices.data(), path.vertices.size());
        converted = true;
        stepCount = 0;
    };
    // A count of 0 gives a limit of 0: the frame is still converted and clipped, with no effect
    // applied.
    const size_t limit = count < 0 ? chain.size() : std::min(chain.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < limit; ++i) {
        if (!chain[i]) continue;
        // Flushing a full array here keeps steps[stepCount] on the next line within bounds.
        if (stepCount == kMaxVertexSteps) runSteps();
        if (chain[i]->GetVertexStep(steps[stepCount], totalFrames, frameIndex, frameRate)) {
            ++stepCount;
            continue;
        }
        // The gathered moves come earlier in the chain, so they must reach the path before this
        // effect reads it.
        runSteps();
        chain[i]->ApplyInto(buffers.paths[current], buffers.paths[1 - current], totalFrames, frameIndex, frameRate);
        current = 1 - current;
        // An emptied path, such as a strobe's dark part, leaves later effects nothing to work on.
        if (buffers.paths[current].vertices.empty()) break;
    }
    // Flushes the moves at the chain's end, and converts the frame if no effect has caused that
    // yet.
    runSteps();
    const VertexPath& path = buffers.paths[current];
    // The input has been read in full by now, which is what lets out be input. 80 vertices reserve
    // room for 100 points.
    out.points.reserve(path.vertices.size() + path.vertices.size() / 4);
    FullFrameClip.ClipOver(path, out.points);
}

LaserFrame ApplyEffectChain(const LaserFrame& input, const EffectChain& chain, int32_t count, int32_t totalFrames,
                            int32_t frameIndex, int32_t frameRate)
{
    // One set per thread needs no lock, and its capacity carries over to the thread's next call.
    thread_local EffectChainBuffers buffers;
    LaserFrame out;
    ApplyEffectChain(input, chain, count, totalFrames, frameIndex, frameRate, out, buffers);
    return out;
}
