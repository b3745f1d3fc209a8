/*
 * Checks how vision documents are loaded from XML and saved to it. Most tests build a root element
 * from an attribute string, write it to a temporary file and load it through the registered
 * document kinds, then compare the fields of the resulting document. The last one goes the other
 * way: it saves a filled document, checks the order of the attributes in the text and loads that
 * text again.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/DocumentFactory.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "tests/support/TempDir.h"
#include "vision/VisionFile.h"

namespace {

// The attributes go straight into the root element, after a space that is already there, so
// callers pass plain name="value" pairs without a leading one.
std::string Document(const std::string& attributes)
{
    return R"(<?xml version="1.0"?><KorvantelFile xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="Vision" )" +
           attributes + "/>";
}

// Goes through a real file, so the document kind is found from the content as in the program. Each
// call overwrites v.kvlv in the given folder. An exception from the loader passes through to the
// caller.
std::unique_ptr<CKorvantelFile> Open(const TempDir& dir, const std::string& text)
{
    WriteBytes(dir / "v.kvlv", std::vector<uint8_t>(text.begin(), text.end()));
    CDocumentKinds kinds;
    RegisterVisionDocumentKinds(kinds);
    return CreateDocumentFromFile(dir.Wide("v.kvlv"), kinds);
}

// The cast to a reference throws std::bad_cast if the loader made another kind of document. The
// result points into the document, so the caller must keep the unique_ptr alive while using it.
CVisionFile& AsVision(const std::unique_ptr<CKorvantelFile>& document) { return dynamic_cast<CVisionFile&>(*document); }

TEST(VisionFile, NoAttributesGiveTheDefaultsOfANewDocument)
{
    TempDir dir;
    const auto document = Open(dir, Document(R"(korvantelVersion="3.1")"));
    const CVisionFile& read = AsVision(document);
    const CVisionFile fresh;
    EXPECT_EQ(read.version, L"3.1");
    EXPECT_EQ(read.workType, fresh.workType);
    EXPECT_EQ(read.sourceType, fresh.sourceType);
    // Written as numbers rather than compared with the new document, so that a changed default is
    // noticed: files without these attributes would then load differently.
    EXPECT_EQ(read.edgeKern, 7);
    EXPECT_EQ(read.edgeLowThreshold, 60);
    EXPECT_EQ(read.thresholdFactor, 2.5);
    EXPECT_EQ(read.contourLowThreshold, 128);
    EXPECT_EQ(read.centerlineThresholdKern, 11);
    EXPECT_EQ(read.centerlineC, 5.0);
    EXPECT_EQ(read.spiralSpacing, 5);
    EXPECT_EQ(read.spiralSize, 60);
    EXPECT_TRUE(read.desktopRegion.Empty());
}

TEST(VisionFile, ReadsNamesNumbersAndRegion)
{
    // Names must match in letter case: "desktop" is not recognised and falls back to Camera, and
    // "True" does not count as true.
    struct Case {
        std::string attributes;
        VisionWorkType work;
        VisionSourceType source;
        int32_t edgeKern;
        bool invert;
        VisionRect region;
    };
    // Whole numbers may have leading spaces and trailing text, so " 9px" gives 9, and -5 is raised
    // to 0. The region is stored as edges: left 10 and width 300 give right 310, top 20 and height
    // 200 give bottom 220. Without a height the region stays empty. In the last case 2147483000 +
    // 2147483000 does not fit 32 bits, so the right edge stops at 2147483647.
    const Case cases[] = {
        {R"(workType="Raster" sourceType="Desktop")", VisionWorkType::Raster, VisionSourceType::Desktop, 7, false, {}},
        {R"(workType="edges" sourceType="desktop")", VisionWorkType::Edges, VisionSourceType::Camera, 7, false, {}},
        {R"(workType="Centerline" sourceType="Video" centerlineInvert="true")", VisionWorkType::Centerline, VisionSourceType::Video, 7, true, {}},
        {R"(workType="Contours" sourceType="Image" centerlineInvert="True")", VisionWorkType::Contours, VisionSourceType::Image, 7, false, {}},
        {R"(workType="Spiral" edgeKern="-5")", VisionWorkType::Spiral, VisionSourceType::Camera, 0, false, {}},
        {R"(edgeKern=" 9px" desktopRegionLeft="10" desktopRegionTop="20" desktopRegionWidth="300" desktopRegionHeight="200")",
         VisionWorkType::Edges, VisionSourceType::Camera, 9, false, {10, 20, 310, 220}},
        {R"(desktopRegionLeft="10" desktopRegionTop="20" desktopRegionWidth="300")", VisionWorkType::Edges, VisionSourceType::Camera, 7, false, {}},
        {R"(desktopRegionLeft="2147483000" desktopRegionTop="0" desktopRegionWidth="2147483000" desktopRegionHeight="5")", VisionWorkType::Edges,
         VisionSourceType::Camera, 7, false, {2147483000, 0, 2147483647, 5}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto document = Open(dir, Document(c.attributes));
        const CVisionFile& read = AsVision(document);
        EXPECT_EQ(read.workType, c.work) << c.attributes;
        EXPECT_EQ(read.sourceType, c.source) << c.attributes;
        EXPECT_EQ(read.edgeKern, c.edgeKern) << c.attributes;
        EXPECT_EQ(read.centerlineInvert, c.invert) << c.attributes;
        EXPECT_EQ(read.desktopRegion, c.region) << c.attributes;
    }
    const auto negative = Open(dir, Document(R"(thresholdFactor="-1.5" centerlineC="-2")"));
    // Negative decimals are raised to 0 like the whole numbers, not replaced by the defaults 2.5
    // and 5.0.
    EXPECT_EQ(AsVision(negative).thresholdFactor, 0.0);
    EXPECT_EQ(AsVision(negative).centerlineC, 0.0);
}

TEST(VisionFile, BadNumbersFailTheLoadWithTheConversionTexts)
{
    struct Case {
        std::string attributes;
        std::string message;
    };
    // The first kind of failure has no number to convert. The second has one that is too large:
    // 99999999999 is above the 32-bit maximum of 2147483647, and 1e999 is beyond the range of a
    // double.
    const Case cases[] = {
        {R"(edgeKern="abc")", "invalid stoi argument"},
        {R"(spiralSize="99999999999")", "stoi argument out of range"},
        {R"(thresholdFactor="x")", "invalid stod argument"},
        {R"(centerlineC="1e999")", "stod argument out of range"},
        // Converted as found, although the region is incomplete.
        {R"(desktopRegionLeft="q")", "invalid stoi argument"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        try {
            Open(dir, Document(c.attributes));
            // Reached only when the load did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.attributes;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.attributes;
        }
    }
}

TEST(VisionFile, WritesAttributesInOrderAndReadsBack)
{
    CVisionFile document;
    document.workType = VisionWorkType::Centerline;
    document.sourceType = VisionSourceType::Desktop;
    // The accented letter makes the file name depend on the text encoding, which the comparison
    // after reading back covers.
    document.mediaFile = L"clip \u00e9.mp4";
    document.thresholdFactor = 3;
    document.centerlineInvert = true;
    // Held as edges but written as position and size, so the text must show width 310 - 10 = 300
    // and height 220 - 20 = 200.
    document.desktopRegion = {10, 20, 310, 220};
    document.onTime = 4;
    TempDir dir;
    SaveDocument(document, dir.Wide("out.kvlv"));
    const std::vector<uint8_t> bytes = ReadBytes(dir / "out.kvlv");
    const std::string text(bytes.begin(), bytes.end());
    const char* order[] = {"xsi:type=\"Vision\"", "workType=\"Centerline\"", "sourceType=\"Desktop\"", "mediaFile=",
                           "desktopRegionLeft=\"10\"", "desktopRegionTop=\"20\"", "desktopRegionWidth=\"300\"",
                           "desktopRegionHeight=\"200\"", "edgeKern=\"7\"", "edgeLowThreshold=", "thresholdFactor=\"3.000000\"",
                           "edgeMinLineLength=", "contourKern=", "contourLowThreshold=", "contourMinLineLength=", "centerlineKern=",
                           "centerlineThresholdKern=", "centerlineC=\"5.000000\"", "centerlineInvert=\"true\"",
                           "centerlineMinLineLength=", "spiralSpacing=", "spiralSize=", "onTime=\"4\"", "offTime="};
    size_t at = 0;
    for (const char* attribute : order) {
        // Each search starts where the previous attribute was found, so one that is present but
        // written too early is reported as missing.
        const size_t found = text.find(attribute, at);
        ASSERT_NE(found, std::string::npos) << attribute << "\n" << text;
        at = found;
    }

    const auto back = Open(dir, text);
    const CVisionFile& read = AsVision(back);
    EXPECT_EQ(read.workType, document.workType);
    EXPECT_EQ(read.sourceType, document.sourceType);
    EXPECT_EQ(read.mediaFile, document.mediaFile);
    EXPECT_EQ(read.desktopRegion, document.desktopRegion);
    EXPECT_EQ(read.thresholdFactor, 3.0);
    EXPECT_TRUE(read.centerlineInvert);
    EXPECT_EQ(read.onTime, 4);

    // Raster is read, never written: the attribute is left out and reads back as Edges.
    CVisionFile raster;
    raster.workType = VisionWorkType::Raster;
    SaveDocument(raster, dir.Wide("raster.kvlv"));
    const std::vector<uint8_t> rasterBytes = ReadBytes(dir / "raster.kvlv");
    // The whole text is searched, so the name must not occur anywhere in the file.
    EXPECT_EQ(std::string(rasterBytes.begin(), rasterBytes.end()).find("workType"), std::string::npos);
}

}  // namespace
