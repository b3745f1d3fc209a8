/*
 * Checks the numbers a projector configuration puts out when it corrects a frame: position,
 * colour, blind spots, rotation and rebuilt blanking. Tests start from a default or Plain
 * configuration, change the settings in question and compare the result of TransformFrame with
 * points worked out by hand; some call single steps such as CorrectX, MapColor, Intersects or
 * OptimizeBlanking. Blind spots, travel distances and spacings are measured in corrected
 * coordinates, after the gain. A direct change to a colour minimum or maximum takes full effect
 * once UpdateColorScales has run.
 */
#include "core/ProjectorConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/TestUtil.h"

// Derived values no stored settings produce, to show that the colour step stays defined.
struct ProjectorConfigurationTestAccess {
    // Sets the scales directly, past UpdateColorScales, which derives them from byte-sized limits
    // and so cannot give NaN or infinity.
    static void SetColorScales(CProjectorConfiguration& p, double red, double green, double blue)
    {
        p.RedScale = red, p.GreenScale = green, p.BlueScale = blue;
    }
};

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

LaserFrame Frame(std::vector<LaserPoint> points)
{
    LaserFrame frame;
    frame.points = std::move(points);
    // Asks the vector that now owns the points; the parameter's content is unspecified after the
    // move.
    frame.isEmpty = frame.points.empty();
    return frame;
}

// Unit gain and no blanking rebuild: the corrected points equal the input geometry.
CProjectorConfiguration Plain()
{
    // The default gain is 0.25 on both axes, so without the next lines a point at 10000 would come
    // out at 2500.
    CProjectorConfiguration p;
    p.XScale = p.YScale = 1.0;
    p.BlankingOptimizationEnabled = false;
    return p;
}

// Leaves the statement open so that callers can append their own text. Expected lists are passed
// in parentheses because the preprocessor would otherwise split them at the commas inside the
// braces.
#define EXPECT_POINTS(actual, expected) EXPECT_EQ(actual, expected) << "got " << Describe(actual)

TEST(ProjectorCorrection, DefaultProjectorRebuildsOneLitPoint)
{
    const CProjectorConfiguration p;
    const LaserPoint lit = P(2500, 0, 0, 0xFF);
    const LaserPoint dark = P(2500, 0, 0, 0);
    // The input lands at 10000 * 0.25 = 2500. From the centre that is two steps at the default
    // spacing of 1000, so one travel point falls at 1250.
    std::vector<LaserPoint> expected = {P(0, 0, 0, 0), P(1250, 0, 0, 0)};
    // Each 11 is one point plus 10 repeats: BlankAfterBlank for the dark arrival here,
    // LightBeforeBlank for the lit point below.
    expected.insert(expected.end(), 11, dark);
    expected.insert(expected.end(), 11, lit);
    // The way back uses a spacing of 400: 2500 / 400 gives 6 steps of 416.67, truncated to whole
    // coordinates. The centre itself is not added.
    for (int x : {2083, 1666, 1250, 833, 416}) expected.push_back(P(x, 0, 0, 0));  // back toward the centre

    const LaserFrame frame = Frame({P(10000, 0, 77, 0xFF)});
    EXPECT_POINTS(p.TransformFrame(frame), expected);
    EXPECT_EQ(expected.size(), 29u);
    EXPECT_EQ(frame.points, (std::vector<LaserPoint>{P(10000, 0, 77, 0xFF)})) << "the input frame is not changed";
}

TEST(ProjectorCorrection, AllBlankedFrames)
{
    CProjectorConfiguration p;
    const LaserFrame frame = Frame({P(100, 200, 5, 0), P(-400, 800, 6, 0)});
    EXPECT_TRUE(p.TransformFrame(frame).empty()) << "nothing lit: nothing to show";
    EXPECT_TRUE(p.TransformFrame(Frame({})).empty());

    // Without the rebuild, blanked points pass through the ordinary correction. The red minimum
    // applies to colour 0 as well, so they are no longer dark.
    p.BlankingOptimizationEnabled = false;
    p.RedMinimum = 20;
    p.UpdateColorScales();
    EXPECT_POINTS(p.TransformFrame(frame), (std::vector<LaserPoint>{P(25, 50, 0, Rgb(20, 0, 0)), P(-100, 200, 0, Rgb(20, 0, 0))}))
        << "kept with z 0 and the minimums applied";
}

