// The text frame source: a line or block of text as laser outlines, placed in a rectangle of
// the laser's coordinate space (LaserPoint units, +y up) in one of five fit types. Rendering
// (layout, flattening, outline tracing) runs only when settings change; GetFrameInto of the
// fitting types copies the rendered points, and of the scrolling types shifts the rendered
// strip and clips it. Edited and rendered on the UI thread while nothing evaluates the source;
// GetFrameInto only reads and may run on several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "core/VertexPath.h"
#include "model/FrameSource.h"

struct TextPath;

enum class TextFitType : int32_t {
    BestFit = 0,      // wrapped text, as large as fits the rectangle
    FitWidth = 1,     // one line as wide as the rectangle
    FitHeight = 2,    // one line as high as the rectangle, cut at its sides
    Scroll = 3,       // one line moving to the left across the element's length
    ScrollRight = 4,  // one line moving to the right
};

enum class TextAlignment : int32_t {
    Near = 0,  // left or top
    Center = 1,
    Far = 2,   // right or bottom
};

class CTextSource : public CFrameSource {
public:
    CTextSource() = default;
    // From a reader on its "FrameSource" element; reads up to that element's end and renders.
    // Throws "Invalid value." for an unknown alignment or fit type name, and the number
    // parsers' errors.
    explicit CTextSource(XmlReader& reader);
    CTextSource(const CTextSource& other);
    CTextSource& operator=(const CTextSource&) = delete;

    void Load(IIldaFileProvider&) override {}
    std::unique_ptr<CFrameSource> Clone() const override;
    void GetFrameInto(const ElementTime& at, LaserFrame& out) const override;
    void AppendFrameKey(const ElementTime& at, FrameKey& key) const override;
    int32_t GetFrameCount() const override { return 0; }
    int32_t GetImageIndex() const override { return 9; }
    std::wstring GetName() const override { return L"Text"; }
    void WriteAttributes(XmlWriter& writer) const override;
    // Takes the ten settings of another text source and renders.
    void CopyFrom(const CFrameSource& other) override;

    // Renders by fitType; called after every change of a setting.
    void RenderText();
    void RenderBestFit();
    void RenderFitWidth();
    void RenderFitHeight();
    void RenderStrip();
    // A flattened path in path coordinates (y down) as laser vertices: each figure starts with
    // one blanked vertex and is traced closed in color with lit vertices at most 200 units apart.
    VertexPath PathToVertexPath(const TextPath& path) const;

    // A rectangle of laser space, bounds inclusive; infinite bounds leave an axis open.
    struct Region {
        double minX, maxX, minY, maxY;
    };
    // The same, for a path that shows only inside shown (the clip of its frames): when it would
    // need more than kMaxInterpolatedVertices between its own vertices, only what lies in shown
    // is interpolated, with one spacing widened as far as the bound needs.
    VertexPath PathToVertexPath(const TextPath& path, const Region& shown) const;

    // The most vertices a rendering interpolates where it shows, whatever the text and scales:
    // it bounds the time of rendering and of every scroll frame. Scrolling texts of about 250
    // characters at the default size stay below it (a frame of so many points is more than any
    // scanner draws at a frame rate).
    static constexpr size_t kMaxInterpolatedVertices = size_t{1} << 16;

    std::wstring text;  // line breaks in it break lines
    float centerX = 0;  // centre of the text rectangle, LaserPoint units
    float centerY = 0;  // +y up
    double xScale = 0.8;  // rectangle width as a fraction of 65535
    double yScale = 0.3;  // rectangle height as a fraction of 65535
    uint32_t color = 0x00FFFFFF;  // every lit point, LaserPoint encoding
    TextFitType fitType = TextFitType::Scroll;
    TextAlignment vertAlignment = TextAlignment::Near;
    TextAlignment horizAlignment = TextAlignment::Near;
    std::wstring fontName = L"Microsoft Sans Serif";  // family; see FontFace::Find for the fallbacks
    std::vector<LaserPoint> points;  // the rendered frame of the fitting types
    VertexPath strip;                // the scrolling types' whole line, starting at x -32768
    double stripWidth = 0;           // width of strip in laser units

private:
    struct Layout;

    enum class LayoutKind { Wrapped, Line, Strip };
    // The flattened outlines of the text for kind, made again only when text, font, format or
    // (wrapped) the rectangle's proportions change; null when nothing can be laid out.
    std::shared_ptr<const Layout> LayoutFor(LayoutKind kind);
    bool Renderable() const;
    // A scrolling type with text to scroll: its frame moves with the project frame.
    bool Scrolls() const;
    // The element's frame at `at` and its frames; 0 and 0 while no frame period is set.
    static void ScrollFrames(const ElementTime& at, int64_t& frameIndex, int64_t& totalFrames);
    void RenderFitted(LayoutKind kind, TextFitType fit);
    void ClearRendering();

    std::shared_ptr<const Layout> m_layout;  // shared with clones: never changed once made
};
