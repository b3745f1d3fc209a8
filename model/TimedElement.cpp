/*
 * Evaluates timeline elements into laser frames, reads and writes them as XML, and keeps a
 * thumbnail strip for them that is rendered in the background. An animation takes its frame from a
 * frame source, an effect element joins the frames of its layer's source layers, and both then go
 * through ApplyChain; the AppendFrameKey methods repeat the same decisions to describe that frame
 * without building it. Attach and InvalidateThumbnail draw a placeholder and then hand a job to
 * the worker pool, which comes back through RunThumbnailJob and RenderStrip to StoreThumbnail.
 * m_renderMutex orders starting and cancelling, while bitmapMutex guards just the picture and its
 * placeholder flag.
 */
#include "model/TimedElement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "core/FrameBitmap.h"
#include "model/CurrentProject.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/ThumbnailWorkers.h"
#include "model/TimelineView.h"
#include "platform/Numbers.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

// Strips are 100 / zoom pixels wide per time unit: at 1000 an element 5000 units long gets 500
// pixels, and a larger value makes it narrower. Readers here raise it to at least 1 before
// dividing.
std::atomic<int32_t> g_timelineZoom{1000};

namespace {

// Starts at 1, so 0 is not given to a new element. Relaxed order is enough because the ids only
// have to differ.
std::atomic<uint64_t> g_nextElementId{1};

using TimeField = XmlField<CTimedElement>;
constexpr TimeField kTimeFields[] = {
    TimeField::Int(L"startTime", &CTimedElement::startTime),
    TimeField::Int(L"endTime", &CTimedElement::endTime),
};

constexpr uint32_t kOutlineRgba = kThumbnailOutline | kOpaqueBlack;

// The outline of the rectangle [x0, x1) x [y0, y1), as a frame brush draws it.
void FrameRect(RgbaRaster& raster, int x0, int y0, int x1, int y1)
{
    for (int x = x0; x < x1; ++x) {
        raster.SetPixel(x, y0, kOutlineRgba);
        raster.SetPixel(x, y1 - 1, kOutlineRgba);
    }
    for (int y = y0; y < y1; ++y) {
        raster.SetPixel(x0, y, kOutlineRgba);
        raster.SetPixel(x1 - 1, y, kOutlineRgba);
    }
}

RgbaRaster OutlinedBox(int w, int h)
{
    RgbaRaster raster(w, h);
    FrameRect(raster, 0, 0, w, h);
    return raster;
}

// Reads until the end of the element the reader stands on, calling child for every start tag
// inside it; nothing for an empty element.
template <typename Child>
void ReadChildren(XmlReader& reader, Child child)
{
    // An empty element has no end tag of its own, so the loop would read on into whatever follows
    // it.
    if (reader.IsEmptyElement()) return;
    const int depth = reader.Depth();
    while (reader.ReadOrThrow()) {
        if (reader.NodeType() == XmlNodeType::EndElement && reader.Depth() == depth) return;
        // Start tags at any depth reach child, so the Effects and DmxChannels wrappers need no
        // handling of their own. A child that reads its element must not read past that element's
        // end, or the depth test above could miss the closing tag.
        if (reader.NodeType() == XmlNodeType::Element) child();
    }
}

}  // namespace

// ---- scratch -------------------------------------------------------------------------------

EvalScratch::Level& EvalScratch::At(int32_t depth)
{
    // A negative depth shares level 0. The levels are allocated singly, so a reference to one
    // stays valid when a deeper evaluation makes the vector grow; GetFrameInto relies on this
    // while it recurses.
    const auto index = static_cast<size_t>(std::max(depth, 0));
    while (m_levels.size() <= index) m_levels.push_back(std::make_unique<Level>());
    return *m_levels[index];
}

void ClearFrame(LaserFrame& out)
{
    out.reserved0 = 0;
    out.reserved1 = 0;
    out.isEmpty = true;
    // clear keeps the capacity, so a frame used again and again does not allocate each time.
    out.points.clear();
}

// Parts are written straight into m_out until one of them has points, and only later ones go to
// m_parts. With three layers of which the first is empty, the first two write to m_out and the
// third to m_parts[2], which Add appends. Each Next must be followed by its Add before the next
// call.
LaserFrame& FrameJoiner::Next()
{
    const size_t index = m_index++;
    m_direct = !m_joined;
    if (m_direct) return m_out;
    if (m_parts.size() <= index) m_parts.resize(index + 1);
    return m_parts[index];
}

