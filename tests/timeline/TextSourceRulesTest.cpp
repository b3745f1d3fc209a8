/*
 * Tests the rules for text sources without a window: converting between a region of 0 to 65535 and
 * a centre with scales, applying and checking toolbar commands, and cutting the font name for the
 * chooser. Regions are whole numbers and placements are not, so a round trip can alter a
 * placement. The tests therefore keep two questions apart: whether the region moved, and whether
 * the placement differs.
 */
#include <gtest/gtest.h>

#include "model/TextSource.h"
#include "timeline/TextSourceRules.h"

namespace textsourcerulestest {

using namespace textsource;

namespace {

TEST(TextSourceRules, RegionsGivePlacementsAndAnUnmovedRegionIsNoChange)
{
    // In the last row the centre is 50 - 32768 = -32718 across and 32767 - 30000.5 = 2766.5 up.
    // The full region gives -0.5 both ways, as its middle is 32767.5.
    const struct {
        Region region;
        float cx, cy;
        double xs, ys;
    } cases[] = {
        {{0, 0, 65535, 65535}, -0.5f, -0.5f, 1.0, 1.0},
        {{16384, 16384, 49151, 49151}, -0.5f, -0.5f, 32767.0 / 65535.0, 32767.0 / 65535.0},
        {{0, 30000, 100, 30001}, -32718.0f, 2766.5f, 100.0 / 65535.0, 1.0 / 65535.0},
    };
    for (const auto& c : cases) {
        const Placement p = PlacementOfRegion(c.region.left, c.region.top, c.region.right, c.region.bottom);
        EXPECT_EQ(p.centerX, c.cx);
        EXPECT_EQ(p.centerY, c.cy);
        // The expected scale is passed through float because the placement holds float precision;
        // the plain double of 32767 / 65535 would not compare equal.
        EXPECT_EQ(p.xScale, double(float(c.xs)));
        EXPECT_EQ(p.yScale, double(float(c.ys)));
    }

    CTextSource source;  // 0.8 x 0.3 at the centre
    const Region shown = RegionOf(source);
    // The height is 0.3 x 65535 = 19660.5, half of it 9830.25. Around 32767 that gives 22936.75
    // and 42597.25, rounded to 22937 and 42597. Read back, the height is 19660 and the scale about
    // 0.29999, not 0.3.
    EXPECT_EQ(shown, (Region{6554, 22937, 58982, 42597}));
    EXPECT_FALSE(RegionMoved(source, shown));
    // The rounded rectangle reads back as another placement: only the region comparison holds.
    const Placement back = PlacementOfRegion(shown.left, shown.top, shown.right, shown.bottom);
    EXPECT_TRUE(Differs(source, back));
    // One unit to the right with the size kept is enough to count as moved.
    EXPECT_TRUE(RegionMoved(source, {shown.left + 1, shown.top, shown.right + 1, shown.bottom}));
    Apply(source, back);
    EXPECT_FALSE(Differs(source, back));
}

TEST(TextSourceRules, CommandsSetTheirFieldOnceAndCheckTheirButton)
{
    // Each row holds the state expected after its command, starting from Center, Center and
    // BestFit. 40124 to 40126 set the horizontal alignment, 40127 to 40129 the vertical one and
    // 40130 to 40134 the fit; the other two fields must stay.
    const struct {
        int id;
        TextAlignment h, v;
        TextFitType fit;
    } cases[] = {
        {40124, TextAlignment::Near, TextAlignment::Center, TextFitType::BestFit},
        {40125, TextAlignment::Center, TextAlignment::Center, TextFitType::BestFit},
        {40126, TextAlignment::Far, TextAlignment::Center, TextFitType::BestFit},
        {40127, TextAlignment::Center, TextAlignment::Near, TextFitType::BestFit},
        {40128, TextAlignment::Center, TextAlignment::Center, TextFitType::BestFit},
        {40129, TextAlignment::Center, TextAlignment::Far, TextFitType::BestFit},
        {40130, TextAlignment::Center, TextAlignment::Center, TextFitType::BestFit},
        {40131, TextAlignment::Center, TextAlignment::Center, TextFitType::FitWidth},
        {40132, TextAlignment::Center, TextAlignment::Center, TextFitType::FitHeight},
        {40133, TextAlignment::Center, TextAlignment::Center, TextFitType::Scroll},
        {40134, TextAlignment::Center, TextAlignment::Center, TextFitType::ScrollRight},
    };
    for (const auto& c : cases) {
        CTextSource s;
        s.horizAlignment = TextAlignment::Center;
        s.vertAlignment = TextAlignment::Center;
        s.fitType = TextFitType::BestFit;
        // True for 40125, 40128 and 40130, which name the starting state; ApplyCommand must then
        // report no change.
        const bool already = IsChecked(s, c.id);
        EXPECT_EQ(ApplyCommand(s, c.id), !already) << c.id;
        EXPECT_EQ(s.horizAlignment, c.h);
        EXPECT_EQ(s.vertAlignment, c.v);
        EXPECT_EQ(s.fitType, c.fit);
        EXPECT_TRUE(IsChecked(s, c.id));
        EXPECT_FALSE(ApplyCommand(s, c.id));  // a second press changes nothing
    }
    CTextSource s;
    // The ids just below and just above the range 40124 to 40134 are not commands of the source.
    EXPECT_FALSE(ApplyCommand(s, 40123));
    EXPECT_FALSE(ApplyCommand(s, 40135));
    EXPECT_FALSE(IsChecked(s, 40135));
}

TEST(TextSourceRules, TheChooserStartsFromAtMost31Characters)
{
    EXPECT_EQ(ChooserStartFace(L"Arial"), L"Arial");
    EXPECT_EQ(ChooserStartFace(std::wstring(40, L'x')), std::wstring(31, L'x'));
    // Exactly 31 characters pass uncut; the limit itself is still allowed.
    EXPECT_EQ(ChooserStartFace(std::wstring(31, L'y')), std::wstring(31, L'y'));
}

}  // namespace

}  // namespace textsourcerulestest
