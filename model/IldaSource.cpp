#include "model/IldaSource.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/CurrentProject.h"
#include "platform/Folders.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace {

// The frame period, or 0 while none usable is set.
float Period()
{
    const float p = g_framePeriodMs.load(std::memory_order_relaxed);
    return p > 0.0f && std::isfinite(p) ? p : 0.0f;
}

// a mod n in 0 ... n - 1 (n > 0), so that hostile times never index before the range.
int64_t Mod(int64_t a, int64_t n)
{
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// A mode number without a name is written as time based.
constexpr std::wstring_view kModeNames[] = {L"TimeBased", L"FrameBased", L"Morph", L"MultiMorph"};
using SourceField = XmlField<CIldaSource>;
constexpr SourceField kSourceFields[] = {
    SourceField::Int(L"firstIldaFrame", &CIldaSource::firstIldaFrame),
    SourceField::Int(L"lastIldaFrame", &CIldaSource::lastIldaFrame),
    SourceField::Text(L"ildaFileName", &CIldaSource::ildaFileName),
    SourceField::Int(L"repeatValue", &CIldaSource::repeatValue),
    SourceField::Enum<&CIldaSource::animationMode>(L"animationMode", kModeNames),
};

// int(float(b - a) * K + float(a)) for one coordinate or channel.
int Blend(int a, int b, float k) { return TruncSaturate<int>(static_cast<float>(b - a) * k + static_cast<float>(a)); }

LaserPoint BlendPoint(const LaserPoint& a, const LaserPoint& b, float k)
{
    LaserPoint q;
    q.x = static_cast<int16_t>(Blend(a.x, b.x, k));
    q.y = static_cast<int16_t>(Blend(a.y, b.y, k));
    q.z = static_cast<int16_t>(Blend(a.z, b.z, k));
    q.colour = MakeColour(static_cast<uint32_t>(Blend(ColourRed(a.colour), ColourRed(b.colour), k)),
                          static_cast<uint32_t>(Blend(ColourGreen(a.colour), ColourGreen(b.colour), k)),
                          static_cast<uint32_t>(Blend(ColourBlue(a.colour), ColourBlue(b.colour), k)));
    return q;
}

// out becomes a copy of frame (or an empty frame) in out's own storage.
void CopyFrame(const LaserFrame* frame, LaserFrame& out)
{
    static const LaserFrame kEmpty;
    const LaserFrame& from = frame ? *frame : kEmpty;
    out.reserved0 = from.reserved0;
    out.reserved1 = from.reserved1;
    out.isEmpty = from.isEmpty;
    out.points.assign(from.points.begin(), from.points.end());
}

}  // namespace

std::pair<int32_t, int32_t> RepeatRange(AnimationMode mode) { return {mode == AnimationMode::FrameBased ? 0 : 1, kMaxRepeatValue}; }

CIldaSource::CIldaSource(XmlReader& reader)
{
    ReadXmlFields(reader, kSourceFields, *this);
    // A hand-edited file may hold any number; the repeat box steps only within the range.
    const auto [lowest, highest] = RepeatRange(animationMode);
    repeatValue = std::clamp(repeatValue, lowest, highest);
    if (reader.IsEmptyElement()) return;
    const int depth = reader.Depth();
    while (reader.ReadOrThrow()) {
        if (reader.NodeType() == XmlNodeType::EndElement && reader.Depth() == depth) break;
        if (reader.IsStart(L"Morph")) morph = std::make_unique<IldaMorph>(reader);
    }
}

CIldaSource::CIldaSource(const CIldaSource& other)
    : CFrameSource(),
      ildaFile(other.ildaFile),
      ildaFileName(other.ildaFileName),
      animationMode(other.animationMode),
      morph(other.morph ? std::make_unique<IldaMorph>(*other.morph) : nullptr),
      firstIldaFrame(other.firstIldaFrame),
      lastIldaFrame(other.lastIldaFrame),
      repeatValue(other.repeatValue)
{
}

