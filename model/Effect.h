// Effects change the frames of a timeline element. The source's frame is converted once into a
// floating-point path (LaserPoint units), passes the element's chain effect by effect, and is
// clipped back into laser points. Apply never changes an effect: the projector threads,
// thumbnail workers and the UI evaluate chains at once without a lock (effects are edited
// only while nothing plays). The chain ping-pongs between two reused paths, so a warm chain
// allocates nothing per frame; neighbouring effects that only move vertices run as one pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "core/VertexPath.h"
#include "model/Configurable.h"

class CEffectsElementBase;
class XmlReader;
class XmlWriter;

class CEffect : public CConfigurable {
public:
    ~CEffect() override = default;

    virtual std::wstring GetName() const = 0;
    // The effect's output for frame frameIndex of an element of totalFrames frames at
    // frameRate frames per second, written into output (never the same object as input);
    // output's vectors are reused, so a warm output costs no allocation.
    virtual void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                           int32_t frameRate) const = 0;
    virtual int32_t GetImageIndex() const = 0;
    // A new effect of the same class with the same parameters, meant for element.
    virtual std::unique_ptr<CEffect> Clone(CEffectsElementBase* element) const = 0;
    // Called when the effect joins an element's chain and when the element is bound.
    virtual void Attach(CEffectsElementBase*) {}
    virtual void OnElementLengthChanged() {}
    // Writes xsi:type, the attributes and the children into the open "Effect" element.
    virtual void WriteXml(XmlWriter& writer) const = 0;
    // Takes over other's stored parameters; an effect of another class changes nothing.
    virtual void CopyFrom(const CEffect& other) = 0;
    // For an effect that only moves each vertex on its own, the move it makes at this frame,
    // so that the chain can run it in one pass with its neighbours (ApplyInto gives the same
    // vertices and copies the colours). Returns false for every other effect.
    virtual bool GetVertexStep(VertexStep& /*step*/, int32_t /*totalFrames*/, int32_t /*frameIndex*/,
                               int32_t /*frameRate*/) const
    {
        return false;
    }

    // ApplyInto a new path.
    VertexPath Apply(const VertexPath& input, int32_t totalFrames, int32_t frameIndex, int32_t frameRate) const;
};

using EffectChain = std::vector<std::shared_ptr<CEffect>>;

// From a reader on an "Effect" element: the effect its xsi:type names. Throws "Incomplete
// effect element." without xsi:type, "Invalid effect type." for a name it doesn't know, and
// the number conversion errors.
std::shared_ptr<CEffect> CreateEffectFromXml(XmlReader& reader);

// One vertex per point, colours copied.
VertexPath FrameToVertexPath(const LaserFrame& frame);
void FrameToVertexPath(const LaserFrame& frame, VertexPath& out);

// The scratch paths of one evaluating thread.
struct EffectChainBuffers {
    VertexPath paths[2];
};

// input through the first count effects of chain (count < 0 or beyond the chain: all), clipped
// to the whole scan field into out. A frame without points or an empty chain is copied.
// out may be input. With warm out and buffers nothing is allocated.
void ApplyEffectChain(const LaserFrame& input, const EffectChain& chain, int32_t count, int32_t totalFrames,
                      int32_t frameIndex, int32_t frameRate, LaserFrame& out, EffectChainBuffers& buffers);
// The same into a new frame, with scratch paths kept per thread.
LaserFrame ApplyEffectChain(const LaserFrame& input, const EffectChain& chain, int32_t count, int32_t totalFrames,
                            int32_t frameIndex, int32_t frameRate);
