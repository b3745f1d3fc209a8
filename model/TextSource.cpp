#include "model/TextSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "core/LaserClipRect.h"
#include "model/CurrentProject.h"
#include "platform/FontOutlines.h"
#include "platform/Numbers.h"
#include "platform/Saturate.h"
#include "platform/TextLayout.h"
#include "platform/TextPath.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace {

constexpr double kFieldSize = 65535.0;
constexpr float kFlatness = 0.25f;
constexpr double kLitSpacing = 200.0;
// Vertices become whole laser units afterwards, which moves each end of a step by less than one
// unit per axis: interpolating this much closer keeps every whole-unit lit step within 200.
constexpr double kInterpolationSpacing = kLitSpacing - 1.5;
// The best-fit width search: from this layout width in steps of kBestFitStep.
constexpr double kBestFitStartWidth = 1000.0;
constexpr double kBestFitStep = 10.0;
constexpr int64_t kBestFitMaxSteps = int64_t{1} << 27;

constexpr std::wstring_view kFitNames[] = {L"BestFit", L"FitWidth", L"FitHeight", L"Scroll", L"ScrollRight"};
constexpr std::wstring_view kAlignmentNames[] = {L"Near", L"Center", L"Far"};

using TextSourceField = XmlField<CTextSource>;
constexpr TextSourceField kScaleFields[] = {
    TextSourceField::Double(L"xScale", &CTextSource::xScale),
    TextSourceField::Double(L"yScale", &CTextSource::yScale),
};

// White space as the C library's isspace sees it in the C locale.
bool IsCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

bool IsBlank(const std::wstring& text) { return std::all_of(text.begin(), text.end(), IsCSpace); }

// The attribute's value as one of names (exactly, case included), or current when absent.
template <typename Enum, size_t N>
Enum ReadName(const XmlReader& reader, std::wstring_view attribute, const std::wstring_view (&names)[N], Enum current)
{
    const std::optional<std::wstring> value = reader.Attribute(attribute);
    if (!value) return current;
    for (size_t i = 0; i < N; ++i) {
        if (*value == names[i]) return static_cast<Enum>(i);
    }
    throw std::runtime_error("Invalid value.");
}

template <typename Enum, size_t N>
std::wstring_view NameOf(const std::wstring_view (&names)[N], Enum value)
{
    const auto i = static_cast<int32_t>(value);
    return i >= 0 && static_cast<size_t>(i) < N ? names[i] : names[0];
}

TextAlign ToTextAlign(TextAlignment a)
{
    switch (a) {
    case TextAlignment::Center: return TextAlign::Center;
    case TextAlignment::Far: return TextAlign::Far;
    default: return TextAlign::Near;
    }
}

int16_t Axis(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The frame period, or 0 while none usable is set.
float UsableFramePeriod()
{
    const float p = g_framePeriodMs.load(std::memory_order_relaxed);
    return p > 0.0f && std::isfinite(p) ? p : 0.0f;
}

// The layout width of the best fit: from 1000 the width shrinks in steps of 10 while the
// wrapped text's lines take less than the layout's height (width x ratio), then grows until
// they fit. The lines a text takes never increase with the width, so the same grid width is
// found by bisection, in a few layouts even for long text.
double BestFitWidth(const TextLayout& layout, const TextFormat& format, double ratio)
{
    const auto width = [](int64_t k) { return kBestFitStartWidth + kBestFitStep * static_cast<double>(k); };
    // Above 0 the lines do not fit the layout's height.
    const auto excess = [&](int64_t k) {
        const double w = width(k);
        return static_cast<double>(layout.MeasureHeight(static_cast<float>(w), format)) - w * ratio;
    };
    const double first = excess(0);
    if (first == 0) return width(0);
    if (first > 0) {
        // The first wider grid width that fits.
        int64_t lo = 0, hi = 1;
        while (excess(hi) > 0) {
            lo = hi;
            if (hi >= kBestFitMaxSteps) return width(hi);
            hi *= 2;
        }
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (excess(mid) > 0 ? lo : hi) = mid;
        }
        return width(hi);
    }
    // Shrinking: the first narrower grid width where the text no longer fits with room; at width
    // 0 it never does. It is taken when it fits exactly, else the width before it.
    const int64_t zero = static_cast<int64_t>(kBestFitStartWidth / kBestFitStep);
    int64_t lo = 0, hi = zero;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (excess(-mid) < 0 ? lo : hi) = mid;
    }
    return excess(-hi) == 0 ? width(-hi) : width(-lo);
}

}  // namespace