void CIldaSource::Load(IIldaFileProvider& files)
{
    ildaFile = files.AcquireIldaFile(ildaFileName);
    if (!ildaFile) throw std::runtime_error("Unable to load ILDASource ILDA file.");
    if (ildaFile->frames.empty()) throw std::runtime_error("ILDASource ILDA file has no frames.");
    // Frame numbers from a hand-edited file may lie anywhere: the range is kept inside the file.
    const auto lastIndex = static_cast<int32_t>(ildaFile->frames.size() - 1);
    firstIldaFrame = std::clamp(firstIldaFrame, 0, lastIndex);
    lastIldaFrame = std::clamp(lastIldaFrame, 0, lastIndex);
    if (morph) {
        morph->ildaFile = files.AcquireIldaFile(morph->ildaFileName);
        if (!morph->ildaFile) throw std::runtime_error("Can't load Morph ending ILDA file.");
        if (morph->ildaFile->frames.empty()) throw std::runtime_error("Invalid Morph ending ILDA file.");
        morph->endFrameNumber = std::clamp(morph->endFrameNumber, 0, static_cast<int32_t>(morph->ildaFile->frames.size() - 1));
        morph->SetStartFrame(ildaFile, firstIldaFrame);
        morph->Prepare();
    }
}

std::unique_ptr<CFrameSource> CIldaSource::Clone() const { return std::make_unique<CIldaSource>(*this); }

void CIldaSource::CopyFrom(const CFrameSource& other)
{
    const auto* source = dynamic_cast<const CIldaSource*>(&other);
    if (!source || source == this) return;
    CopyXmlFields(kSourceFields, *source, *this);
    ildaFile = source->ildaFile;
}

void CIldaSource::SetIldaFile(IldaCacheEntry& entry)
{
    ildaFile = &entry.file;
    ildaFileName = GetFileName(entry.file.path);
    firstIldaFrame = 0;
    lastIldaFrame = static_cast<int32_t>(entry.file.frames.size()) - 1;
}

int32_t CIldaSource::GetFrameCount() const
{
    const int64_t n = std::llabs(int64_t(lastIldaFrame) - int64_t(firstIldaFrame)) + 1;
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

void CIldaSource::WriteAttributes(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"IldaSource");
    WriteXmlFields(writer, kSourceFields, *this);
    if (morph) morph->WriteXml(writer);
}

const LaserFrame* CIldaSource::FrameAt(int64_t index) const
{
    if (!ildaFile || index < 0 || index >= static_cast<int64_t>(ildaFile->frames.size())) return nullptr;
    return &ildaFile->frames[static_cast<size_t>(index)];
}

void CIldaSource::RangeFrame(int64_t k, LaserFrame& out) const
{
    const int64_t index = lastIldaFrame > firstIldaFrame ? int64_t(firstIldaFrame) + k : int64_t(firstIldaFrame) - k;
    CopyFrame(FrameAt(index), out);
}

// What the source shows at a time, as the few numbers the frame is made from; GetFrameInto
// draws it and AppendFrameKey reports it, so equal selections give equal frames.
CIldaSource::Selection CIldaSource::Select(const ElementTime& at) const
{
    if (!ildaFile) return {Selection::Empty};
    switch (animationMode) {
    case AnimationMode::TimeBased: return TimeBasedSelection(at);
    case AnimationMode::FrameBased: {
        if (Period() == 0.0f) return {Selection::Range, 0};
        return {Selection::Range, Mod(at.frame, GetFrameCount())};
    }
    case AnimationMode::Morph: {
        if (!morph || !morph->IsPrepared() || repeatValue <= 0 || Period() == 0.0f) return {Selection::Range, 0};
        const int64_t cycle = at.frames / repeatValue;
        // A cycle of one project frame has no steps to morph through.
        if (cycle <= 1) return {Selection::Range, 0};
        return {Selection::Morph, Mod(at.frame, cycle), cycle - 1};
    }
    case AnimationMode::MultiMorph: {
        const int64_t n = GetFrameCount();
        if (n <= 1 || repeatValue <= 0 || Period() == 0.0f) return {Selection::Range, 0};
        const int64_t total = at.frames;
        if (int64_t(repeatValue) * n >= total) return TimeBasedSelection(at);
        const int64_t seg = total / ((n - 1) * repeatValue);
        // A transition of one project frame has no steps between its two frames.
        if (seg <= 1) return {Selection::Range, 0};
        return {Selection::Blend, Mod(at.frame / seg, n), Mod(at.frame, seg), seg};
    }
    }
    // A mode number no file names plays as time based, as it is written.
    return TimeBasedSelection(at);
}

