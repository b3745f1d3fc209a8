/*
 * Maps toolbar commands to drawing tools and back, and turns client points of the swatch grid into
 * palette colours. Palette and layout sizes together decide whether a scroll bar takes up width;
 * Columns depends on that, and picking and tool tips depend on Columns. A changed client size
 * therefore has to go through Layout before points are looked up.
 */
#include "drawing/PaneRules.h"

#include <algorithm>

#include "core/IldaPalette.h"
#include "drawing/CanvasModel.h"
#include "platform/Numbers.h"
#include "resources/CommandIds.h"

std::optional<DrawToolChoice> DrawToolForCommand(int commandId)
{
    using namespace canvastool;
    switch (commandId) {
    case cmd::DrawPointer: return DrawToolChoice{0, Pointer};
    case cmd::DrawRectangle: return DrawToolChoice{1, Rectangle};
    case cmd::DrawCircle: return DrawToolChoice{2, Circle};
    case cmd::DrawBezier: return DrawToolChoice{3, Bezier};
    case cmd::DrawPoint: return DrawToolChoice{4, Point};
    case cmd::DrawColor: return DrawToolChoice{5, Color};
    case cmd::DrawLine: return DrawToolChoice{6, Line};
    case cmd::DrawCustomShape: return DrawToolChoice{7, CustomShape};
    default: return std::nullopt;
    }
}

int DrawModeOfCanvasTool(int canvasTool)
{
    if (canvasTool == canvastool::Image) return 8;
    // The reverse lookup tries the tool commands in turn. Each command listed here has its own
    // case in DrawToolForCommand, which is what makes the unchecked dereference valid; a command
    // added here needs one too.
    for (const int command : {cmd::DrawPointer, cmd::DrawRectangle, cmd::DrawCircle, cmd::DrawBezier, cmd::DrawPoint,
                              cmd::DrawColor, cmd::DrawLine, cmd::DrawCustomShape})
        if (DrawToolForCommand(command)->canvasTool == canvasTool) return DrawToolForCommand(command)->mode;
    return -1;
}

std::wstring FrameEntryText(int index) { return L"Frame " + FormatInt(index + 1); }

CColorsPaneModel::CColorsPaneModel() { SetPalette(0); }

void CColorsPaneModel::SetPalette(int index)
{
    m_paletteIndex = std::clamp(index, 0, 2);
    switch (m_paletteIndex) {
    case 1: m_palette = IldaSwatches; break;
    case 2: m_palette = TtlSwatches; break;
    default: m_palette = DefaultSwatches; break;
    }
    // The number of entries decides about the scroll bar, so the last known sizes are laid out
    // again.
    Layout(m_width, m_height, m_comboHeight, m_scrollWidth);
}

void CColorsPaneModel::Layout(int width, int height, int comboHeight, int scrollBarWidth)
{
    m_width = width;
    m_height = height;
    m_comboHeight = comboHeight;
    m_scrollWidth = scrollBarWidth;
    // Counts whole swatches at full width, before a scroll bar is taken off: 200 by 300 with a
    // combo 20 high gives 8 columns and 250 / 25 = 10 rows, enough for 64 entries but not for 256.
    const int rows = std::max(1, (height - kBandHeight - comboHeight) / kSwatch);
    const int columns = std::max(1, width / kSwatch);
    m_scrollShown = static_cast<size_t>(rows) * static_cast<size_t>(columns) < m_palette.size();
}

int CColorsPaneModel::Columns() const
{
    const int usable = m_width - (m_scrollShown ? m_scrollWidth : 0);
    return std::max(1, usable / kSwatch);
}

std::optional<size_t> CColorsPaneModel::SwatchAt(int x, int y) const
{
    // Checked before dividing, since integer division rounds towards zero and x = -1 would land in
    // column 0.
    if (y < GridTop() || x < 0) return std::nullopt;
    const int column = x / kSwatch;
    if (column >= Columns()) return std::nullopt;
    const size_t index = static_cast<size_t>((y - GridTop()) / kSwatch) * static_cast<size_t>(Columns()) + static_cast<size_t>(column);
    if (index >= m_palette.size()) return std::nullopt;
    return index;
}

std::optional<uint32_t> CColorsPaneModel::Pick(int x, int y)
{
    const auto index = SwatchAt(x, y);
    if (!index) return std::nullopt;
    m_current = m_palette[*index];
    return SwatchToColorRef(m_current);
}

namespace {

std::wstring ComponentsText(uint32_t argb)
{
    return FormatInt((argb >> 16) & 0xFF) + L", " + FormatInt((argb >> 8) & 0xFF) + L", " + FormatInt(argb & 0xFF);
}

}  // namespace

std::optional<std::wstring> CColorsPaneModel::ToolTipAt(int x, int y) const
{
    if (const auto index = SwatchAt(x, y)) return ComponentsText(m_palette[*index]);
    if (y >= GridTop() && x >= 0 && x / kSwatch < Columns()) return std::wstring();
    return std::nullopt;
}

std::wstring CColorsPaneModel::CurrentColourText() const { return ComponentsText(m_current); }