TEST(ProjectorCorrection, Geometry)
{
    struct Case {
        const char* what;
        void (*set)(CProjectorConfiguration&);
        int16_t x, y;
        int16_t expectedX, expectedY;
    };
    // Results are truncated toward zero: 32767 * 0.25 = 8191.75 gives 8191, and a y of 0 with a
    // centre offset of -50.5 gives -50. A pitch of 0.5 halves x on the top line, 8191.75 to
    // 4095.875, hence 4095.
    const Case cases[] = {
        {"default gain", [](CProjectorConfiguration&) {}, 10000, -10000, 2500, -2500},
        {"field corner", [](CProjectorConfiguration&) {}, -32768, 32767, -8192, 8191},
        {"gain 2 is limited, not wrapped", [](CProjectorConfiguration& p) { p.XScale = p.YScale = 2.0; }, 20000, -20000, 32767, -32768},
        {"centre offset", [](CProjectorConfiguration& p) { p.CenterX = 100.75f, p.CenterY = -50.5f; }, 10000, 0, 2600, -50},
        {"pitch pulls the top line in", [](CProjectorConfiguration& p) { p.Pitch = 0.5; }, 32767, 32767, 4095, 8191},
        {"negative pitch pulls the bottom line", [](CProjectorConfiguration& p) { p.Pitch = -0.5; }, 32767, -32768, 4095, -8192},
        {"negative pitch leaves the top", [](CProjectorConfiguration& p) { p.Pitch = -0.5; }, 32767, 32767, 8191, 8191},
        {"yaw pulls the right column in", [](CProjectorConfiguration& p) { p.Yaw = 0.5; }, 32767, 32767, 8191, 4095},
        {"horizontal skew shears x along y", [](CProjectorConfiguration& p) { p.HSkew = 0.1; }, 0, 32767, 1638, 8191},
        {"negative skew shears from the bottom", [](CProjectorConfiguration& p) { p.HSkew = -0.1; }, 0, -32768, 1638, -8192},
        {"vertical skew shears y along x", [](CProjectorConfiguration& p) { p.VSkew = 0.1; }, 32767, 0, 8191, 1638},
        {"NaN gain gives 0", [](CProjectorConfiguration& p) { p.XScale = kNaN; }, 10000, 0, 0, 0},
        {"infinite gain saturates", [](CProjectorConfiguration& p) { p.XScale = kInf, p.YScale = -kInf; }, 10000, 10000, 32767, -32768},
        {"huge keystone saturates", [](CProjectorConfiguration& p) { p.Pitch = 1e300, p.Yaw = -1e300; }, 1, 1, -32768, -32768},
        {"NaN skew counts as none", [](CProjectorConfiguration& p) { p.HSkew = kNaN; }, 10000, 0, 2500, 0},
        {"NaN centre gives 0", [](CProjectorConfiguration& p) { p.CenterY = std::numeric_limits<float>::quiet_NaN(); }, 10000, 100, 2500, 0},
    };
    for (const Case& c : cases) {
        CProjectorConfiguration p;
        c.set(p);
        // Both calls need the whole raw point, because pitch, yaw and skew make one coordinate
        // depend on the other.
        EXPECT_EQ(p.CorrectX(c.x, c.y), c.expectedX) << c.what;
        EXPECT_EQ(p.CorrectY(c.x, c.y), c.expectedY) << c.what;
    }
}

TEST(ProjectorCorrection, InversionAndSwap)
{
    CProjectorConfiguration p = Plain();
    p.XScale = 2.0;
    p.InvertX = true;
    // Inversion maps x to -1 - x after the gain and its limit: 0 becomes -1, while 20000 * 2 is
    // limited to 32767 and then becomes -32768. Both ends of the 16-bit range stay within it.
    EXPECT_POINTS(p.TransformFrame(Frame({P(0, 5, 0, 1), P(20000, 5, 0, 1)})),
                  (std::vector<LaserPoint>{P(-1, 5, 0, 1), P(-32768, 5, 0, 1)}));
    p.InvertX = false;
    p.InvertY = true;
    p.SwapXY = true;
    // The gain of 2 on x still applies: 100 becomes 200 and then moves to y.
    EXPECT_POINTS(p.TransformFrame(Frame({P(100, 32767, 0, 1)})), (std::vector<LaserPoint>{P(-32768, 200, 0, 1)}))
        << "inverted y, then swapped";
}