void FrameJoiner::Add()
{
    if (!m_direct) return m_out.Append(m_parts[m_index - 1]);
    // Append onto an empty frame: nothing for a frame without points, else its points with
    // isEmpty false and the integers as cleared.
    if (m_out.points.empty()) return;
    m_out.reserved0 = 0;
    m_out.reserved1 = 0;
    m_out.isEmpty = false;
    m_joined = true;
}

void FrameJoiner::Finish()
{
    // When no part had points, m_out may still hold the integers and flag of the last part written
    // into it.
    if (!m_joined) ClearFrame(m_out);
}

// ---- CTimedElement -------------------------------------------------------------------------

CTimedElement::CTimedElement(int32_t height)
    : id(g_nextElementId.fetch_add(1, std::memory_order_relaxed)), thumbnailHeight(height),
      m_workers(ThumbnailWorkers::Shared())
{
}

CTimedElement::~CTimedElement()
{
    // The leaf classes cancel first (their parts must outlive a rendering); this is the rest.
    if (m_job) m_workers->CancelAndWait(*m_job);
}

// The source is loaded before Attach, because Attach starts a rendering on a worker that reads it.
void CTimedElement::SetLayer(CLayer* target)
{
    LoadSource(target);
    Attach();
}

void CTimedElement::LoadSource(CLayer* target) { layer = target; }

void CTimedElement::Attach()
{
    DrawPlaceholderThumbnail(false);
    StartThumbnailRender(true);
}

void CTimedElement::ReadTimes(const XmlReader& reader) { ReadXmlFields(reader, kTimeFields, *this); }

int32_t CTimedElement::Length() const
{
    // The difference is taken in 64 bits: from -2000000000 to 2000000000 it is 4000000000, which
    // does not fit and is returned as INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(endTime) - startTime, INT32_MIN, INT32_MAX));
}

int32_t CTimedElement::ThumbnailWidth() const
{
    const int32_t zoom = std::max(1, g_timelineZoom.load(std::memory_order_relaxed));
    const float w = static_cast<float>(int64_t(endTime) - startTime) * (100.0f / static_cast<float>(zoom));
    // An end before the start gives a negative width, which becomes 0; callers that need a raster
    // raise it to 1.
    return std::clamp(TruncSaturate<int32_t>(w), 0, kMaxStripWidth);
}

RgbaRaster CTimedElement::CopyThumbnail() const
{
    std::lock_guard lock(bitmapMutex);
    return thumbnail;
}

