/*
 * Works out what an ILDA preview shows: the statistics text of a list of frames, the index of the
 * next frame and the raster of one frame. IldaFrameCursor holds indices only, not frames. Reset
 * has to come before SetFrame for a new sequence, because SetFrame checks against the last index
 * that Reset stored.
 */
#include "ui/rules/IldaControlModel.h"

#include <algorithm>
#include <stdexcept>

#include "core/FrameBitmap.h"
#include "resources/StringTable.h"

std::wstring IldaToolTip(const std::wstring& fileName, const std::vector<LaserFrame>& frames)
{
    int64_t total = 0;
    int64_t minimum = 999999999;
    int64_t maximum = 0;
    for (const LaserFrame& f : frames) {
        const auto n = static_cast<int64_t>(f.points.size());
        total += n;
        minimum = std::min(minimum, n);
        maximum = std::max(maximum, n);
    }
    // Integer division drops the fraction: 10 points in 4 frames give an average of 2.
    const int64_t average = frames.empty() ? 0 : total / static_cast<int64_t>(frames.size());
    return LoadStringResource(10488) + L": " + fileName + L"\r\n" + LoadStringResource(10493) + L": " +
           std::to_wstring(frames.size()) + L"\r\n" + LoadStringResource(10498) + L": " + std::to_wstring(minimum) +
           L"\r\n" + LoadStringResource(10497) + L": " + std::to_wstring(maximum) + L"\r\n" +
           LoadStringResource(10489) + L": " + std::to_wstring(average);
}

void IldaFrameCursor::Reset(int32_t count)
{
    m_first = m_current = 0;
    m_last = std::max(count - 1, 0);
}

void IldaFrameCursor::SetFrame(int32_t index)
{
    if (index < 0) throw std::out_of_range("Must be greather than zero.");
    if (index != 0 && index > m_last) throw std::out_of_range("Must be less than or equal to the number of frames.");
    // The loop now starts at index while its end stays: after Reset(5) and SetFrame(2), the ticks
    // give 3, 4, 2, 3.
    m_first = m_current = index;
}

void IldaFrameCursor::Tick()
{
    if (m_current == m_last)
        m_current = m_first;
    else if (m_first < m_last)
        ++m_current;
    else if (m_first > m_last)
        --m_current;
}

void RenderIldaControlPicture(const LaserFrame& frame, int width, int height, RgbaRaster& out)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    out = RgbaRaster(width, height);
    const int side = std::min(width, height);
    if (side <= 0) return;
    // A 200 x 80 raster has side 80, left 60 and top 0, so the picture keeps its proportions and
    // the sides stay black.
    const int left = (width - side) / 2;
    const int top = (height - side) / 2;
    const auto& points = frame.points;
    for (size_t i = 1; i < points.size(); ++i) {
        const LaserPoint& a = points[i - 1];
        const LaserPoint& b = points[i];
        // Only the low 24 bits decide whether a pair is blanked; the top byte is ignored.
        if ((b.colour & 0xFFFFFFu) == 0) continue;
        const int x0 = left + FieldColumn(a.x, side), y0 = top + FieldRow(a.y, side);
        const int x1 = left + FieldColumn(b.x, side), y1 = top + FieldRow(b.y, side);
        if (x0 == x1 && y0 == y1)
            out.SetPixel(x0, y0, (b.colour & 0xFFFFFFu) | kOpaqueBlack);
        else
            out.DrawLine(x0, y0, x1, y1, b.colour & 0xFFFFFFu);
    }
}

IldaControlPictureArea PictureAreaOf(int width, int height, bool showInfo)
{
    const int inset = showInfo ? 2 : 0;
    // Both edges lose the inset: a width of 100 becomes 96, and one below 4 becomes 0 instead of
    // negative.
    return {inset, inset, std::max(width - 2 * inset, 0), std::max(height - 2 * inset, 0)};
}