struct CTextSource::Layout {
    std::wstring text;
    std::wstring fontName;
    LayoutKind kind = LayoutKind::Line;
    TextAlignment horizAlignment = TextAlignment::Near;
    TextAlignment vertAlignment = TextAlignment::Near;
    double ratio = 0;  // height / width of the rectangle (wrapped layouts only)
    TextPath flat;     // flattened outlines in path coordinates, em size 100
    RectF bounds;
};

CTextSource::CTextSource(XmlReader& reader)
{
    if (const std::optional<std::wstring> font = reader.Attribute(L"font")) fontName = font->substr(0, font->find(L','));
    ReadXmlFields(reader, kScaleFields, *this);
    horizAlignment = ReadName(reader, L"horizAlignment", kAlignmentNames, horizAlignment);
    vertAlignment = ReadName(reader, L"vertAlignment", kAlignmentNames, vertAlignment);
    fitType = ReadName(reader, L"fitType", kFitNames, fitType);
    if (const std::optional<std::wstring> value = reader.Attribute(L"color")) {
        const auto argb = static_cast<uint32_t>(ParseInt(*value));
        color = MakeColour((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    }
    if (!reader.IsEmptyElement()) {
        const int depth = reader.Depth();
        double x = centerX, y = centerY;
        while (reader.ReadOrThrow()) {
            if (reader.NodeType() == XmlNodeType::EndElement && reader.Depth() == depth) break;
            if (reader.IsEnd(L"Text")) {
                text = reader.CurrentText();
            } else if (reader.IsEnd(L"X")) {
                x = ParseDouble(reader.CurrentText());
            } else if (reader.IsEnd(L"Y")) {
                y = ParseDouble(reader.CurrentText());
            } else if (reader.IsEnd(L"Center")) {
                centerX = static_cast<float>(x);
                centerY = static_cast<float>(y);
                RenderText();
            }
        }
    }
    RenderText();
}

CTextSource::CTextSource(const CTextSource& other) = default;

std::unique_ptr<CFrameSource> CTextSource::Clone() const
{
    auto clone = std::make_unique<CTextSource>(*this);
    clone->RenderText();
    return clone;
}

void CTextSource::CopyFrom(const CFrameSource& other)
{
    const auto* source = dynamic_cast<const CTextSource*>(&other);
    if (!source || source == this) return;
    text = source->text;
    centerX = source->centerX;
    centerY = source->centerY;
    xScale = source->xScale;
    yScale = source->yScale;
    color = source->color;
    fitType = source->fitType;
    vertAlignment = source->vertAlignment;
    horizAlignment = source->horizAlignment;
    fontName = source->fontName;
    if (source->m_layout) m_layout = source->m_layout;
    RenderText();
}

void CTextSource::WriteAttributes(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"TextSource");
    writer.Attribute(L"font", fontName + L", 100pt");
    WriteXmlFields(writer, kScaleFields, *this);
    writer.Attribute(L"horizAlignment", NameOf(kAlignmentNames, horizAlignment));
    writer.Attribute(L"vertAlignment", NameOf(kAlignmentNames, vertAlignment));
    writer.Attribute(L"fitType", NameOf(kFitNames, fitType));
    const uint32_t argb = 0xFF000000u | uint32_t{ColourRed(color)} << 16 | uint32_t{ColourGreen(color)} << 8 | ColourBlue(color);
    writer.AttributeInt(L"color", static_cast<int32_t>(argb));
    writer.ElementString(L"Text", text);
    writer.StartElement(L"Center");
    writer.ElementString(L"X", FormatFixed(centerX));
    writer.ElementString(L"Y", FormatFixed(centerY));
    writer.EndElement();
}

bool CTextSource::Renderable() const
{
    // Scales that are not finite cannot place the text anywhere.
    return xScale != 0 && yScale != 0 && std::isfinite(xScale) && std::isfinite(yScale) && std::isfinite(centerX) &&
           std::isfinite(centerY) && !IsBlank(text);
}

void CTextSource::ClearRendering()
{
    points.clear();
    strip = VertexPath{};
    stripWidth = 0;
}

void CTextSource::RenderText()
{
    switch (fitType) {
    case TextFitType::BestFit: return RenderBestFit();
    case TextFitType::FitWidth: return RenderFitWidth();
    case TextFitType::FitHeight: return RenderFitHeight();
    case TextFitType::Scroll:
    case TextFitType::ScrollRight: return RenderStrip();
    }
    ClearRendering();
}

void CTextSource::RenderBestFit() { RenderFitted(LayoutKind::Wrapped, TextFitType::BestFit); }
void CTextSource::RenderFitWidth() { RenderFitted(LayoutKind::Line, TextFitType::FitWidth); }
void CTextSource::RenderFitHeight() { RenderFitted(LayoutKind::Line, TextFitType::FitHeight); }

std::shared_ptr<const CTextSource::Layout> CTextSource::LayoutFor(LayoutKind kind)
{
    const TextAlignment horiz = kind == LayoutKind::Strip ? TextAlignment::Near : horizAlignment;
    const TextAlignment vert = kind == LayoutKind::Strip ? TextAlignment::Near : vertAlignment;
    const double ratio = kind == LayoutKind::Wrapped ? (yScale * kFieldSize) / (xScale * kFieldSize) : 0.0;
    if (m_layout && m_layout->kind == kind && m_layout->horizAlignment == horiz && m_layout->vertAlignment == vert &&
        m_layout->ratio == ratio && m_layout->text == text && m_layout->fontName == fontName)
        return m_layout;
    // A wrapped layout of a rectangle with no height for its width never fits.
    if (kind == LayoutKind::Wrapped && !(ratio > 0)) return nullptr;

    const std::shared_ptr<const FontFace> face = FontFace::Find(fontName);
    if (!face) return nullptr;
    const TextLayout layout(face, text);
    const TextFormat format{ToTextAlign(horiz), ToTextAlign(vert), kind == LayoutKind::Wrapped};
    RectF rect;
    if (kind == LayoutKind::Wrapped) {
        const double width = BestFitWidth(layout, format, ratio);
        rect = RectF{0, 0, static_cast<float>(width), static_cast<float>(width * ratio)};
    }
    TextPath path;
    layout.AddToPath(path, rect, format);

    auto made = std::make_shared<Layout>();
    made->text = text;
    made->fontName = fontName;
    made->kind = kind;
    made->horizAlignment = horiz;
    made->vertAlignment = vert;
    made->ratio = ratio;
    made->flat = FlattenPath(path, kFlatness);
    made->bounds = PathBounds(made->flat);
    m_layout = made;
    return m_layout;
}

void CTextSource::RenderFitted(LayoutKind kind, TextFitType fit)
{
    const std::shared_ptr<const Layout> layout = Renderable() ? LayoutFor(kind) : nullptr;
    if (!layout || !(layout->bounds.width > 0) || !(layout->bounds.height > 0)) return ClearRendering();

    const double w = xScale * kFieldSize, h = yScale * kFieldSize;
    const int64_t left = TruncSaturate<int32_t>(centerX - w / 2);
    const int64_t right = TruncSaturate<int32_t>(centerX - w / 2 + w);
    const int64_t top = TruncSaturate<int32_t>(h / 2 - centerY - h);
    const int64_t bottom = TruncSaturate<int32_t>(h / 2 - centerY);
    const int64_t boxW = right - left, boxH = bottom - top;
    const float sx = static_cast<float>(boxW) / layout->bounds.width;
    const float sy = static_cast<float>(boxH) / layout->bounds.height;
    const float s = fit == TextFitType::BestFit ? std::min(sx, sy) : fit == TextFitType::FitWidth ? sx : sy;

    TextPath path = layout->flat;
    TransformPath(path, s, 0, 0);
    const RectF scaled = PathBounds(path);
    const float offsetX = static_cast<float>(boxW / 2 + left) - (scaled.width * 0.5f + scaled.x);
    const float offsetY = static_cast<float>(boxH / 2 + top) - (scaled.height * 0.5f + scaled.y);
    TransformPath(path, 1, offsetX, offsetY);

    LaserClipRect clip;
    clip.minX = Axis(left);
    clip.maxX = Axis(right);
    points.clear();
    clip.ClipInto(PathToVertexPath(path, Region{double(clip.minX), double(clip.maxX), double(clip.minY), double(clip.maxY)}),
                  points);
    strip = VertexPath{};
    stripWidth = 0;
}

void CTextSource::RenderStrip()
{
    const std::shared_ptr<const Layout> layout = Renderable() ? LayoutFor(LayoutKind::Strip) : nullptr;
    if (!layout || !(layout->bounds.width > 0) || !(layout->bounds.height > 0)) return ClearRendering();

    const double h = yScale * kFieldSize;
    const double top = h / 2 - centerY - h;
    const RectF& bounds = layout->bounds;
    const auto s = static_cast<float>(h / bounds.height);
    TextPath path = layout->flat;
    TransformPath(path, 1, -bounds.x, -bounds.y);
    TransformPath(path, s, 0, 0);
    stripWidth = PathBounds(path).width;
    TransformPath(path, 1, -32768.0f, static_cast<float>(top));
    // The strip moves only in x; its frames are clipped to the field's height.
    constexpr double kAll = std::numeric_limits<double>::infinity();
    strip = PathToVertexPath(path, Region{-kAll, kAll, double(FullFrameClip.minY), double(FullFrameClip.maxY)});
    points.clear();
}

namespace {

// Walks a flattened path as the outline tracing does: onVertex(vertex, lit) for each vertex of
// the path itself (a figure's start blanked), onGap(a, b) before each lit vertex reached by a
// line, for the vertices to interpolate between a and b.
template <typename OnVertex, typename OnGap>
void TraceOutlines(const TextPath& path, OnVertex onVertex, OnGap onGap)
{
    const auto vertex = [](PathPointF p) { return PathVertex{p.x, -p.y, 0}; };
    const size_t count = std::min(path.points.size(), path.types.size());
    PathVertex start, current;
    for (size_t i = 0; i < count; ++i) {
        switch (PointTypeOf(path.types[i])) {
        case PathPointType::Start:
            start = current = vertex(path.points[i]);
            onVertex(current, false);
            break;
        case PathPointType::Cubic:
            if (i + 2 < count) {
                // The curve's middle, then its end (flattened paths have no curves left).
                const PathPointF p0{current.x, -current.y}, p1 = path.points[i], p2 = path.points[i + 1], p3 = path.points[i + 2];
                const float ax = 3 * (p1.x - p0.x), ay = 3 * (p1.y - p0.y);
                const float bx = 3 * (p2.x - p1.x) - ax, by = 3 * (p2.y - p1.y) - ay;
                const PathPointF mid{(p3.x - p0.x - ax - bx) * 0.125f + bx * 0.25f + ax * 0.5f + p0.x,
                                     (p3.y - p0.y - ay - by) * 0.125f + by * 0.25f + ay * 0.5f + p0.y};
                onVertex(vertex(mid), true);
                current = vertex(p3);
                onVertex(current, true);
                i += 2;
                break;
            }
            [[fallthrough]];
        default: {
            const PathVertex v = vertex(path.points[i]);
            onGap(current, v);
            onVertex(v, true);
            current = v;
            break;
        }
        }
        if (ClosesFigure(path.types[i])) {
            onGap(current, start);
            onVertex(start, true);
            current = start;
        }
    }
}

double GapLength(PathVertex a, PathVertex b)
{
    const double dx = double(b.x) - double(a.x), dy = double(b.y) - double(a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The part of the segment from a to b inside region (bounds inclusive) as parameters
// 0 <= t0 <= t1 <= 1 along it; false when it misses the region.
bool SpanInside(PathVertex a, PathVertex b, const CTextSource::Region& region, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    // Keeps the parameters where p * t <= q.
    const auto keep = [&](double p, double q) {
        if (p == 0) return !(q < 0);
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    return keep(-dx, a.x - region.minX) && keep(dx, region.maxX - a.x) && keep(-dy, a.y - region.minY) &&
           keep(dy, region.maxY - a.y);
}

}  // namespace

VertexPath CTextSource::PathToVertexPath(const TextPath& path) const
{
    constexpr double kAll = std::numeric_limits<double>::infinity();
    return PathToVertexPath(path, Region{-kAll, kAll, -kAll, kAll});
}

VertexPath CTextSource::PathToVertexPath(const TextPath& path, const Region& shown) const
{
    // Counted first, so that the vertices are stored without regrowing. A path that needs more
    // interpolated vertices than the bound is interpolated only where it can show, with one
    // wider spacing over that whole length: every glyph is traced alike, nothing that shows
    // loses its lit points, and rendering stays bounded whatever the text and scales.
    // The vertices strictly between the ends of a gap at spacing; none past limit.
    const auto count = [](double length, double spacing, double limit) -> size_t {
        const double steps = std::ceil(length / spacing);
        return steps > 1 && steps <= limit ? static_cast<size_t>(steps) - 1 : 0;
    };
    size_t corners = 0, exact = 0;
    double shownLength = 0;
    TraceOutlines(
        path, [&](PathVertex, bool) { ++corners; },
        [&](PathVertex a, PathVertex b) {
            const double length = GapLength(a, b);
            exact = std::min(exact + count(length, kInterpolationSpacing, double(kMaxInterpolatedVertices)),
                             kMaxInterpolatedVertices + 1);
            double t0 = 0, t1 = 0;
            if (std::isfinite(length) && SpanInside(a, b, shown, t0, t1)) shownLength += length * (t1 - t0);
        });
    const bool everywhere = exact <= kMaxInterpolatedVertices;
    const double spacing =
        everywhere ? kInterpolationSpacing
                   : std::max(kInterpolationSpacing, shownLength / static_cast<double>(kMaxInterpolatedVertices));
    // The vertices of a gap to interpolate, counted from 1 along it: all of them, or those where
    // the gap shows with a neighbour on each side, so the clip meets the region's border on the
    // same lines.
    const auto range = [&](PathVertex a, PathVertex b, int& n, int& first, int& last) {
        // Where only a part shows, a gap may count far more vertices than that part takes.
        n = static_cast<int>(count(GapLength(a, b), spacing, everywhere ? double(kMaxInterpolatedVertices) : double(INT32_MAX - 1)));
        first = 1;
        last = n;
        double t0 = 0, t1 = 0;
        if (everywhere || n == 0) return;
        if (!SpanInside(a, b, shown, t0, t1)) {
            last = 0;
            return;
        }
        const double steps = static_cast<double>(n) + 1;
        first = static_cast<int>(std::max(std::floor(t0 * steps) - 1, 1.0));
        last = static_cast<int>(std::min(std::ceil(t1 * steps) + 1, static_cast<double>(n)));
    };
    size_t total = corners;
    TraceOutlines(
        path, [](PathVertex, bool) {},
        [&](PathVertex a, PathVertex b) {
            int n = 0, first = 0, last = 0;
            range(a, b, n, first, last);
            if (last >= first) total += static_cast<size_t>(last - first + 1);
        });

    VertexPath out;
    out.vertices.reserve(total);
    out.colours.reserve(total);
    TraceOutlines(
        path,
        [&](PathVertex v, bool lit) {
            out.vertices.push_back(v);
            out.colours.push_back(lit ? color : 0);
        },
        [&](PathVertex a, PathVertex b) {
            int n = 0, first = 0, last = 0;
            range(a, b, n, first, last);
            AppendInterpolatedVertexRange(out, a, color, b, color, n, first, last);
        });
    return out;
}

bool CTextSource::Scrolls() const
{
    return (fitType == TextFitType::Scroll || fitType == TextFitType::ScrollRight) && !IsBlank(text);
}

void CTextSource::ScrollFrames(const ElementTime& at, int64_t& frameIndex, int64_t& totalFrames)
{
    frameIndex = 0;
    totalFrames = 0;
    if (UsableFramePeriod() > 0) {
        totalFrames = at.frames;
        frameIndex = at.frame;
    }
    // An element that holds no grid frame (or no frame period) shows the first frame.
    if (totalFrames <= 0) frameIndex = 0;
}

void CTextSource::AppendFrameKey(const ElementTime& at, FrameKey& key) const
{
    int64_t frameIndex = 0, totalFrames = 0;
    if (Scrolls()) ScrollFrames(at, frameIndex, totalFrames);
    key.Add(frameIndex);
    key.Add(totalFrames);
}

void CTextSource::GetFrameInto(const ElementTime& at, LaserFrame& out) const
{
    out.reserved0 = 0;
    out.reserved1 = 0;
    out.isEmpty = false;
    if (!Scrolls()) {
        out.points.assign(points.begin(), points.end());
        return;
    }
    const double width = xScale * kFieldSize;
    const double left = centerX - width * 0.5;
    int64_t frameIndex = 0, totalFrames = 0;
    ScrollFrames(at, frameIndex, totalFrames);
    const double step = totalFrames > 0 ? (stripWidth + width) / static_cast<double>(totalFrames) : 0.0;
    const double dx = fitType == TextFitType::Scroll ? width - static_cast<double>(frameIndex) * step
                                                     : static_cast<double>(frameIndex) * step - stripWidth;

    // The shifted strip is built in storage kept per thread, so a warm call allocates nothing.
    thread_local VertexPath shifted;
    shifted.vertices.resize(strip.vertices.size());
    for (size_t i = 0; i < strip.vertices.size(); ++i) {
        const PathVertex& v = strip.vertices[i];
        shifted.vertices[i] = PathVertex{static_cast<float>(static_cast<double>(v.x) + dx), v.y, v.z};
    }
    shifted.colours.assign(strip.colours.begin(), strip.colours.end());
    LaserClipRect clip;
    clip.minX = Axis(TruncSaturate<int32_t>(left));
    clip.maxX = Axis(TruncSaturate<int32_t>(left + width));
    out.points.clear();
    // Room as the clip itself would take it, at once rather than by doubling.
    out.points.reserve(shifted.vertices.size() + shifted.vertices.size() / 4);
    clip.ClipInto(shifted, out.points);
}