TEST(ProjectorCorrection, Colours)
{
    struct Case {
        const char* what;
        void (*set)(CProjectorConfiguration&);
        uint32_t in, out;
    };
    // Red is the low byte. RedMapColor names the output that the red input goes to, and likewise
    // for the others, so with all three at 0 the inputs 1, 2 and 4 join as 7 in red. Inverted
    // blanking gives 255 - value: 5 becomes 250.
    const Case cases[] = {
        {"identity", [](CProjectorConfiguration&) {}, Rgb(1, 128, 255), Rgb(1, 128, 255)},
        {"minimum on a blanked point", [](CProjectorConfiguration& p) { p.RedMinimum = 20; }, 0, Rgb(20, 0, 0)},
        {"minimum routed to green", [](CProjectorConfiguration& p) { p.RedMinimum = 20, p.RedMapColor = 1, p.GreenMapColor = 2; }, 0, Rgb(0, 20, 0)},
        {"routes OR together, unmapped outputs are 0", [](CProjectorConfiguration& p) { p.GreenMapColor = 0, p.BlueMapColor = 0; }, Rgb(1, 2, 4), Rgb(7, 0, 0)},
        {"scale", [](CProjectorConfiguration& p) { p.RedMaximum = 0, p.GreenMinimum = 100; }, Rgb(255, 0, 255), Rgb(0, 100, 255)},
        {"TTL modulation switches fully on", [](CProjectorConfiguration& p) { p.RedModulation = 1; }, Rgb(1, 1, 0), Rgb(255, 1, 0)},
        {"TTL modulation leaves 0 off", [](CProjectorConfiguration& p) { p.RedModulation = 1; }, Rgb(0, 9, 0), Rgb(0, 9, 0)},
        {"inverted blanking", [](CProjectorConfiguration& p) { p.InvertRedBlanking = p.InvertBlueBlanking = true; }, Rgb(0, 5, 5), Rgb(255, 5, 250)},
        {"top byte ignored", [](CProjectorConfiguration&) {}, 0xFF000001, Rgb(1, 0, 0)},
    };
    for (const Case& c : cases) {
        CProjectorConfiguration p;
        c.set(p);
        p.UpdateColorScales();
        EXPECT_EQ(p.MapColor(c.in), c.out) << c.what;
    }
    CProjectorConfiguration hostile;
    ProjectorConfigurationTestAccess::SetColorScales(hostile, kNaN, kInf, -1e12);
    // The largest signed integer ends in the byte 0xFF and the smallest in 0x00, which is where
    // green 255 and blue 0 come from.
    EXPECT_EQ(hostile.MapColor(Rgb(255, 255, 255)), Rgb(0, 255, 0)) << "NaN gives 0; saturated values keep their low byte";
}

TEST(ProjectorCorrection, BlindSpotsBlankSegmentsThatTouchThem)
{
    CProjectorConfiguration p;
    p.BlankingOptimizationEnabled = false;
    p.BlindSpotsEnabled = true;
    p.BlindSpots = {CBlindSpot(0, 0, 0.05, 0.05)};  // -1638 ... 1638 after correction
    std::vector<LaserPoint> line;
    // After the gain of 0.25 the points lie at -2500, -1250 and so on up to 5000. The segment from
    // 1250 to 2500 starts inside the spot, so its end point is blanked too.
    for (int x = -10000; x <= 20000; x += 5000) line.push_back(P(x, 0, 0, 0xFF));
    const std::vector<LaserPoint> out = p.TransformFrame(Frame(line));
    std::vector<int> blankedAt;
    for (const LaserPoint& q : out)
        if (q.colour == 0) blankedAt.push_back(q.x);
    EXPECT_EQ(blankedAt, (std::vector<int>{-1250, 0, 1250, 2500})) << "includes the first point beyond the spot";

    const std::vector<LaserPoint> inside = p.TransformFrame(Frame({P(0, 0, 0, 0xFF), P(100, 0, 0, 0xFF)}));
    EXPECT_EQ(inside[0].colour, 0xFFu) << "the first point of a frame is never tested";
    EXPECT_EQ(inside[1].colour, 0u);

    p.BlindSpotsEnabled = false;
    for (const LaserPoint& q : p.TransformFrame(Frame(line))) EXPECT_EQ(q.colour, 0xFFu);
}

