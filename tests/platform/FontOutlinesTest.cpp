#include "platform/FontOutlines.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

// The fonts the install script provides: DejaVu (sans) and Liberation (metric-compatible with
// the Windows core fonts).
TEST(FontOutlinesTest, FindsTheFamilyOrFallsBackAlongTheChain)
{
    const struct {
        const wchar_t* asked;
        const wchar_t* used;
    } cases[] = {
        {L"DejaVu Sans", L"DejaVu Sans"},
        {L"dejavusans", L"DejaVu Sans"},               // blanks and case as fontconfig ignores them
        {L"Liberation Serif", L"Liberation Serif"},
        {L"Times New Roman", L"Liberation Serif"},     // fontconfig's metric-compatible alias
        {L"Microsoft Sans Serif", L"Liberation Sans"}, // not on Linux: metric-compatible sans
        {L"No Such Family 42", L"Liberation Sans"},
        {L"", L"Liberation Sans"},
    };
    for (const auto& c : cases) {
        const auto face = FontFace::Find(c.asked);
        ASSERT_TRUE(face) << std::string(c.asked, c.asked + std::wcslen(c.asked));
        EXPECT_EQ(face->Family(), c.used) << std::string(c.asked, c.asked + std::wcslen(c.asked));
    }
    EXPECT_EQ(FontFace::Find(L"Arial"), FontFace::Find(L"Microsoft Sans Serif")) << "one face per font file";
}

TEST(FontOutlinesTest, GlyphsAreClosedFiguresAtEmSize100WithConicsRaisedToCubics)
{
    const auto face = FontFace::Find(L"DejaVu Sans");
    ASSERT_TRUE(face);
    const struct {
        wchar_t c;
        int figures;
    } cases[] = {{L'O', 2}, {L'l', 1}, {L'i', 2}, {L'B', 3}, {L'8', 3}, {L' ', 0}};
    for (const auto& c : cases) {
        const Glyph& glyph = face->GlyphOf(c.c);
        int starts = 0, closes = 0;
        for (uint8_t type : glyph.outline.types) {
            starts += PointTypeOf(type) == PathPointType::Start;
            closes += ClosesFigure(type);
        }
        EXPECT_EQ(starts, c.figures) << char(c.c);
        EXPECT_EQ(closes, c.figures) << char(c.c);
        EXPECT_GT(glyph.advance, 20.0f) << char(c.c);
        EXPECT_LT(glyph.advance, 100.0f) << char(c.c);
    }
    // DejaVu's outlines are quadratic: the round "O" arrives as cubics.
    int cubics = 0;
    for (uint8_t type : face->GlyphOf(L'O').outline.types) cubics += PointTypeOf(type) == PathPointType::Cubic;
    EXPECT_GT(cubics, 0);
    EXPECT_EQ(cubics % 3, 0);

    // "H" stands on the baseline (y down: above it is negative) about a cap height tall.
    const RectF h = PathBounds(face->GlyphOf(L'H').outline);
    EXPECT_NEAR(h.y + h.height, 0.0f, 0.01f);
    EXPECT_GT(h.height, 60.0f);
    EXPECT_LT(h.height, 80.0f);
    EXPECT_GT(face->Ascent(), h.height);
    EXPECT_GT(face->LineSpacing(), face->Ascent() + face->Descent() - 0.01f);
    EXPECT_LT(face->LineSpacing(), 150.0f);
}

TEST(FontOutlinesTest, MissingCharactersGetTheMissingGlyphBox)
{
    const auto face = FontFace::Find(L"Liberation Sans");
    ASSERT_TRUE(face);
    const Glyph& missing = face->GlyphOf(U'\U0010FFFD');
    EXPECT_FALSE(missing.outline.Empty());
    EXPECT_GT(missing.advance, 0.0f);
    EXPECT_EQ(&face->GlyphOf(U'\U0010FFFD'), &missing) << "loaded once";
}
