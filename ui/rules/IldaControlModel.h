// The rules of the ILDA preview button: the tooltip text of a file's point statistics, the
// animated frame range (first, last, current) with its checks, and the picture of a frame
// scaled into the button's square (+y up, the whole coordinate range filling it). Pure; UI
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "core/Raster.h"

// "Filename: <path>\r\nFrames: n\r\nMin. Points: a\r\nMax. Points: b\r\nAverage Points: c".
std::wstring IldaToolTip(const std::wstring& fileName, const std::vector<LaserFrame>& frames);

class IldaFrameCursor {
public:
    // A sequence of count frames from 0; all 0 when empty.
    void Reset(int32_t count);
    // Makes index the first and current frame. Throws std::out_of_range "Must be greather
    // than zero." below 0 and "Must be less than or equal to the number of frames." above the
    // last frame; 0 is always accepted.
    void SetFrame(int32_t index);
    // One timer tick: back to the first frame at the last, else one step towards the last.
    void Tick();

    int32_t First() const { return m_first; }
    int32_t Last() const { return m_last; }
    int32_t Current() const { return m_current; }

private:
    int32_t m_first = 0;
    int32_t m_last = 0;
    int32_t m_current = 0;
};

// The frame drawn into a width x height black raster over the square of side min(width, height)
// centred in it (a desk's wide clip button shows its picture in the middle), mapped as
// FieldColumn and FieldRow map it; each pair of points is
// drawn in the second one's colour (blanked pairs leave a gap), a pair on one pixel as that pixel.
void RenderIldaControlPicture(const LaserFrame& frame, int width, int height, RgbaRaster& out);

// Where a width x height button shows the frame's picture. A button with its information frame
// keeps its outer ring for the white border and the next for the red focus frame, so that
// neither covers the field's edges; a bare button shows the picture over all of it.
struct IldaControlPictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
IldaControlPictureArea PictureAreaOf(int width, int height, bool showInfo);
