#include "model/IldaSource.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/CurrentProject.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"

namespace {

// The frame period, or 0 while none usable is set.
float Period()
{
    const float p = g_framePeriodMs.load(std::memory_order_relaxed);
    return p > 0.0f && std::isfinite(p) ? p : 0.0f;
}

// The project frame that time t falls in: floor(t / p) in double, as int32.
int64_t ProjectFrame(int32_t t, float p)
{
    return TruncSaturate<int32_t>(std::floor(static_cast<double>(static_cast<float>(t)) / static_cast<double>(p)));
}

// The project frames of an element of length ms, to the nearest whole number.
int64_t ProjectFrames(int32_t length, float p)
{
    return TruncSaturate<int32_t>(std::round(static_cast<double>(length) / static_cast<double>(p)));
}

// a mod n in 0 ... n - 1 (n > 0), so that hostile times never index before the range.
int64_t Mod(int64_t a, int64_t n)
{
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

const wchar_t* ModeName(AnimationMode mode)
{
    switch (mode) {
    case AnimationMode::FrameBased: return L"FrameBased";
    case AnimationMode::Morph: return L"Morph";
    case AnimationMode::MultiMorph: return L"MultiMorph";
    default: return L"TimeBased";
    }
}

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// int(float(b - a) * K + float(a)) for one coordinate or channel.
int Blend(int a, int b, float k) { return TruncSaturate<int>(static_cast<float>(b - a) * k + static_cast<float>(a)); }

}  // namespace

CIldaSource::CIldaSource(XmlReader& reader)
{
    if (auto v = reader.Attribute(L"firstIldaFrame")) firstIldaFrame = ParseInt(*v);
    if (auto v = reader.Attribute(L"lastIldaFrame")) lastIldaFrame = ParseInt(*v);
    if (auto v = reader.Attribute(L"repeatValue")) repeatValue = ParseInt(*v);
    if (auto v = reader.Attribute(L"ildaFileName")) ildaFileName = *v;
    if (auto v = reader.Attribute(L"animationMode")) {
        for (AnimationMode mode : {AnimationMode::TimeBased, AnimationMode::FrameBased, AnimationMode::Morph, AnimationMode::MultiMorph}) {
            if (*v == ModeName(mode)) animationMode = mode;
        }
    }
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
    ildaFileName = source->ildaFileName;
    firstIldaFrame = source->firstIldaFrame;
    lastIldaFrame = source->lastIldaFrame;
    animationMode = source->animationMode;
    repeatValue = source->repeatValue;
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
    writer.AttributeInt(L"firstIldaFrame", firstIldaFrame);
    writer.AttributeInt(L"lastIldaFrame", lastIldaFrame);
    writer.Attribute(L"ildaFileName", ildaFileName);
    writer.AttributeInt(L"repeatValue", repeatValue);
    writer.Attribute(L"animationMode", ModeName(animationMode));
    if (morph) {
        writer.StartElement(L"Morph");
        writer.Attribute(L"ildaFileName", morph->ildaFileName);
        writer.AttributeInt(L"endFrameNumber", morph->endFrameNumber);
        writer.EndElement();
    }
}

const LaserFrame* CIldaSource::FrameAt(int64_t index) const
{
    if (!ildaFile || index < 0 || index >= static_cast<int64_t>(ildaFile->frames.size())) return nullptr;
    return &ildaFile->frames[static_cast<size_t>(index)];
}

LaserFrame CIldaSource::RangeFrame(int64_t k) const
{
    const int64_t index = lastIldaFrame > firstIldaFrame ? int64_t(firstIldaFrame) + k : int64_t(firstIldaFrame) - k;
    const LaserFrame* frame = FrameAt(index);
    return frame ? *frame : LaserFrame{};
}

LaserFrame CIldaSource::GetFrameAt(int32_t t, int32_t length) const
{
    if (!ildaFile) return {};
    switch (animationMode) {
    case AnimationMode::TimeBased: return TimeBasedFrame(t, length);
    case AnimationMode::FrameBased: {
        const float p = Period();
        if (p == 0.0f) return RangeFrame(0);
        return RangeFrame(Mod(ProjectFrame(t, p), GetFrameCount()));
    }
    case AnimationMode::Morph: return MorphFrame(t, length);
    case AnimationMode::MultiMorph: return MultiMorphFrame(t, length);
    }
    // A mode number no file names plays as time based, as it is written.
    return TimeBasedFrame(t, length);
}

LaserFrame CIldaSource::TimeBasedFrame(int32_t t, int32_t length) const
{
    const int64_t n = GetFrameCount();
    // No passes (or a negative count from a file) show the first frame throughout.
    if (repeatValue <= 0) return RangeFrame(0);
    const float frameLength = static_cast<float>(length) / static_cast<float>(int64_t(repeatValue) * n);
    const float q = static_cast<float>(t) / frameLength;
    return RangeFrame(Mod(TruncSaturate<int32_t>(std::floor(static_cast<double>(q))), n));
}

LaserFrame CIldaSource::MorphFrame(int32_t t, int32_t length) const
{
    const float p = Period();
    if (!morph || !morph->IsPrepared() || repeatValue <= 0 || p == 0.0f) return RangeFrame(0);
    const int64_t cycle = ProjectFrames(length, p) / repeatValue;
    // A cycle of one project frame has no steps to morph through.
    if (cycle <= 1) return RangeFrame(0);
    LaserFrame out;
    morph->GetFrameAt(static_cast<int32_t>(Mod(ProjectFrame(t, p), cycle)), static_cast<int32_t>(cycle - 1), out);
    out.isEmpty = out.points.empty();
    return out;
}

LaserFrame CIldaSource::MultiMorphFrame(int32_t t, int32_t length) const
{
    const int64_t n = GetFrameCount();
    const float p = Period();
    if (n <= 1 || repeatValue <= 0 || p == 0.0f) return RangeFrame(0);
    const int64_t total = ProjectFrames(length, p);
    const int64_t f = ProjectFrame(t, p);
    if (int64_t(repeatValue) * n >= total) return TimeBasedFrame(t, length);
    const int64_t seg = total / ((n - 1) * repeatValue);
    // A transition of one project frame has no steps between its two frames.
    if (seg <= 1) return RangeFrame(0);
    const int64_t phase = Mod(f, seg);
    const int64_t k = Mod(f / seg, n);
    const bool forward = lastIldaFrame > firstIldaFrame;
    const int64_t index = forward ? firstIldaFrame + k : firstIldaFrame - k;
    const int64_t next = k + 1 < n ? (forward ? index + 1 : index - 1) : firstIldaFrame;
    const LaserFrame* a = FrameAt(index);
    const LaserFrame* b = FrameAt(next);
    if (!a || !b) return {};

    LaserFrame resampled;
    const std::vector<LaserPoint>* pa = &a->points;
    const std::vector<LaserPoint>* pb = &b->points;
    if (pa->size() < pb->size()) {
        ResampleFrame(*a, static_cast<int32_t>(pb->size()), resampled);
        pa = &resampled.points;
    } else if (pb->size() < pa->size()) {
        ResampleFrame(*b, static_cast<int32_t>(pa->size()), resampled);
        pb = &resampled.points;
    }
    const float K = static_cast<float>(phase) / static_cast<float>(seg - 1);
    LaserFrame out;
    out.isEmpty = false;
    const size_t count = std::min(pa->size(), pb->size());
    out.points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const LaserPoint& A = (*pa)[i];
        const LaserPoint& B = (*pb)[i];
        LaserPoint q;
        q.x = static_cast<int16_t>(Blend(A.x, B.x, K));
        q.y = static_cast<int16_t>(Blend(A.y, B.y, K));
        q.z = static_cast<int16_t>(Blend(A.z, B.z, K));
        const uint32_t r = static_cast<uint32_t>(Blend(Channel(A.colour, 0), Channel(B.colour, 0), K)) & 0xFF;
        const uint32_t g = static_cast<uint32_t>(Blend(Channel(A.colour, 8), Channel(B.colour, 8), K)) & 0xFF;
        const uint32_t bl = static_cast<uint32_t>(Blend(Channel(A.colour, 16), Channel(B.colour, 16), K)) & 0xFF;
        q.colour = r | g << 8 | bl << 16;
        out.points.push_back(q);
    }
    return out;
}
