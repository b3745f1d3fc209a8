/*
 * Builds a point-by-point transition between two ILDA frames and plays back any step of it. The
 * setters record which two frames are meant; Prepare turns them into two frames of equal point
 * count plus a list of differences, and GetFrameAt reads only those results. A change to the file,
 * index or frame number therefore has no effect on playback until Prepare runs again.
 * ResampleFrame evens out the point counts by adding points between neighbours.
 */
#include "model/IldaMorph.h"

#include <algorithm>

#include "model/CurrentProject.h"
#include "platform/Folders.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace {

using MorphField = XmlField<IldaMorph>;
// Reading and writing share this table, so an attribute added here is both saved and loaded.
constexpr MorphField kMorphFields[] = {
    MorphField::Text(L"ildaFileName", &IldaMorph::ildaFileName),
    MorphField::Int(L"endFrameNumber", &IldaMorph::endFrameNumber),
};

}  // namespace

IldaMorph::IldaMorph(XmlReader& reader) { ReadXmlFields(reader, kMorphFields, *this); }

void IldaMorph::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"Morph");
    WriteXmlFields(writer, kMorphFields, *this);
    writer.EndElement();
}

void IldaMorph::SetIldaFile(IldaCacheEntry& entry)
{
    ildaFile = &entry.file;
    ildaFileName = GetFileName(entry.file.path);
    // Must come before Prepare, which picks the target frame by this number.
    endFrameNumber = 0;
    Prepare();
}

void IldaMorph::SetStartFrame(const IldaFile* file, int32_t index)
{
    startFile = file;
    startFrameIndex = index;
}

void IldaMorph::Prepare()
{
    // Returning here leaves earlier deltas and the prepared flag as they were, unlike the case of
    // an empty file below.
    if (!ildaFile || !startFile) return;
    const auto& startFrames = startFile->frames;
    const auto& endFrames = ildaFile->frames;
    if (startFrames.empty() || endFrames.empty()) {
        deltas.clear();
        m_prepared = false;
        return;
    }
    // The clamp needs an upper bound of at least 0, which the check for empty frame lists
    // guarantees.
    const LaserFrame& s = startFrames[static_cast<size_t>(std::clamp<int32_t>(startFrameIndex, 0, int32_t(startFrames.size() - 1)))];
    const LaserFrame& e = endFrames[static_cast<size_t>(std::clamp<int32_t>(endFrameNumber, 0, int32_t(endFrames.size() - 1)))];
    const auto cS = static_cast<int32_t>(s.points.size());
    const auto cE = static_cast<int32_t>(e.points.size());
    preparedStart = s;
    preparedEnd = e;
    // Only the smaller side is resampled, so no point of the larger one is lost: with 3 and 8
    // points, both end up with 8.
    if (cE < cS) {
        ResampleFrame(e, cS, preparedEnd);
    } else if (cS < cE) {
        ResampleFrame(s, cE, preparedStart);
    }
    // A side without points resamples to none; the transition then covers no points.
    const size_t count = std::min(preparedStart.points.size(), preparedEnd.points.size());
    deltas.clear();
    deltas.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const LaserPoint& a = preparedStart.points[i];
        const LaserPoint& b = preparedEnd.points[i];
        MorphDelta d;
        d.dx = static_cast<float>(b.x - a.x);
        d.dy = static_cast<float>(b.y - a.y);
        d.dz = static_cast<float>(b.z - a.z);
        d.dr = static_cast<float>(ColourRed(b.colour) - ColourRed(a.colour));
        d.dg = static_cast<float>(ColourGreen(b.colour) - ColourGreen(a.colour));
        d.db = static_cast<float>(ColourBlue(b.colour) - ColourBlue(a.colour));
        deltas.push_back(d);
    }
    m_prepared = true;
}

void IldaMorph::GetFrameAt(int32_t position, int32_t steps, LaserFrame& out) const
{
    // Position 3 of 4 steps gives 0.75; the check also avoids a division by zero.
    const float f = steps >= 1 ? static_cast<float>(position) / static_cast<float>(steps) : 0.0f;
    out.points.reserve(out.points.size() + deltas.size());
    for (size_t i = 0; i < deltas.size(); ++i) {
        const LaserPoint& a = preparedStart.points[i];
        const MorphDelta& d = deltas[i];
        LaserPoint p;
        // Fractions are cut towards zero: from 10 with a difference of -5, halfway gives 7.5 and
        // so 7.
        p.x = static_cast<int16_t>(TruncSaturate<int>(f * d.dx + static_cast<float>(a.x)));
        p.y = static_cast<int16_t>(TruncSaturate<int>(f * d.dy + static_cast<float>(a.y)));
        p.z = static_cast<int16_t>(TruncSaturate<int>(f * d.dz + static_cast<float>(a.z)));
        p.colour = MakeColour(static_cast<uint32_t>(TruncSaturate<int>(f * d.dr + static_cast<float>(ColourRed(a.colour)))),
                              static_cast<uint32_t>(TruncSaturate<int>(f * d.dg + static_cast<float>(ColourGreen(a.colour)))),
                              static_cast<uint32_t>(TruncSaturate<int>(f * d.db + static_cast<float>(ColourBlue(a.colour)))));
        out.points.push_back(p);
    }
}

void ResampleFrame(const LaserFrame& frame, int32_t count, LaserFrame& out)
{
    const std::vector<LaserPoint>& in = frame.points;
    const auto c = static_cast<int32_t>(in.size());
    // Clearing out would also wipe the input when both are the same frame, so the work is done
    // from a copy.
    if (&out == &frame) {
        LaserFrame copy = frame;
        ResampleFrame(copy, count, out);
        return;
    }
    out.points.clear();
    if (c == 0) return;
    if (count <= c) {
        out.points = in;
        return;
    }
    out.points.reserve(static_cast<size_t>(count));
    // One point has no neighbour, and c - 1 would be a zero divisor below.
    if (c == 1) {
        out.points.assign(static_cast<size_t>(count), in[0]);
        return;
    }
    // The first rest gaps take one point more. For 3 points to 8, extra is 5, base 2 and rest 1,
    // so the gaps get 3 and 2.
    const int32_t extra = count - c;
    const int32_t base = extra / (c - 1);
    const int32_t rest = extra % (c - 1);
    for (int32_t i = 0; i + 1 < c; ++i) {
        out.points.push_back(in[size_t(i)]);
        AppendInterpolatedPoints(out.points, in[size_t(i)], in[size_t(i) + 1], base + (i < rest ? 1 : 0));
    }
    out.points.push_back(in[size_t(c - 1)]);
}