void CTimedElement::TakeRenderMutex(std::unique_lock<std::mutex>& lock)
{
    // The owner is set only by LockRender. Locking a std::mutex again on the thread that holds it
    // is undefined, so between LockRender(true) and LockRender(false) that thread gets an
    // exception from the methods that draw, start or cancel a thumbnail; StopThumbnailRender is
    // the exception.
    if (m_renderOwner.load() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    lock = std::unique_lock(m_renderMutex);
}

// The caller holds m_renderMutex. Waiting under it works because RunThumbnailJob does not take
// that mutex itself.
void CTimedElement::CancelLocked()
{
    if (!m_job) return;
    m_workers->CancelAndWait(*m_job);
    m_job.reset();
}

void CTimedElement::LockRender(bool lock)
{
    if (!lock) {
        if (m_heldRenderLock.owns_lock()) {
            // Cleared before the unlock: afterwards another thread may already hold the mutex and
            // have stored its own id, which this would wipe out.
            m_renderOwner.store(std::thread::id());
            m_heldRenderLock.unlock();
        }
        return;
    }
    // Locked into a local first, so m_heldRenderLock is touched only once the mutex is held and
    // stays as it was if TakeRenderMutex throws.
    std::unique_lock<std::mutex> held;
    TakeRenderMutex(held);
    m_heldRenderLock = std::move(held);
    m_renderOwner.store(std::this_thread::get_id());
    CancelLocked();
}

void CTimedElement::CancelThumbnailRender()
{
    std::unique_lock<std::mutex> lock;
    TakeRenderMutex(lock);
    CancelLocked();
}

// Used by the destructors, so it must not throw for a thread that holds the lock through
// LockRender: it then cancels under that lock and leaves it held.
void CTimedElement::StopThumbnailRender() noexcept
{
    if (m_heldRenderLock.owns_lock() && m_renderOwner.load() == std::this_thread::get_id()) {
        CancelLocked();
        return;
    }
    std::unique_lock lock(m_renderMutex);
    CancelLocked();
}

void CTimedElement::StoreThumbnail(RgbaRaster raster, bool placeholder)
{
    std::lock_guard lock(bitmapMutex);
    thumbnail = std::move(raster);
    thumbnailIsPlaceholder = placeholder;
}

void CTimedElement::DrawPlaceholderThumbnail(bool quiet)
{
    std::unique_lock<std::mutex> lock;
    TakeRenderMutex(lock);
    CancelLocked();
    StoreThumbnail(OutlinedBox(std::max(ThumbnailWidth(), 1), thumbnailHeight - 4), true);
    if (quiet || !layer || layer->panelId == 0) return;
    // bitmapMutex is free again here, so the listener may call CopyThumbnail. m_renderMutex is
    // still held: the listener must not start or cancel a rendering of this element on this
    // thread.
    if (CProject* project = g_currentProject.load(); project && project->stripListener)
        project->stripListener->StripChanged(layer->panelId, id);
}

void CTimedElement::StartThumbnailRender(bool async)
{
    std::unique_lock<std::mutex> lock;
    TakeRenderMutex(lock);
    // Not even one square of RenderStrip would fit, so the placeholder stays. An animation has
    // height 33 and squares of 29 pixels; at zoom 1000 one that is 280 units long is 28 pixels
    // wide and is not rendered.
    if (std::max(ThumbnailWidth(), 1) < thumbnailHeight - 4) return;
    CancelLocked();
    auto job = std::make_shared<ThumbnailJob>();
    job->element = this;
    // The panel and listener are copied into the job, so the worker announces the strip without
    // going through layer or the current project.
    if (layer) job->panelId = layer->panelId;
    if (CProject* project = g_currentProject.load()) job->listener = project->stripListener;
    if (async) {
        // The element keeps a reference of its own, which CancelAndWait needs. A synchronous job
        // is not kept in m_job: it runs to its end below with m_renderMutex held.
        m_job = job;
        m_workers->Submit(std::move(job));
    } else {
        RunThumbnailJob(*job);
    }
}

void CTimedElement::InvalidateThumbnail()
{
    DrawPlaceholderThumbnail(false);
    StartThumbnailRender(true);
}

void CTimedElement::RunThumbnailJob(ThumbnailJob& job)
{
    // A cancelled rendering is stored as well, as far as it got. Another thread that cancels waits
    // until this is over, so the placeholder it draws next replaces the partial strip.
    StoreThumbnail(RenderStrip(job.cancel), false);
    if (job.listener && job.panelId != 0) job.listener->StripChanged(job.panelId, id);
}

RgbaRaster CControlElement::RenderStrip(const std::atomic<bool>&)
{
    return OutlinedBox(std::max(ThumbnailWidth(), 1), thumbnailHeight - 4);
}

// ---- effects elements ----------------------------------------------------------------------

void CEffectsElementBase::AddEffect(std::shared_ptr<CEffect> effect) { effects.push_back(std::move(effect)); }

// Appends to out without clearing it and leaves null entries out.
void CEffectsElementBase::CloneEffects(EffectChain& out, CEffectsElementBase* owner) const
{
    for (const auto& effect : effects)
        if (effect) out.push_back(std::shared_ptr<CEffect>(effect->Clone(owner)));
}

void CEffectsElementBase::Attach()
{
    // Effects are attached before the base part, which leads to a rendering that already uses
    // them.
    for (const auto& effect : effects)
        if (effect) effect->Attach(this);
    CVisualElement::Attach();
}

void CEffectsElementBase::WriteEffects(XmlWriter& writer) const
{
    writer.StartElement(L"Effects");
    for (const auto& effect : effects) {
        if (!effect) continue;
        writer.StartElement(L"Effect");
        effect->WriteXml(writer);
        writer.EndElement();
    }
    writer.EndElement();
}

void CEffectsElementBase::ApplyChain(const LaserFrame& source, int32_t t, int32_t count, LaserFrame& out,
                                     EvalScratch::Level& level) const
{
    // A count of 0 leaves the effects out and copies the frame with its flags; assign reuses the
    // memory out already has when it is large enough. Other counts go on to ApplyEffectChain, -1
    // from RenderStrip among them.
    if (count == 0) {
        out.reserved0 = source.reserved0;
        out.reserved1 = source.reserved1;
        out.isEmpty = source.isEmpty;
        out.points.assign(source.points.begin(), source.points.end());
        return;
    }
    int32_t totalFrames = 0, frameIndex = 0;
    ChainFrames(t, totalFrames, frameIndex);
    ApplyEffectChain(source, effects, count, totalFrames, frameIndex, CurrentFrameRate(), out, level.buffers);
}

void CEffectsElementBase::ChainFrames(int32_t t, int32_t& totalFrames, int32_t& frameIndex) const
{
    const ElementTime at = ElementTimeAt(startTime, endTime, t);
    totalFrames = TruncSaturate<int32_t>(static_cast<double>(at.frames));
    frameIndex = TruncSaturate<int32_t>(static_cast<double>(at.frame));
}

void CEffectsElementBase::AppendChainKey(int32_t t, FrameKey& key) const
{
    int32_t totalFrames = 0, frameIndex = 0;
    // Without effects two zeros are added in place of the frame numbers, so these do not make the
    // key differ from one time to the next when the picture itself stays the same.
    if (!effects.empty()) ChainFrames(t, totalFrames, frameIndex);
    key.Add(totalFrames);
    key.Add(frameIndex);
}

LaserFrame CEffectsElementBase::GetFrameAt(int32_t t, int32_t count) const
{
    // One scratch per thread: calls on different threads do not share buffers, and later calls on
    // the same thread find them already grown.
    thread_local EvalScratch scratch;
    LaserFrame out;
    GetFrameInto(t, count, out, scratch, 1);
    return out;
}

RgbaRaster CEffectsElementBase::RenderStrip(const std::atomic<bool>& cancel)
{
    const int w = std::max(ThumbnailWidth(), 1);
    const int h = thumbnailHeight - 4;
    RgbaRaster strip = OutlinedBox(w, h);
    // Besides having nothing to draw, a step of 0 in the loop below would never end.
    if (h <= 0) return strip;
    const int32_t zoom = std::max(1, g_timelineZoom.load(std::memory_order_relaxed));
    const float step = -100.0f / static_cast<float>(zoom);
    EvalScratch scratch;
    LaserFrame frame;
    RgbaRaster square;
    // Each square shows the frame at the time of its left edge: at zoom 1000 the step is -0.1, so
    // x = 29 gives startTime + 290. A strip 100 wide with squares of 29 has them at 0, 29 and 58;
    // the last 13 columns keep just the outer outline.
    for (int x = 0; x <= w - h; x += h) {
        // Tested once per square, so a thread that cancels waits for one frame at most.
        if (cancel.load(std::memory_order_relaxed)) break;
        const int64_t t = int64_t(startTime) - TruncSaturate<int32_t>(static_cast<float>(x) / step);
        GetFrameInto(static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)), -1, frame, scratch, 1);
        // The picture inside the square's outline, which would otherwise cover the field's edges.
        DrawFrameBitmap(frame.points, std::max(h - 2, 0), square);
        for (int y = 0; y < square.Height(); ++y)
            for (int i = 0; i < square.Width(); ++i) strip.SetPixel(x + 1 + i, 1 + y, square.Pixel(i, y));
        FrameRect(strip, x, 0, x + h, h);
    }
    return strip;
}

