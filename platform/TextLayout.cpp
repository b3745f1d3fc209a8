/*
 * Turns the text into one code point and one glyph pointer per character, then works on index
 * ranges into those two parallel arrays. BreakLines cuts the text at line breaks and, when
 * wrapping, hands each paragraph to BreakParagraph. MeasureHeight and AddToPath both go through
 * it, so a measured height matches what is drawn for the same width and format. The glyph pointers
 * come from the face, which m_face holds for the layout's lifetime.
 */
#include "platform/TextLayout.h"

#include <utility>

namespace {

bool IsLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u3000'; }

// The share of the free space that goes before the content: a line of 60 in a width of 100 starts
// at 0, 20 or 40.
float AlignFactor(TextAlign align)
{
    switch (align) {
    case TextAlign::Center: return 0.5f;
    case TextAlign::Far: return 1.0f;
    default: return 0.0f;
    }
}

}  // namespace

TextLayout::TextLayout(std::shared_ptr<const FontFace> face, std::wstring_view text) : m_face(std::move(face))
{
    m_chars.reserve(text.size());
    m_glyphs.reserve(text.size());
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        m_chars.push_back(c);
        if (c == U'\t') {
            m_glyphs.push_back(&m_face->GlyphOf(U' '));
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            m_glyphs.push_back(nullptr);
        } else {
            m_glyphs.push_back(&m_face->GlyphOf(c));
        }
    }
}

// Trailing spaces and characters without a glyph are cut off first; leading and inner spaces
// count. A range of spaces alone measures 0.
float TextLayout::InkWidth(size_t begin, size_t end) const
{
    while (end > begin && (IsSpace(m_chars[end - 1]) || !m_glyphs[end - 1])) --end;
    float width = 0;
    for (size_t i = begin; i < end; ++i) {
        if (m_glyphs[i]) width += m_glyphs[i]->advance;
    }
    return width;
}

// With advances of 10 and a width of 35, "aa bbb" reaches 30 after the space; the first b would
// end at 40, so the line [0, 3) is stored with width 20 and b starts the next one.
void TextLayout::BreakParagraph(size_t begin, size_t end, float width, std::vector<Line>& lines) const
{
    size_t lineStart = begin;
    size_t wordStart = begin;  // the last word of the line that follows spaces after ink; lineStart for none
    bool ink = false;          // the line has a visible character
    float x = 0;               // pen position in the line
    for (size_t i = begin; i < end; ++i) {
        const float advance = m_glyphs[i] ? m_glyphs[i]->advance : 0.0f;
        if (IsSpace(m_chars[i]) || !m_glyphs[i]) {
            // Spaces hang past the edge: they never start a new line.
            x += advance;
            continue;
        }
        if (ink && IsSpace(m_chars[i - 1])) wordStart = i;
        if (ink && x + advance > width && wordStart > lineStart) {
            lines.push_back({lineStart, wordStart, InkWidth(lineStart, wordStart)});
            lineStart = wordStart;
            x = 0;
            // The word may have begun before i, so its characters already passed are measured
            // again as the start of the new line.
            for (size_t k = lineStart; k < i; ++k) x += m_glyphs[k] ? m_glyphs[k]->advance : 0.0f;
            ink = i > lineStart;
        }
        if (ink && x + advance > width) {
            // One word wider than the line: it breaks before this character.
            lines.push_back({lineStart, i, InkWidth(lineStart, i)});
            lineStart = wordStart = i;
            x = 0;
        }
        // A line's first visible character is taken even when it is wider than the width, so every
        // line makes progress.
        ink = true;
        x += advance;
    }
    lines.push_back({lineStart, end, InkWidth(lineStart, end)});
}

std::vector<TextLayout::Line> TextLayout::BreakLines(float width, bool wrap) const
{
    std::vector<Line> lines;
    const size_t count = m_chars.size();
    size_t begin = 0;
    // Running up to count itself closes the last paragraph: empty text gives one empty line, and
    // "a\n" gives [0, 1) and [2, 2).
    for (size_t i = 0; i <= count; ++i) {
        if (i < count && !IsLineBreak(m_chars[i])) continue;
        if (wrap && width > 0)
            BreakParagraph(begin, i, width, lines);
        else
            lines.push_back({begin, i, InkWidth(begin, i)});
        // "\r\n" is one line break.
        if (i + 1 < count && m_chars[i] == U'\r' && m_chars[i + 1] == U'\n') ++i;
        begin = i + 1;
    }
    return lines;
}

float TextLayout::MeasureHeight(float width, const TextFormat& format) const
{
    return static_cast<float>(BreakLines(width, format.wrap).size()) * m_face->LineSpacing();
}

void TextLayout::AddToPath(TextPath& path, const RectF& rect, const TextFormat& format) const
{
    const std::vector<Line> lines = BreakLines(rect.width, format.wrap);
    const float spacing = m_face->LineSpacing();
    const float blockHeight = static_cast<float>(lines.size()) * spacing;
    float baseline = rect.y + (rect.height - blockHeight) * AlignFactor(format.lineAlign) + m_face->Ascent();
    const float alignX = AlignFactor(format.align);
    for (const Line& line : lines) {
        float x = rect.x + (rect.width - line.width) * alignX;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Glyph* glyph = m_glyphs[i];
            if (!glyph) continue;
            path.Append(glyph->outline, x, baseline);
            x += glyph->advance;
        }
        baseline += spacing;
    }
}
