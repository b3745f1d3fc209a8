/*
 * Checks how CProjectorConfiguration reads itself from XML, writes itself back, copies itself and
 * derives its colour scales and rotation values. ReadProjector parses the inner text of an
 * element, Unusual builds a richly filled object and Xml turns an object into text, so tests can
 * compare whole configurations as strings. The scales follow from the colour minimums and
 * maximums, and the sine, cosine and fit from the angle. Code that sets the colour limits by hand
 * calls UpdateColorScales afterwards, while reading from XML derives the scales itself.
 */
#include "core/ProjectorConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/XmlTestSupport.h"

namespace projectorconfigurationtest {

namespace {

// The Next sibling gives the reader something to run into if the constructor goes past its own end
// tag. Conversion errors thrown by the constructor pass through to the caller, which the tests of
// malformed input rely on.
CProjectorConfiguration ReadProjector(const std::string& inner)
{
    const std::string xml = "<Doc><ProjectorConfiguration>" + inner + "</ProjectorConfiguration><Next/></Doc>";
    auto reader = ReaderAt(xml, L"ProjectorConfiguration");
    CProjectorConfiguration projector(*reader);
    EXPECT_TRUE(reader->IsEnd(L"ProjectorConfiguration")) << "the reader consumes the element";
    return projector;
}

// Every stored setting away from its default.
CProjectorConfiguration Unusual()
{
    CProjectorConfiguration p;
    p.Controller = std::make_unique<CProjectorController>(L"Etherdream", L"ab:cd", 3);
    p.RedMapColor = 2, p.GreenMapColor = 0, p.BlueMapColor = 1;
    p.InvertX = p.InvertY = p.InvertRedBlanking = p.InvertGreenBlanking = p.InvertBlueBlanking = true;
    p.CenterX = -1234.5f, p.CenterY = 0.125f;
    p.LightBeforeBlank = 3, p.BlankAfterBlank = 4, p.BlankedPointSpacing = 777;
    p.BlankingOptimizationEnabled = false, p.BlindSpotsEnabled = true;
    p.XScale = 0.05, p.YScale = 1.5, p.MaxPPS = 30000, p.MinPPS = 5000;
    p.HSkew = -0.01, p.VSkew = 0.02, p.Pitch = 0.3, p.Yaw = -0.4;
    p.RedModulation = 1, p.GreenModulation = 0, p.BlueModulation = 1;
    p.SwapXY = true;
    p.Name = L"Left <\u00e9> & right";
    p.BlindSpots = {CBlindSpot(100.5f, -200.25f, 0.1, 0.2), CBlindSpot(0, 0, 0.25, 0.25)};
    p.RedMinimum = 10, p.GreenMinimum = 20, p.BlueMinimum = 30, p.RedMaximum = 200, p.GreenMaximum = 210, p.BlueMaximum = 220;
    // Must follow the line that sets the minimums and maximums: a scale is (maximum - minimum) /
    // 255, here 190 / 255 for all three colours.
    p.UpdateColorScales();
    // The angle is in tenths of a degree, so this is -15 degrees.
    p.SetRotation(-150);
    return p;
}

// The element name and the flag passed here do not show in the output, which still starts with
// ProjectorConfiguration.
std::string Xml(const CProjectorConfiguration& p)
{
    return Written([&](XmlWriter& w) { p.WriteXml(w, L"Ignored", false); });
}

}  // namespace

TEST(ProjectorConfiguration, AnElementWithOnlyANameKeepsEveryDefault)
{
    const CProjectorConfiguration p = ReadProjector("<Name>Front</Name>");
    EXPECT_EQ(p.Name, L"Front");
    EXPECT_EQ(p.XScale, 0.25);
    EXPECT_EQ(p.YScale, 0.25);
    EXPECT_EQ(p.MaxPPS, 15000);
    EXPECT_EQ(p.MinPPS, 10000);
    EXPECT_TRUE(p.BlankingOptimizationEnabled);
    EXPECT_EQ(p.BlankedPointSpacing, 1000);
    EXPECT_EQ(p.RedMapColor, 0);
    EXPECT_EQ(p.GreenMapColor, 1);
    EXPECT_EQ(p.BlueMapColor, 2);
    EXPECT_EQ(p.RedMaximum, 255);
    // The scale is (255 - 0) / 255, and a rotation of 0 needs no shrinking, so both derived values
    // are 1.
    EXPECT_EQ(p.GetRedScale(), 1.0);
    EXPECT_EQ(p.GetRotationFit(), 1.0);
    EXPECT_FALSE(p.Controller);
    EXPECT_TRUE(p.BlindSpots.empty());
}

TEST(ProjectorConfiguration, TextsConvertAsTheFileFormatSays)
{
    const CProjectorConfiguration p = ReadProjector(
        "<RedMapColor>blue</RedMapColor><GreenMapColor>Red</GreenMapColor><BlueMapColor>Green</BlueMapColor>"
        "<InvertX>True</InvertX><InvertY>true</InvertY><SwapXY> true</SwapXY>"
        "<RedModulation>analog</RedModulation><GreenModulation>Analog</GreenModulation><BlueModulation>x</BlueModulation>"
        "<HSkew>0.050000</HSkew><MaxPPS> 20000pps</MaxPPS>"
        "<RedMaximum>300</RedMaximum><GreenMinimum>-1</GreenMinimum><BlueMinimum>51</BlueMinimum>"
        "<Center><X>-12.5</X><Y>7</Y></Center><RotationAngle>900</RotationAngle>");
    EXPECT_EQ(p.RedMapColor, 2);
    EXPECT_EQ(p.GreenMapColor, 0);
    EXPECT_EQ(p.BlueMapColor, 1);
    EXPECT_FALSE(p.InvertX) << "only exactly \"true\" is true";
    EXPECT_TRUE(p.InvertY);
    EXPECT_FALSE(p.SwapXY);
    // Case matters: "Analog" gives 0, while the lower-case spelling and the unknown "x" both give
    // 1.
    EXPECT_EQ(p.RedModulation, 1);
    EXPECT_EQ(p.GreenModulation, 0);
    EXPECT_EQ(p.BlueModulation, 1);
    EXPECT_EQ(p.HSkew, 0.05);
    // The conversion skips the leading blank and stops at the first character that is not a digit,
    // so "pps" is dropped.
    EXPECT_EQ(p.MaxPPS, 20000);
    EXPECT_EQ(p.RedMaximum, 44) << "the low 8 bits of 300";
    EXPECT_EQ(p.GetRedScale(), 44.0 / 255.0);
    // -1 keeps its low 8 bits too and becomes 255. Minimum and maximum are then equal, which makes
    // the green scale 0.
    EXPECT_EQ(p.GreenMinimum, 255);
    EXPECT_EQ(p.GetGreenScale(), 0.0);
    // This is (255 - 51) / 255, derived by the reading constructor without a call to
    // UpdateColorScales from here.
    EXPECT_EQ(p.GetBlueScale(), 204.0 / 255.0);
    EXPECT_EQ(p.CenterX, -12.5f);
    EXPECT_EQ(p.CenterY, 7.0f);
    EXPECT_EQ(p.GetRotationAngle(), 900);
    EXPECT_EQ(p.GetRotationSine(), 1.0);
    // M_PI only approximates pi, so the cosine of 90 degrees comes out as about 6e-17 instead of
    // 0.
    EXPECT_NEAR(p.GetRotationCosine(), 0.0, 1e-15);
    EXPECT_NEAR(p.GetRotationFit(), std::cos(M_PI / 4) / std::cos(-M_PI / 4), 1e-15);
}

TEST(ProjectorConfiguration, EmptyElementsApplyEmptyText)
{
    // The previous element's text must not leak into an empty one.
    EXPECT_EQ(ReadProjector("<InvertX>true</InvertX><Name></Name>").Name, L"");
    EXPECT_EQ(ReadProjector("<Name>A</Name><Name/>").Name, L"");
    // An empty repeat overrides the earlier value: empty text is not "true", so the flag goes back
    // to false.
    EXPECT_FALSE(ReadProjector("<InvertX>true</InvertX><InvertX/>").InvertX);
    // The empty text must reach the integer conversion, which refuses it. Had the 1 of MaxPPS been
    // left over, MinPPS would quietly become 1.
    EXPECT_THROW(ReadProjector("<MaxPPS>1</MaxPPS><MinPPS/>"), std::invalid_argument);
}

TEST(ProjectorConfiguration, MalformedNumbersThrowTheConversionErrors)
{
    // 4294967296 is 2 to the power of 32, well-formed but too large for a 32-bit int, so it is out
    // of range rather than invalid. The other texts fail because no number stands at their start.
    const struct {
        const char* inner;
        const char* text;
    } cases[] = {
        {"<MaxPPS>fast</MaxPPS>", "invalid stoi argument"},
        {"<MinPPS>4294967296</MinPPS>", "stoi argument out of range"},
        {"<XScale>,25</XScale>", "invalid stod argument"},
        {"<Center><X>x</X></Center>", "invalid stof argument"},
        {"<Blindspots><BlindSpot xScale='wide'/></Blindspots>", "invalid stod argument"},
        {"<RotationAngle></RotationAngle>", "invalid stoi argument"},
    };
    for (const auto& c : cases) {
        try {
            ReadProjector(c.inner);
            // Reached only when nothing was thrown; without it such a case would pass unnoticed.
            ADD_FAILURE() << c.inner;
        } catch (const std::logic_error& e) {
            // The C++ standard does not fix the wording of what() for std::stoi and its relatives,
            // so this pins the exact text as part of the behaviour.
            EXPECT_STREQ(e.what(), c.text) << c.inner;
        }
    }
}

TEST(ProjectorConfiguration, WritesElementsInTheFileOrder)
{
    CProjectorConfiguration p;
    p.BlindSpots.emplace_back(1.0f, -2.0f, 0.5, 0.25);
    // No controller element appears because the pointer is empty. Floating-point settings are
    // written with six decimals, and the colour maximums come before the minimums.
    EXPECT_EQ(Xml(p),
              "<ProjectorConfiguration>\n"
              "  <RedMapColor>Red</RedMapColor>\n"
              "  <GreenMapColor>Green</GreenMapColor>\n"
              "  <BlueMapColor>Blue</BlueMapColor>\n"
              "  <InvertX>false</InvertX>\n"
              "  <InvertY>false</InvertY>\n"
              "  <InvertRedBlanking>false</InvertRedBlanking>\n"
              "  <InvertGreenBlanking>false</InvertGreenBlanking>\n"
              "  <InvertBlueBlanking>false</InvertBlueBlanking>\n"
              "  <Center>\n"
              "    <X>0.000000</X>\n"
              "    <Y>0.000000</Y>\n"
              "  </Center>\n"
              "  <LightBeforeBlank>10</LightBeforeBlank>\n"
              "  <BlankAfterBlank>10</BlankAfterBlank>\n"
              "  <BlankedPointSpacing>1000</BlankedPointSpacing>\n"
              "  <BlankingOptimizationEnabled>true</BlankingOptimizationEnabled>\n"
              "  <BlindSpotsEnabled>false</BlindSpotsEnabled>\n"
              "  <XScale>0.250000</XScale>\n"
              "  <YScale>0.250000</YScale>\n"
              "  <MaxPPS>15000</MaxPPS>\n"
              "  <MinPPS>10000</MinPPS>\n"
              "  <HSkew>0.000000</HSkew>\n"
              "  <VSkew>0.000000</VSkew>\n"
              "  <Pitch>0.000000</Pitch>\n"
              "  <Yaw>0.000000</Yaw>\n"
              "  <RedModulation>Analog</RedModulation>\n"
              "  <GreenModulation>Analog</GreenModulation>\n"
              "  <BlueModulation>Analog</BlueModulation>\n"
              "  <SwapXY>false</SwapXY>\n"
              "  <Name>Projector</Name>\n"
              "  <Blindspots>\n"
              "    <BlindSpot xScale=\"0.500000\" yScale=\"0.250000\">\n"
              "      <Center>\n"
              "        <X>1.000000</X>\n"
              "        <Y>-2.000000</Y>\n"
              "      </Center>\n"
              "    </BlindSpot>\n"
              "  </Blindspots>\n"
              "  <RedMaximum>255</RedMaximum>\n"
              "  <GreenMaximum>255</GreenMaximum>\n"
              "  <BlueMaximum>255</BlueMaximum>\n"
              "  <RedMinimum>0</RedMinimum>\n"
              "  <GreenMinimum>0</GreenMinimum>\n"
              "  <BlueMinimum>0</BlueMinimum>\n"
              "  <RotationAngle>0</RotationAngle>\n"
              "</ProjectorConfiguration>\n");
}

TEST(ProjectorConfiguration, TheControllerIsWrittenFirstWhateverTheArgumentsSay)
{
    const std::string xml = Xml(Unusual());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(xml.rfind("<ProjectorConfiguration>\n  <ProjectorController name=\"Etherdream\" instanceNumber=\"3\" data=\"ab:cd\"/>\n  <RedMapColor>", 0), 0u)
        << xml;
}

TEST(ProjectorConfiguration, WriteThenReadGivesTheSameSettings)
{
    const CProjectorConfiguration original = Unusual();
    const std::string xml = Xml(original);
    auto reader = ReaderAt(xml, L"ProjectorConfiguration");
    const CProjectorConfiguration back(*reader);
    // Writing the result again compares all the written settings at once; the checks below look at
    // values behind the text.
    EXPECT_EQ(Xml(back), xml);
    ASSERT_TRUE(back.Controller);
    EXPECT_EQ(back.Controller->data, L"ab:cd");
    EXPECT_EQ(back.Name, original.Name);
    EXPECT_EQ(back.CenterX, -1234.5f);
    // Six decimals are enough for -0.01, so "-0.010000" reads back as the same double. A setting
    // with more decimals would come back rounded.
    EXPECT_EQ(back.HSkew, -0.01);
    EXPECT_EQ(back.GetRedScale(), original.GetRedScale());
    EXPECT_EQ(back.GetBlueScale(), original.GetBlueScale());
    EXPECT_EQ(back.GetRotationSine(), original.GetRotationSine());
    EXPECT_EQ(back.GetRotationFit(), original.GetRotationFit());
    ASSERT_EQ(back.BlindSpots.size(), 2u);
    EXPECT_EQ(back.BlindSpots[0].CenterY, -200.25f);
    EXPECT_EQ(back.BlindSpots[0].yScale, 0.2);
}

TEST(ProjectorConfiguration, ReadingStopsQuietlyAtBrokenXmlAndAtAnEmptyElement)
{
    // The Name element is complete and is kept. The text of MaxPPS never reaches its end tag, so
    // the 2 is not applied.
    auto truncated = ReaderAt("<ProjectorConfiguration><Name>A</Name><MaxPPS>2", L"ProjectorConfiguration");
    const CProjectorConfiguration p(*truncated);
    EXPECT_EQ(p.Name, L"A");
    EXPECT_EQ(p.MaxPPS, 15000);

    // An empty element has no end tag to wait for; a constructor that looked for one would take
    // the sibling's name.
    auto empty = ReaderAt("<Doc><ProjectorConfiguration/><Name>Not mine</Name></Doc>", L"ProjectorConfiguration");
    const CProjectorConfiguration q(*empty);
    EXPECT_EQ(q.Name, L"Projector");
}

TEST(ProjectorConfiguration, BlindSpotCoordinatesStayWithTheBlindSpot)
{
    // Center, X and Y occur at both levels, so the position must go to the element that encloses
    // it. The empty BlindSpot still adds an entry.
    const CProjectorConfiguration p = ReadProjector(
        "<Center><X>5</X><Y>6</Y></Center>"
        "<Blindspots><BlindSpot xScale='0.1' yScale='0.2'><Center><X>100</X><Y>-100</Y></Center></BlindSpot>"
        "<BlindSpot/><BlindSpot xScale='0.3'><Center><X>1</X></Center></BlindSpot></Blindspots>");
    EXPECT_EQ(p.CenterX, 5.0f);
    EXPECT_EQ(p.CenterY, 6.0f);
    ASSERT_EQ(p.BlindSpots.size(), 3u);
    EXPECT_EQ(p.BlindSpots[0].CenterX, 100.0f);
    EXPECT_EQ(p.BlindSpots[0].CenterY, -100.0f);
    EXPECT_EQ(p.BlindSpots[0].xScale, 0.1);
    EXPECT_EQ(p.BlindSpots[1].xScale, 0.0) << "a missing value is 0";
    EXPECT_EQ(p.BlindSpots[2].xScale, 0.3);
    EXPECT_EQ(p.BlindSpots[2].yScale, 0.0);
    EXPECT_EQ(p.BlindSpots[2].CenterY, 0.0f);
}

TEST(ProjectorConfiguration, BlindSpotBoundsRoundHalfAwayFromZeroWithinTheField)
{
    // A scale is the full extent as a share of 65535, so 0.2 gives a half width of 6553.5. Around
    // 30000 the left bound is 23446.5, rounded to 23447, and the right one, 36553.5, is limited to
    // 32767. A NaN scale covers the full height.
    const struct {
        CBlindSpot spot;
        int left, right, top, bottom;
    } cases[] = {
        {CBlindSpot(30000, 0, 0.2, 0.2), 23447, 32767, 6554, -6554},
        {CBlindSpot(-30000, -30000, 0.2, 0.2), -32768, -23447, -23447, -32768},
        {CBlindSpot(0, 0, 1.0, 1.0), -32768, 32767, 32767, -32768},
        {CBlindSpot(0.5f, 0, 0, 0), 1, 1, 0, 0},
        {CBlindSpot(0, 0, 1e300, NAN), -32768, 32767, 32767, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.spot.Left(), c.left) << c.spot.CenterX;
        EXPECT_EQ(c.spot.Right(), c.right) << c.spot.CenterX;
        EXPECT_EQ(c.spot.Top(), c.top) << c.spot.CenterY;
        EXPECT_EQ(c.spot.Bottom(), c.bottom) << c.spot.CenterY;
    }
}

TEST(ProjectorConfiguration, CopiesOwnTheirControllerAndKeepDerivedValuesInStep)
{
    CProjectorConfiguration original = Unusual();
    original.ShowBlindSpotOutlines = true;

    const CProjectorConfiguration copy(original);
    EXPECT_EQ(Xml(copy), Xml(original));
    ASSERT_TRUE(copy.Controller);
    EXPECT_NE(copy.Controller.get(), original.Controller.get());
    EXPECT_FALSE(copy.ShowBlindSpotOutlines) << "a copy starts without outlines";
    EXPECT_EQ(copy.GetRedScale(), original.GetRedScale());
    // The limits from Unusual are 210 and 20, and 210 - 20 = 190.
    EXPECT_EQ(copy.GetGreenScale(), 190.0 / 255.0);
    EXPECT_EQ(copy.GetRotationSine(), original.GetRotationSine());
    EXPECT_EQ(copy.GetRotationFit(), original.GetRotationFit());

    CProjectorConfiguration assigned;
    assigned.ShowBlindSpotOutlines = true;
    const CProjectorConfiguration plain;
    assigned = plain;
    EXPECT_TRUE(assigned.ShowBlindSpotOutlines) << "assignment keeps the target's outline flag";
    EXPECT_FALSE(assigned.Controller);
    assigned = original;
    // Changed after the assignment, so the old text below shows that the controller itself was
    // copied and is not shared.
    original.Controller->data = L"changed";
    EXPECT_EQ(assigned.Controller->data, L"ab:cd");
}

TEST(ProjectorConfiguration, SetRotationDerivesSineCosineAndFit)
{
    // Stops at 90 degrees either way, where the formula for the fit below still holds; at 135
    // degrees its divisor, the cosine of -90 degrees, would be about 0.
    for (int angle : {-900, -150, 0, 1, 150, 450, 900}) {
        CProjectorConfiguration p;
        p.SetRotation(angle);
        const double radians = angle / 10.0 * M_PI / 180.0;
        EXPECT_EQ(p.GetRotationAngle(), angle);
        EXPECT_DOUBLE_EQ(p.GetRotationSine(), std::sin(radians)) << angle;
        EXPECT_DOUBLE_EQ(p.GetRotationCosine(), std::cos(radians)) << angle;
        // At 15 degrees the fit is 0.7071 / 0.8660, about 0.816. It is smallest at 45 degrees,
        // 0.7071, and back at 1 for 90 degrees.
        EXPECT_DOUBLE_EQ(p.GetRotationFit(), std::cos(M_PI / 4) / std::cos(M_PI / 4 - std::fabs(radians))) << angle;
    }
}

}  // namespace projectorconfigurationtest