// ---- CAnimation ----------------------------------------------------------------------------

CAnimation::CAnimation() : CEffectsElementBase(33) {}

CAnimation::CAnimation(XmlReader& reader) : CEffectsElementBase(33)
{
    // The times are attributes of the start tag, so they are read before ReadChildren moves the
    // reader on.
    ReadTimes(reader);
    ReadChildren(reader, [&] {
        if (reader.IsStart(L"Effect"))
            AddEffect(CreateEffectFromXml(reader));
        else if (reader.IsStart(L"FrameSource"))
            frameSource = CreateFrameSourceFromXml(reader);
    });
}

// Cancelled while frameSource and this class's GetFrameInto still exist; in the base destructor a
// virtual call would no longer reach them.
CAnimation::~CAnimation() { StopThumbnailRender(); }

// Sets the layer directly, without SetLayer, so nothing is drawn or rendered yet. With the end
// equal to the start it gives an empty frame at every time until endTime is raised.
std::shared_ptr<CAnimation> MakeAnimation(int32_t start, CLayer* target)
{
    auto animation = std::make_shared<CAnimation>();
    animation->layer = target;
    animation->startTime = start;
    animation->endTime = start;
    return animation;
}

void CAnimation::LoadSource(CLayer* target)
{
    layer = target;
    CProject* project = g_currentProject.load();
    if (frameSource && project) frameSource->Load(project->ildaCache);
}

