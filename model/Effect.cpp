#include "model/Effect.h"

#include <stdexcept>
#include <string_view>

#include "core/LaserClipRect.h"
#include "core/VertexBlock.h"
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

void FrameToVertexPath(const LaserFrame& frame, VertexPath& out)
{
    const size_t n = frame.points.size();
    out.vertices.resize(n);
    out.colours.resize(n);
    const LaserPoint* in = frame.points.data();
    PathVertex* vertices = out.vertices.data();
    uint32_t* colours = out.colours.data();
    size_t i = 0;
#if defined(__SSE2__)
    // Four points at a time: x | y << 16, z with its padding, colour; int16 to float is exact.
    for (; i + 4 <= n; i += 4) {
        const vertexblock::Fields f = vertexblock::Load(in + i);
        const __m128i xy = _mm_castps_si128(f.a), zp = _mm_castps_si128(f.b);
        const __m128 x = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(xy, 16), 16));
        const __m128 y = _mm_cvtepi32_ps(_mm_srai_epi32(xy, 16));
        const __m128 z = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(zp, 16), 16));
        vertexblock::Store(vertices + i, vertexblock::Fields{x, y, z});
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + i), _mm_castps_si128(f.c));
    }
#endif
    for (; i < n; ++i) {
        const LaserPoint p = in[i];
        vertices[i] = PathVertex{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        colours[i] = p.colour;
    }
}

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
        if (&out != &input) out.points.assign(input.points.begin(), input.points.end());
        return;
    }
    int current = 0;
    FrameToVertexPath(input, buffers.paths[current]);
    const size_t limit = count < 0 ? chain.size() : std::min(chain.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < limit; ++i) {
        if (!chain[i]) continue;
        if (!chain[i]->ApplyInPlace(buffers.paths[current], totalFrames, frameIndex, frameRate)) {
            chain[i]->ApplyInto(buffers.paths[current], buffers.paths[1 - current], totalFrames, frameIndex, frameRate);
            current = 1 - current;
        }
        if (buffers.paths[current].vertices.empty()) break;
    }
    const VertexPath& path = buffers.paths[current];
    out.points.reserve(path.vertices.size() + path.vertices.size() / 4);
    FullFrameClip.ClipOver(path, out.points);
}

LaserFrame ApplyEffectChain(const LaserFrame& input, const EffectChain& chain, int32_t count, int32_t totalFrames,
                            int32_t frameIndex, int32_t frameRate)
{
    thread_local EffectChainBuffers buffers;
    LaserFrame out;
    ApplyEffectChain(input, chain, count, totalFrames, frameIndex, frameRate, out, buffers);
    return out;
}
