// The blocks of a timeline layer: an animation (a frame source through an effect chain), an
// effect element (its layer's source layers through an effect chain), a DMX element (one
// behaviour per channel) and a TTL element (one value). Times are whole ms of project time; an
// element covers startTime <= t < endTime.
// Each element keeps a picture of itself for its panel (an RGBA strip, thumbnailHeight - 4
// pixels high) rendered by the shared thumbnail workers at the timeline zoom.
// Threads: elements are edited on the UI thread, between LockRender(true) and (false), and
// only while the project does not play. Evaluation (GetFrameInto) only reads and runs on the
// projector threads, the thumbnail workers and the UI thread at once; each thread brings its
// own EvalScratch. The strip is read and replaced under bitmapMutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/LaserFrame.h"
#include "core/Raster.h"
#include "model/DmxChannel.h"
#include "model/Effect.h"
#include "model/FrameSource.h"

class CLayer;
class XmlReader;
class XmlWriter;
struct ThumbnailJob;
class ThumbnailWorkers;

// Milliseconds of project time shown in 100 pixels of the timeline; the timeline's zoom
// commands change it on the UI thread, thumbnail workers read it. Starts at 1000.
extern std::atomic<int32_t> g_timelineZoom;

// Strips never grow wider than this many pixels, whatever the element's length and zoom.
constexpr int32_t kMaxStripWidth = 16384;
// Source layers are followed this deep at most (the bind cuts cycles; this bounds the rest).
constexpr int32_t kMaxSourceDepth = 64;
// Layers evaluated for one top-level layer's frame at most: sources shared along many paths of
// a hand-made file would otherwise multiply the work (and the points) without bound.
constexpr int32_t kMaxLayerVisits = 256;
// The thumbnail's border and frame outlines, 0x00BBGGRR: RGB (218, 165, 32).
constexpr uint32_t kThumbnailOutline = 0x0020A5DAu;

// The reused frames of one evaluating thread: one level per depth of source layers, so that a
// warm evaluation allocates nothing.
class EvalScratch {
public:
    struct Level {
        LaserFrame source;               // a frame source's frame, or the joined frames of the sources
        std::vector<LaserFrame> parts;   // the source layers' frames, one per source, kept for its size
        EffectChainBuffers buffers;
    };
    Level& At(int32_t depth);

    // Layer evaluations left in the current top-level evaluation; a call at depth 1 renews it.
    int32_t visitsLeft = kMaxLayerVisits;

private:
    std::vector<std::unique_ptr<Level>> m_levels;
};

// out emptied in place: no points, isEmpty true, both integers 0.
void ClearFrame(LaserFrame& out);

// Joins frames into out as ClearFrame(out) and then out.Append(frame) for each would, but the
// first frame with points is rendered straight into out over its old points (joined onto
// nothing it stays as it is), which saves copying it. The others are rendered into parts, one
// per position, so that each keeps room for its own source. Usage: render each frame into
// Next() (a render defines all of its frame), call Add(), and Finish() after the last.
class FrameJoiner {
public:
    FrameJoiner(LaserFrame& out, std::vector<LaserFrame>& parts) : m_out(out), m_parts(parts) {}
    LaserFrame& Next();
    void Add();
    void Finish();

private:
    LaserFrame& m_out;
    std::vector<LaserFrame>& m_parts;
    size_t m_index = 0;     // of the frame Next gave last, plus one
    bool m_joined = false;  // out holds joined points
    bool m_direct = false;  // Next gave out
};

class CTimedElement {
public:
    virtual ~CTimedElement();
    CTimedElement(const CTimedElement&) = delete;
    CTimedElement& operator=(const CTimedElement&) = delete;

