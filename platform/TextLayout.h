// Lays out text with the glyphs of a font face into a rectangle, as paths of glyph outlines:
// line breaks in the text break lines; with wrapping, lines also break at spaces where the
// next word would pass the rectangle's width (a word wider than the width breaks between
// characters). Each line is aligned in the rectangle's width without its trailing spaces; the
// block of lines is aligned in its height; lines are the face's line spacing apart. A width or
// height of 0 aligns on that edge's position itself (no wrapping without a width). Units are
// the face's (em size 100), y downward. A layout is immutable once made; any thread.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/FontOutlines.h"
#include "platform/TextPath.h"

enum class TextAlign {
    Near,    // left, or top
    Center,
    Far,     // right, or bottom
};

struct TextFormat {
    TextAlign align = TextAlign::Near;      // of each line in the rectangle's width
    TextAlign lineAlign = TextAlign::Near;  // of the block of lines in the rectangle's height
    bool wrap = true;                       // false: only line breaks in the text break lines
};

class TextLayout {
public:
    // Takes the glyphs of every character once; face must not be null.
    TextLayout(std::shared_ptr<const FontFace> face, std::wstring_view text);

    // The height of the lines the text takes in a rectangle width wide: lines x line spacing.
    float MeasureHeight(float width, const TextFormat& format) const;

    // Appends the outlines of the text laid out in rect.
    void AddToPath(TextPath& path, const RectF& rect, const TextFormat& format) const;

private:
    struct Line {
        size_t begin = 0;  // first character
        size_t end = 0;    // past the last character, spaces included
        float width = 0;   // without trailing spaces
    };

    std::vector<Line> BreakLines(float width, bool wrap) const;
    void BreakParagraph(size_t begin, size_t end, float width, std::vector<Line>& lines) const;
    float InkWidth(size_t begin, size_t end) const;

    std::shared_ptr<const FontFace> m_face;
    std::vector<char32_t> m_chars;
    std::vector<const Glyph*> m_glyphs;  // null for characters without a glyph (controls)
};