CIldaSource::Selection CIldaSource::TimeBasedSelection(const ElementTime& at) const
{
    const int64_t n = GetFrameCount();
    // No passes (or a negative count from a file) show the first frame throughout.
    if (repeatValue <= 0) return {Selection::Range, 0};
    const int64_t shown = int64_t(repeatValue) * n;
    // Frames that last a whole number of project frames each show for exactly that many grid
    // frames: the times a show samples lie up to a ms either side of the frames' own starts.
    if (Period() != 0.0f && at.frames > 0 && at.frames % shown == 0) return {Selection::Range, Mod(at.frame / (at.frames / shown), n)};
    // Otherwise frame k of the passes shows from k x length / shown ms on, divided exactly.
    if (at.length <= 0) return {Selection::Range, 0};
    const __int128 passed = __int128(at.t) * shown;
    __int128 k = passed / at.length;
    if (passed % at.length != 0 && passed < 0) --k;
    const __int128 r = k % n;
    return {Selection::Range, static_cast<int64_t>(r < 0 ? r + n : r)};
}

void CIldaSource::AppendFrameKey(const ElementTime& at, FrameKey& key) const
{
    const Selection selection = Select(at);
    key.Add(selection.kind);
    key.Add(selection.a);
    key.Add(selection.b);
    key.Add(selection.c);
}

void CIldaSource::GetFrameInto(const ElementTime& at, LaserFrame& out) const
{
    const Selection selection = Select(at);
    switch (selection.kind) {
    case Selection::Empty: return CopyFrame(nullptr, out);
    case Selection::Range: return RangeFrame(selection.a, out);
    case Selection::Morph:
        CopyFrame(nullptr, out);
        morph->GetFrameAt(static_cast<int32_t>(selection.a), static_cast<int32_t>(selection.b), out);
        out.isEmpty = out.points.empty();
        return;
    case Selection::Blend: return BlendFrames(selection.a, selection.b, selection.c, out);
    }
}

void CIldaSource::BlendFrames(int64_t k, int64_t phase, int64_t seg, LaserFrame& out) const
{
    const int64_t n = GetFrameCount();
    const bool forward = lastIldaFrame > firstIldaFrame;
    const int64_t index = forward ? firstIldaFrame + k : firstIldaFrame - k;
    const int64_t next = k + 1 < n ? (forward ? index + 1 : index - 1) : firstIldaFrame;
    const LaserFrame* a = FrameAt(index);
    const LaserFrame* b = FrameAt(next);
    if (!a || !b) return CopyFrame(nullptr, out);

    const float K = static_cast<float>(phase) / static_cast<float>(seg - 1);
    const std::vector<LaserPoint>& pa = a->points;
    const std::vector<LaserPoint>& pb = b->points;
    // The smaller frame is resampled into out and blended in place, point by point, so that
    // out's storage is the only buffer.
    if (pa.size() < pb.size()) {
        ResampleFrame(*a, static_cast<int32_t>(pb.size()), out);
        for (size_t i = 0; i < out.points.size(); ++i) out.points[i] = BlendPoint(out.points[i], pb[i], K);
    } else if (pb.size() < pa.size()) {
        ResampleFrame(*b, static_cast<int32_t>(pa.size()), out);
        for (size_t i = 0; i < out.points.size(); ++i) out.points[i] = BlendPoint(pa[i], out.points[i], K);
    } else {
        out.points.resize(pa.size());
        for (size_t i = 0; i < pa.size(); ++i) out.points[i] = BlendPoint(pa[i], pb[i], K);
    }
    out.reserved0 = 0;
    out.reserved1 = 0;
    out.isEmpty = false;
}