    virtual std::wstring GetTypeName() const = 0;
    // Attaches the element to its layer and prepares it: LoadSource, then Attach.
    virtual void SetLayer(CLayer* target);
    // First step of binding: stores the layer and binds the frame source to the project's ILDA
    // cache. Throws the source's texts when its file is missing.
    virtual void LoadSource(CLayer* target);
    // Second step: attaches the effects, draws the placeholder and starts the strip rendering.
    virtual void Attach();
    // Writes xsi:type and the content into the open "TimedElement" element.
    virtual void WriteXml(XmlWriter& writer) const = 0;

    // true: takes the render lock and cancels (and waits for) a running strip rendering;
    // false: gives it back. Taking it twice on one thread throws std::system_error
    // (resource_deadlock_would_occur).
    void LockRender(bool lock);
    // The "Rendering" box as the strip (the panel writes the text over a placeholder at least
    // as wide as it is high); unless quiet, the panel is told.
    void DrawPlaceholderThumbnail(bool quiet);
    // Renders the strip on a worker (async) or on the calling thread; nothing for an element
    // narrower than the strip is high.
    void StartThumbnailRender(bool async);
    void InvalidateThumbnail();
    // Cancels a queued or running rendering and waits for it; throws as LockRender (true) when
    // this thread holds the render lock.
    void CancelThumbnailRender();
    // The same for owners going away: never throws, also under the thread's own render lock.
    void StopThumbnailRender() noexcept;
    // Strip width in pixels at the current zoom, 0 ... kMaxStripWidth.
    int32_t ThumbnailWidth() const;
    // A copy of the strip taken under bitmapMutex.
    RgbaRaster CopyThumbnail() const;
    int32_t Length() const;  // endTime - startTime, saturated

    // Called by a thumbnail worker.
    void RunThumbnailJob(ThumbnailJob& job);

    const uint64_t id;       // unique in the process; names the element in notifications
    CLayer* layer = nullptr;  // not owned
    int32_t thumbnailHeight;
    mutable std::mutex bitmapMutex;
    RgbaRaster thumbnail;                 // guarded by bitmapMutex
    bool thumbnailIsPlaceholder = false;  // guarded by bitmapMutex
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t selectedIndex = -1;  // row of the configuration window, -1 none

protected:
    explicit CTimedElement(int32_t height);
    // "startTime" and "endTime" of the reader's element when present.
    void ReadTimes(const XmlReader& reader);
    // The strip; cancel is tested between frames and a cancelled strip keeps what it has.
    virtual RgbaRaster RenderStrip(const std::atomic<bool>& cancel) = 0;

private:
    void TakeRenderMutex(std::unique_lock<std::mutex>& lock);
    void StoreThumbnail(RgbaRaster raster, bool placeholder);
    void CancelLocked();

    std::mutex m_renderMutex;
    std::unique_lock<std::mutex> m_heldRenderLock;
    std::atomic<std::thread::id> m_renderOwner{};
    std::shared_ptr<ThumbnailJob> m_job;  // guarded by m_renderMutex
    std::shared_ptr<ThumbnailWorkers> m_workers;
};

class CVisualElement : public CTimedElement {
protected:
    using CTimedElement::CTimedElement;
};

class CEffectsElementBase : public CVisualElement {
public:
    void AddEffect(std::shared_ptr<CEffect> effect);
    // Appends a copy of every effect, in order, made for owner (the copied element; may be null
    // until it exists).
    void CloneEffects(EffectChain& out, CEffectsElementBase* owner = nullptr) const;
    void Attach() override;

    // The frame at project time t through the first count effects (-1 all) into out. depth is
    // the level of scratch this element may use.
    virtual void GetFrameInto(int32_t t, int32_t count, LaserFrame& out, EvalScratch& scratch, int32_t depth) const = 0;
    // The same into a new frame, with scratch kept per thread.
    LaserFrame GetFrameAt(int32_t t, int32_t count) const;
    // Appends what GetFrameInto(t, -1, ...) depends on at t (see FrameKey); visitsLeft and depth
    // follow the evaluation's own limits.
    virtual void AppendFrameKey(int32_t t, FrameKey& key, int32_t& visitsLeft, int32_t depth) const = 0;