void CAnimation::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Animation");
    WriteEffects(writer);
    if (frameSource) frameSource->WriteXml(writer);
}

void CAnimation::GetFrameInto(int32_t t, int32_t count, LaserFrame& out, EvalScratch& scratch, int32_t depth) const
{
    // The end is exclusive: an element from 0 to 1000 shows at 999 and not at 1000, where one
    // starting there takes over.
    if (!frameSource || t < startTime || t >= endTime) return ClearFrame(out);
    EvalScratch::Level& level = scratch.At(depth);
    frameSource->GetFrameInto(ElementTimeAt(startTime, endTime, t), level.source);
    ApplyChain(level.source, t, count, out, level);
}

void CAnimation::AppendFrameKey(int32_t t, FrameKey& key, int32_t&, int32_t) const
{
    key.Add(reinterpret_cast<intptr_t>(this));
    // These tests must stay the same as in GetFrameInto, or a key could describe a frame that is
    // not the one evaluated. The 0 or 1 tells an empty frame from an active one.
    if (!frameSource || t < startTime || t >= endTime) return key.Add(0);
    key.Add(1);
    frameSource->AppendFrameKey(ElementTimeAt(startTime, endTime, t), key);
    AppendChainKey(t, key);
}

// ---- CEffectElement ------------------------------------------------------------------------

CEffectElement::CEffectElement() : CEffectsElementBase(20) {}

CEffectElement::CEffectElement(XmlReader& reader) : CEffectsElementBase(20)
{
    ReadTimes(reader);
    ReadChildren(reader, [&] {
        if (reader.IsStart(L"Effect")) AddEffect(CreateEffectFromXml(reader));
    });
}

CEffectElement::~CEffectElement() { StopThumbnailRender(); }

void CEffectElement::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"EffectElement");
    WriteEffects(writer);
}

void CEffectElement::GetFrameInto(int32_t t, int32_t count, LaserFrame& out, EvalScratch& scratch, int32_t depth) const
{
    // A source layer can hold effect elements that read further layers; the depth limit ends such
    // a chain even when it leads back to its start.
    if (t < startTime || t >= endTime || !layer || layer->sources.empty() || depth > kMaxSourceDepth)
        return ClearFrame(out);
    // Only the outermost call refills the budget; nested ones go on with what is left in the
    // shared scratch.
    if (depth <= 1) scratch.visitsLeft = kMaxLayerVisits;
    EvalScratch::Level& level = scratch.At(depth);
    FrameJoiner joined(level.source, level.parts);
    for (const CLayer* source : layer->sources) {
        source->GetFrameInto(t, joined.Next(), scratch, depth + 1);
        joined.Add();
    }
    joined.Finish();
    ApplyChain(level.source, t, count, out, level);
}

void CEffectElement::AppendFrameKey(int32_t t, FrameKey& key, int32_t& visitsLeft, int32_t depth) const
{
    key.Add(reinterpret_cast<intptr_t>(this));
    if (t < startTime || t >= endTime || !layer || layer->sources.empty() || depth > kMaxSourceDepth) return key.Add(0);
    if (depth <= 1) visitsLeft = kMaxLayerVisits;
    key.Add(1);
    // Keys are added in the order in which GetFrameInto joins the layers, with visitsLeft in the
    // role of the scratch's budget.
    for (const CLayer* source : layer->sources) source->AppendFrameKey(t, key, visitsLeft, depth + 1);
    AppendChainKey(t, key);
}

// ---- DMX and TTL elements ------------------------------------------------------------------

