// The rules of the drawing frame's commands and panes, without their windows: which tool a
// toolbar command chooses, when the Frames pane's commands are enabled and which entry they
// select afterwards, and the swatch grid of the Colors pane (geometry, picking, tool tips).
// UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// A tool command of the drawing toolbar: the frame's mode (check marks) and the canvas tool.
struct DrawToolChoice {
    int mode;        // 0 Pointer, 1 Rectangle, 2 Circle, 3 Bezier, 4 Point, 5 Color, 6 Line, 7 Custom Shape
    int canvasTool;  // canvastool code
};
std::optional<DrawToolChoice> DrawToolForCommand(int commandId);
// The mode whose tool button shows pressed while the canvas has the tool: 8 for the background
// image's tool, -1 for none.
int DrawModeOfCanvasTool(int canvasTool);

// The Frames pane: count entries, selection -1 for none. A drawing read from an ILDA file shows
// the file's frames, which the frame commands do not edit.
struct FramesPaneRules {
    int count = 0;
    int selection = -1;
    bool fromIlda = false;

    bool CanNew() const { return !fromIlda; }
    bool CanMoveUp() const { return !fromIlda && selection > 0 && selection < count; }
    bool CanMoveDown() const { return !fromIlda && selection >= 0 && selection < count - 1; }
    bool CanDelete() const { return !fromIlda && selection >= 0 && selection < count && count >= 2; }
    bool CanCopy() const { return !fromIlda && selection >= 0 && selection < count; }
    // The entry selected after deleting entry i.
    static int SelectionAfterDelete(int i) { return i > 0 ? i - 1 : 0; }
};

// "Frame " followed by the 1-based number.
std::wstring FrameEntryText(int index);

// The Colors pane's swatch grid under a colour band 30 pixels high and the palette combo.
class CColorsPaneModel {
public:
    static constexpr int kBandHeight = 30;
    static constexpr int kSwatch = 25;

    CColorsPaneModel();

    // 0 default (64), 1 ILDA (256), 2 TTL (8); entries 0xFFRRGGBB.
    void SetPalette(int index);
    int PaletteIndex() const { return m_paletteIndex; }
    std::span<const uint32_t> Palette() const { return m_palette; }

    // Client size, combo height and scroll-bar width; decides whether the scroll bar shows.
    void Layout(int width, int height, int comboHeight, int scrollBarWidth);
    bool ScrollBarShown() const { return m_scrollShown; }
    int GridTop() const { return kBandHeight + m_comboHeight; }
    int Columns() const;
    // The palette entry under the client point, if any.
    std::optional<size_t> SwatchAt(int x, int y) const;
    // Picks the swatch under the point: the current colour becomes it. The picked colour as
    // 0x00BBGGRR, or nothing.
    std::optional<uint32_t> Pick(int x, int y);

    uint32_t CurrentColour() const { return m_current; }
    // "r, g, b" of the swatch under the point; empty elsewhere in the grid; nullopt outside it.
    std::optional<std::wstring> ToolTipAt(int x, int y) const;
    std::wstring CurrentColourText() const;

private:
    int m_paletteIndex = 0;
    std::span<const uint32_t> m_palette;
    uint32_t m_current = 0xFFFF0000;
    int m_width = 0, m_height = 0, m_comboHeight = 0, m_scrollWidth = 0;
    bool m_scrollShown = false;
};

// 0xFFRRGGBB as the 0x00BBGGRR the frame receives, and back as the canvas colour.
constexpr uint32_t SwatchToColorRef(uint32_t argb)
{
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
}
constexpr uint32_t ColorRefToArgb(uint32_t colorRef)
{
    return 0xFF000000u | (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}