    EffectChain effects;

protected:
    using CVisualElement::CVisualElement;
    // The chain's frame timing at t: the element's length and t's index in project frames.
    void ChainFrames(int32_t t, int32_t& totalFrames, int32_t& frameIndex) const;
    void AppendChainKey(int32_t t, FrameKey& key) const;
    // "Effects" with one "Effect" per effect (written also when empty).
    void WriteEffects(XmlWriter& writer) const;
    // source through the chain into out, with the frame timing of the element at t.
    void ApplyChain(const LaserFrame& source, int32_t t, int32_t count, LaserFrame& out, EvalScratch::Level& level) const;
    // One outlined square per strip height of time, the element's frame there drawn inside
    // the outline.
    RgbaRaster RenderStrip(const std::atomic<bool>& cancel) override;
};

class CAnimation final : public CEffectsElementBase {
public:
    CAnimation();
    // From a reader on a "TimedElement" (or bare "Animation") element; consumes it.
    explicit CAnimation(XmlReader& reader);
    ~CAnimation() override;

    std::wstring GetTypeName() const override { return L"Animation"; }
    void LoadSource(CLayer* target) override;
    void WriteXml(XmlWriter& writer) const override;
    // Without a frame source the element shows an empty frame.
    void GetFrameInto(int32_t t, int32_t count, LaserFrame& out, EvalScratch& scratch, int32_t depth) const override;
    void AppendFrameKey(int32_t t, FrameKey& key, int32_t& visitsLeft, int32_t depth) const override;

    std::unique_ptr<CFrameSource> frameSource;
};

// A new animation at start (end = start) on layer, without source or effects.
std::shared_ptr<CAnimation> MakeAnimation(int32_t start, CLayer* layer);

class CEffectElement final : public CEffectsElementBase {
public:
    CEffectElement();
    explicit CEffectElement(XmlReader& reader);
    ~CEffectElement() override;

    std::wstring GetTypeName() const override { return L"Effect Element"; }
    void WriteXml(XmlWriter& writer) const override;
    // The frames of the layer's sources at t, joined, through the chain; a layer without
    // sources gives an empty frame.
    void GetFrameInto(int32_t t, int32_t count, LaserFrame& out, EvalScratch& scratch, int32_t depth) const override;
    void AppendFrameKey(int32_t t, FrameKey& key, int32_t& visitsLeft, int32_t depth) const override;
};

class CControlElement : public CTimedElement {
protected:
    using CTimedElement::CTimedElement;
    // An empty outlined box.
    RgbaRaster RenderStrip(const std::atomic<bool>& cancel) override;
};

class CDmxElement final : public CControlElement {
public:
    // channelCount constant channels of value 0; the caller sets the end.
    CDmxElement(int32_t start, CLayer* target, int32_t channelCount);
    explicit CDmxElement(XmlReader& reader);
    ~CDmxElement() override;

    // A copy of source placed at start on target: end snapped to the frame grid, strip and
    // channel behaviours copied.
    static std::shared_ptr<CDmxElement> CopyAtTime(const CDmxElement& source, int32_t start, CLayer* target);

    std::wstring GetTypeName() const override;
    void WriteXml(XmlWriter& writer) const override;

    std::vector<std::shared_ptr<CDmxChannel>> channels;
};

class CTtlElement final : public CControlElement {
public:
    CTtlElement();
    explicit CTtlElement(XmlReader& reader);
    ~CTtlElement() override;

    std::wstring GetTypeName() const override { return L"TTL Element"; }
    void WriteXml(XmlWriter& writer) const override;

    int32_t ttlElementType = 0;  // 0 "SingleValue", the only kind
    int32_t ttlValue = 0;        // the TTL output bits
};

// From a reader on a "TimedElement" element: the element its xsi:type names, consuming the
// element; a missing or unknown type skips the element and gives null.
std::shared_ptr<CTimedElement> CreateTimedElementFromXml(XmlReader& reader);