TEST(ProjectorCorrection, BlindSpotIntersection)
{
    const CBlindSpot spot(0, 0, 2000 / 65535.0, 2000 / 65535.0);  // -1000 ... 1000
    ASSERT_EQ(spot.Left(), -1000);
    ASSERT_EQ(spot.Top(), 1000);
    struct Case {
        int16_t x0, y0, x1, y1;
        bool expected;
    };
    // The edges count as part of the spot. On the first diagonal y is 2000 where x is -1000, above
    // the corner; on the second it is 1000, right on it. The field diagonal spans 65535 on each
    // axis, more than int16_t can hold, so the differences need a wider type.
    const Case cases[] = {
        {-5000, 0, 5000, 0, true},        // straight through
        {-5000, 2000, 5000, 2000, false}, // above
        {2000, -5000, 2000, 5000, false}, // vertical, right of it
        {500, -5000, 500, 5000, true},    // vertical through it
        {500, 1001, 500, 5000, false},    // vertical, starts just above
        {-3000, 0, 0, 3000, false},       // diagonal past the top-left corner
        {-2000, 0, 0, 2000, true},        // diagonal touching the corner
        {1000, 1000, 1000, 1000, true},   // a point on the corner
        {-32768, -32768, 32767, 32767, true},
        {-32768, 32767, -32767, -32768, false},  // steep, far left
    };
    for (const Case& c : cases)
        EXPECT_EQ(spot.Intersects(c.x0, c.y0, c.x1, c.y1), c.expected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
}

TEST(ProjectorCorrection, BlindSpotOutlinesFollowTheFrame)
{
    CProjectorConfiguration p = Plain();
    p.BlindSpotsEnabled = true;
    p.ShowBlindSpotOutlines = true;
    p.BlindSpots = {CBlindSpot(0, 0, 1000 / 65535.0, 1000 / 65535.0)};  // -500 ... 500
    const std::vector<LaserPoint> out = p.TransformFrame(Frame({P(0, 0, 0, 0xFF)}));

    // The trip to the top-left corner is about 707 long, below the blanked spacing of 1000, so
    // only the dark arrival appears.
    std::vector<LaserPoint> expected = {P(0, 0, 0, 0xFF), P(-500, 500, 0, 0)};
    // Corners are held for three points. A side of 1000 at a spacing of 400 makes two steps, hence
    // the single point in the middle of each side below.
    auto corner = [&](int x, int y) { expected.insert(expected.end(), 3, P(x, y, 0, kWhite)); };
    corner(-500, 500);
    expected.push_back(P(0, 500, 0, kWhite));
    corner(500, 500);
    expected.push_back(P(500, 0, 0, kWhite));
    corner(500, -500);
    expected.push_back(P(0, -500, 0, kWhite));
    corner(-500, -500);
    expected.push_back(P(-500, 0, 0, kWhite));
    expected.push_back(P(-500, 500, 0, kWhite));
    EXPECT_POINTS(out, expected);

    // Outlines alone start from the last point (blanked travel) or from the centre.
    const std::vector<LaserPoint> far = p.AddBlindSpotOutlines({P(-5000, 500, 9, 0xFF)});
    ASSERT_GE(far.size(), 4u);
    // A distance of 4500 at a spacing of 1000 gives 4 steps of 1125, so x is -5000 + 1125 = -3875.
    // z falls by a quarter from 9 to 6.75, truncated to 6.
    EXPECT_EQ(far[0], P(-3875, 500, 6, 0)) << "travel from the last point, its z included";
    EXPECT_EQ(p.AddBlindSpotOutlines({}).front(), P(-500, 500, 0, 0));
    p.BlindSpots.clear();
    // The result holds outlines only, not the points passed in, so without blind spots it is
    // empty.
    EXPECT_TRUE(p.AddBlindSpotOutlines({P(1, 1, 1, 1)}).empty());
}

TEST(ProjectorCorrection, Rotation)
{
    CProjectorConfiguration p = Plain();
    p.SetRotation(900);
    // At a quarter turn the fit is 1, so lengths are kept. Positive angles turn the x axis toward
    // the y axis.
    EXPECT_POINTS(p.TransformFrame(Frame({P(10000, 0, 0, 1), P(0, 10000, 0, 1)})),
                  (std::vector<LaserPoint>{P(0, 10000, 0, 1), P(-10000, 0, 0, 1)}));
    p.SetRotation(-900);
    EXPECT_POINTS(p.TransformFrame(Frame({P(10000, 0, 0, 1)})), (std::vector<LaserPoint>{P(0, -10000, 0, 1)}));

    // The fit keeps the field's corners inside at every angle, also past 90 degrees.
    for (int angle : {150, -150, 450, 900, 1200, 1349, 1350, 1351, 1800, -2700, 3600}) {
        p.SetRotation(angle);
        EXPECT_TRUE(std::isfinite(p.GetRotationFit()) && p.GetRotationFit() > 0 && p.GetRotationFit() <= 1.0) << angle;
        for (const LaserPoint& q : p.TransformFrame(Frame({P(32767, 32767, 0, 1), P(-32768, 32767, 0, 1)}))) {
            EXPECT_GE(std::abs(int(q.x)), 0);
            // The limit is the distance of a field corner from the centre.
            EXPECT_LE(std::hypot(q.x, q.y), 32768 * std::sqrt(2.0)) << angle;
        }
    }
    p.SetRotation(1800);
    EXPECT_POINTS(p.TransformFrame(Frame({P(1000, -2000, 0, 1)})), (std::vector<LaserPoint>{P(-999, 1999, 0, 1)}))
        << "half a turn (sine not exactly 0, results truncated)";
}

TEST(ProjectorCorrection, BlankingRebuildsTravelBetweenStretches)
{
    CProjectorConfiguration p = Plain();
    p.BlankingOptimizationEnabled = true;
    p.LightBeforeBlank = 2;
    p.BlankAfterBlank = 1;
    p.BlankedPointSpacing = 100000;  // no travel points between these close points
    const std::vector<LaserPoint> in = {P(100, 0, 0, 5), P(200, 0, 0, 5), P(300, 0, 0, 0), P(400, 0, 0, 0), P(500, 0, 0, 6)};
    const LaserPoint O = P(0, 0, 0, 0), S = P(100, 0, 0, 0), D = P(400, 0, 0, 0);
    // S is the first lit position, dark, once for the arrival and once for BlankAfterBlank; in[1]
    // appears once plus two holds. in[2] vanishes, since travel goes straight to D, the last
    // blanked point before the next lit one. The way back is 500 long, a single step at 400, so it
    // adds no point.
    EXPECT_POINTS(p.TransformFrame(Frame(in)), (std::vector<LaserPoint>{O, S, S, in[0], in[1], in[1], in[1], D, D, in[4], in[4], in[4]}));

    // Travel uses the blanked spacing; the trip back to the centre uses 400.
    p.BlankedPointSpacing = 100;
    p.LightBeforeBlank = 0;
    p.BlankAfterBlank = 0;
    // The way back from (-300, 1000) is about 1044 long, two steps at 400, which leaves one point
    // halfway at (-150, 500).
    EXPECT_POINTS(p.TransformFrame(Frame({P(-300, 0, 0, 0), P(-300, 1000, 0, 7)})),
                  (std::vector<LaserPoint>{O, P(-100, 0, 0, 0), P(-200, 0, 0, 0), P(-300, 0, 0, 0), P(-300, 1000, 0, 7), P(-150, 500, 0, 0)}))
        << "starts from the blanked point before the first lit one";
}

TEST(ProjectorCorrection, BlankingOnPointListsKeepsZOfTheDwellPoint)
{
    CProjectorConfiguration p = Plain();
    p.BlankingOptimizationEnabled = true;
    p.LightBeforeBlank = 1;
    p.BlankAfterBlank = 0;
    p.BlankedPointSpacing = 100000;
    // Here the dwell point is a blanked point of the input, so its z of 7 survives.
    // LightBeforeBlank adds the second lit copy.
    EXPECT_POINTS(p.OptimizeBlanking({P(-300, 0, 7, 0), P(100, 0, 3, 9)}),
                  (std::vector<LaserPoint>{P(0, 0, 0, 0), P(-300, 0, 7, 0), P(100, 0, 3, 9), P(100, 0, 3, 9)}));
    EXPECT_POINTS(p.OptimizeBlanking({P(100, 0, 3, 9)}), (std::vector<LaserPoint>{P(0, 0, 0, 0), P(100, 0, 0, 0), P(100, 0, 3, 9), P(100, 0, 3, 9)}))
        << "a frame starting lit dwells at its first point with z 0";
    p.BlankingOptimizationEnabled = false;
    EXPECT_EQ(p.OptimizeBlanking({P(1, 2, 3, 0)}), (std::vector<LaserPoint>{P(1, 2, 3, 0)}));
}

TEST(ProjectorCorrection, SettingsFromAFileAreBounded)
{
    CProjectorConfiguration p = Plain();
    p.BlankingOptimizationEnabled = true;
    p.LightBeforeBlank = 2000000000;
    p.BlankAfterBlank = -7;
    const std::vector<LaserPoint> capped = p.TransformFrame(Frame({P(0, 0, 0, 1)}));
    EXPECT_EQ(capped.size(), 1u + 1u + 1u + 10000u) << "centre, one dwell point (negative count is none), the point, 10000 held";

    p.LightBeforeBlank = p.BlankAfterBlank = 0;
    p.BlankedPointSpacing = -5;
    // A spacing of 0 or less cannot divide a distance into steps, so the value from the settings
    // needs a lower bound before use.
    const std::vector<LaserPoint> negative = p.TransformFrame(Frame({P(0, 0, 0, 0), P(10, 0, 0, 1)}));
    p.BlankedPointSpacing = 1;
    EXPECT_EQ(negative, p.TransformFrame(Frame({P(0, 0, 0, 0), P(10, 0, 0, 1)}))) << "spacing below 1 counts as 1";
}

TEST(ProjectorCorrection, ReusesBuffersAndAcceptsItsOwnResult)
{
    CProjectorConfiguration p;
    p.SetRotation(100);
    std::vector<LaserPoint> points = {P(1000, 2000, 0, 0xFF), P(-3000, 500, 0, 0), P(4000, 4000, 0, 0xFF00)};
    const std::vector<LaserPoint> expected = p.TransformFrame(Frame(points));
    // The stale point in here must be gone afterwards: the call replaces the content and does not
    // append.
    std::vector<LaserPoint> result = {P(9, 9, 9, 9)};
    p.TransformFrame(points, result);
    EXPECT_EQ(result, expected);
    // Fails if the result is cleared or overwritten before the input has been read.
    p.TransformFrame(points, points);
    EXPECT_EQ(points, expected) << "input and result may be the same vector";
}

TEST(ProjectorCorrection, CopiesCorrectLikeTheOriginal)
{
    CProjectorConfiguration p;
    p.XScale = 0.7, p.Pitch = 0.2, p.RedMinimum = 30, p.InvertY = true;
    p.BlindSpotsEnabled = true;
    p.BlindSpots = {CBlindSpot(100, 100, 0.01, 0.01)};
    // Both derivations run before the copies are made, so a copy has to carry the scales, sine,
    // cosine and fit along with the plain settings.
    p.UpdateColorScales();
    p.SetRotation(-120);
    const LaserFrame frame = Frame({P(-20000, 100, 0, 0xFF), P(300, 300, 0, 0xFF), P(20000, -5000, 0, 0)});
    const CProjectorConfiguration copy(p);
    EXPECT_EQ(copy.TransformFrame(frame), p.TransformFrame(frame));
    CProjectorConfiguration assigned;
    assigned = p;
    EXPECT_EQ(assigned.TransformFrame(frame), p.TransformFrame(frame));
}

}  // namespace