CDmxElement::CDmxElement(int32_t start, CLayer* target, int32_t channelCount) : CControlElement(17)
{
    startTime = start;
    layer = target;
    for (int32_t i = 0; i < channelCount; ++i) channels.push_back(std::make_shared<CDmxConstant>());
}

CDmxElement::CDmxElement(XmlReader& reader) : CControlElement(17)
{
    ReadTimes(reader);
    ReadChildren(reader, [&] {
        if (reader.IsStart(L"DmxChannel")) channels.push_back(CreateDmxChannelFromXml(reader));
    });
}

CDmxElement::~CDmxElement() { StopThumbnailRender(); }

std::shared_ptr<CDmxElement> CDmxElement::CopyAtTime(const CDmxElement& source, int32_t start, CLayer* target)
{
    auto copy = std::make_shared<CDmxElement>(start, target, 0);
    const int64_t end = int64_t(start) + source.Length();
    // The end is computed in 64 bits, clamped and then snapped, so the copy's length can differ
    // from the source's; the start is taken as given.
    copy->endTime = SnapToFrame(static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX)));
    {
        // A worker may be storing the source's strip at this moment. The copy needs no lock, as no
        // other thread knows it yet.
        std::lock_guard lock(source.bitmapMutex);
        copy->thumbnail = source.thumbnail;
        copy->thumbnailIsPlaceholder = source.thumbnailIsPlaceholder;
    }
    // A null channel becomes a constant one, so the channels after it keep their positions.
    for (const auto& channel : source.channels)
        copy->channels.push_back(channel ? std::shared_ptr<CDmxChannel>(channel->Clone()) : std::make_shared<CDmxConstant>());
    return copy;
}

std::wstring CDmxElement::GetTypeName() const { return LoadStringResource(str::DmxElement); }

void CDmxElement::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"DmxElement");
    if (channels.empty()) return;
    writer.StartElement(L"DmxChannels");
    for (const auto& channel : channels) {
        writer.StartElement(L"DmxChannel");
        // A null channel still gets its empty element, unlike a null effect in WriteEffects,
        // because leaving it out would shift the channels after it.
        if (channel) channel->WriteXml(writer);
        writer.EndElement();
    }
    writer.EndElement();
}

CTtlElement::CTtlElement() : CControlElement(17) {}

CTtlElement::CTtlElement(XmlReader& reader) : CControlElement(17)
{
    ReadTimes(reader);
    if (const auto value = reader.Attribute(L"ttlValue")) {
        // Written unsigned: the bits of a value with the top bit set read back as they were.
        long long bits = 0;
        try {
            bits = ParseInt64(*value);
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument("invalid stoi argument");
        } catch (const std::out_of_range&) {
            throw std::out_of_range("stoi argument out of range");
        }
        // Both the signed and the unsigned form are accepted: -1 and 4294967295 each give -1,
        // while 4294967296 throws.
        if (bits < INT32_MIN || bits > UINT32_MAX) throw std::out_of_range("stoi argument out of range");
        ttlValue = static_cast<int32_t>(static_cast<uint32_t>(bits));
    }
    if (const auto type = reader.Attribute(L"ttlElementType"); type && *type == L"SingleValue") ttlElementType = 0;
    // Moves past any content, so the caller goes on after this element.
    if (!reader.IsEmptyElement()) reader.SkipElement();
}

CTtlElement::~CTtlElement() { StopThumbnailRender(); }

void CTtlElement::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"TtlElement");
    writer.AttributeInt(L"ttlValue", static_cast<uint32_t>(ttlValue));
    writer.Attribute(L"ttlElementType", L"SingleValue");
}

std::shared_ptr<CTimedElement> CreateTimedElementFromXml(XmlReader& reader)
{
    const std::wstring type = reader.XsiType();
    if (type == L"Animation") return std::make_shared<CAnimation>(reader);
    if (type == L"TtlElement") return std::make_shared<CTtlElement>(reader);
    if (type == L"DmxElement") return std::make_shared<CDmxElement>(reader);
    if (type == L"EffectElement") return std::make_shared<CEffectElement>(reader);
    // An unknown type is skipped whole and gives null, which callers have to expect.
    if (!reader.IsEmptyElement()) reader.SkipElement();
    return nullptr;
}
