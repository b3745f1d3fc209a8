#include "platform/TextLayout.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        face = FontFace::Find(L"DejaVu Sans");
        ASSERT_TRUE(face);
    }

    float Width(const std::wstring& text) const
    {
        float w = 0;
        for (wchar_t c : text) w += face->GlyphOf(c).advance;
        return w;
    }
    int Lines(const std::wstring& text, float width, bool wrap = true) const
    {
        TextFormat format;
        format.wrap = wrap;
        return static_cast<int>(TextLayout(face, text).MeasureHeight(width, format) / face->LineSpacing() + 0.5f);
    }
    // The bounds of the outlines of text laid out in rect.
    RectF Laid(const std::wstring& text, RectF rect, TextAlign align, TextAlign lineAlign = TextAlign::Near) const
    {
        TextPath path;
        TextLayout(face, text).AddToPath(path, rect, TextFormat{align, lineAlign, true});
        return PathBounds(path);
    }

    std::shared_ptr<const FontFace> face;
};

}  // namespace

TEST_F(TextLayoutTest, LinesBreakAtLineBreaksAndWrapAtSpaces)
{
    const float word = Width(L"mmmm");
    const struct {
        const wchar_t* text;
        float width;
        bool wrap;
        int lines;
    } cases[] = {
        {L"mmmm mmmm", word * 2.5f, true, 1},
        {L"mmmm mmmm", word * 1.5f, true, 2},
        {L"mmmm mmmm mmmm", word * 2.5f, true, 2},
        {L"mmmm    ", word, true, 1},             // trailing spaces hang past the edge
        {L"mmmm mmmm", word * 1.5f, false, 1},      // no wrapping: one line
        {L"mmmm mmmm", 0, true, 1},                 // no width: no wrapping
        {L"mm\nmm", 0, false, 2},
        {L"mm\r\nmm", 0, false, 2},
        {L"mm\n\nmm\n", 0, false, 4},
        {L"mmmmmmmm", word * 0.5f, true, 4},        // a word wider than the line breaks inside
        {L"mmmmmmmm", 1, true, 8},                  // never fewer than one character a line
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(c.text, c.width, c.wrap), c.lines) << std::string(c.text, c.text + wcslen(c.text));
}

TEST_F(TextLayoutTest, LinesAlignInTheRectangle)
{
    const float wide = Width(L"mmmmmm");
    const RectF rect{100, 50, wide * 2, 1000};
    const RectF nearBox = Laid(L"mmmmmm", rect, TextAlign::Near);
    const RectF farBox = Laid(L"mmmmmm   ", rect, TextAlign::Far);  // trailing spaces do not count
    const RectF centerBox = Laid(L"mmmmmm", rect, TextAlign::Center);
    EXPECT_NEAR(nearBox.x, 100, 10);
    EXPECT_NEAR(farBox.x + farBox.width, 100 + wide * 2, 10);
    EXPECT_NEAR(centerBox.x + centerBox.width / 2, 100 + wide, 1);

    // Lines of the block: top, middle or bottom of the rectangle.
    const float block = face->LineSpacing();
    const RectF top = Laid(L"H", rect, TextAlign::Near, TextAlign::Near);
    EXPECT_NEAR(top.y + top.height, 50 + face->Ascent(), 0.01) << "the first baseline is an ascent below the top";
    EXPECT_NEAR(Laid(L"H", rect, TextAlign::Near, TextAlign::Far).y - Laid(L"H", rect, TextAlign::Near, TextAlign::Near).y,
                1000 - block, 0.01);
    EXPECT_NEAR(Laid(L"H", rect, TextAlign::Near, TextAlign::Center).y - Laid(L"H", rect, TextAlign::Near, TextAlign::Near).y,
                (1000 - block) / 2, 0.01);

    // Each line is aligned on its own: the short second line ends where the long first one does.
    const RectF two = Laid(L"mmmmmm\nm", rect, TextAlign::Far);
    const RectF one = Laid(L"mmmmmm", rect, TextAlign::Far);
    EXPECT_NEAR(two.x, one.x, 0.01);
    EXPECT_NEAR(two.x + two.width, one.x + one.width, 0.01);
}
