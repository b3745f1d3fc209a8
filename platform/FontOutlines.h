// Glyph outlines of installed fonts for laser text. A face is found by family name through
// fontconfig: the family itself or a metric-compatible alias that fontconfig's configuration
// names, else a sans family metric-compatible with Arial, else fontconfig's sans-serif, else
// any outline font. FreeType reads the outlines unhinted; conic segments are raised to cubics.
// Units: em size 100 (the em square is 100 units), origin on the baseline at the pen position,
// y growing downward. Faces are shared, live as long as any holder, and are safe on any thread
// (FreeType calls are serialised inside; a glyph once loaded never changes).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/TextPath.h"

struct Glyph {
    TextPath outline;  // closed figures; empty for white space
    float advance = 0;  // pen movement to the next glyph
};

class FontFace {
public:
    // The face for family along the fallback chain; null only when no outline font is installed.
    // Faces are kept per family name once found.
    static std::shared_ptr<const FontFace> Find(std::wstring_view family);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The family name of the font actually used.
    const std::wstring& Family() const { return m_family; }
    float Ascent() const { return m_ascent; }    // baseline below the top of a line
    float Descent() const { return m_descent; }  // bottom of a line below the baseline
    float LineSpacing() const { return m_lineSpacing; }  // baseline to baseline

    // The glyph of c; the face's missing-glyph box for characters it lacks. The reference stays
    // valid for the face's life.
    const Glyph& GlyphOf(char32_t c) const;

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
    std::wstring m_family;
    float m_ascent = 0;
    float m_descent = 0;
    float m_lineSpacing = 0;
};
