/*
 * Checks how interactive desk files are read and written: the layout of pages, clips and points,
 * counts that the bytes cannot back, and the limits the format sets on a save. Small helpers lay
 * out the input bytes by hand and ParseDeskFile turns them into pages, while other tests save
 * through SaveInteractiveFile and read the file back from a temporary folder. Refusals are checked
 * mostly by the text of the exception.
 */
#include "playback/InteractiveFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

// Low byte first: 0xABCD goes out as CD AB.
void U16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Appends 12 bytes: three coordinates, a reserved word, then the colour with its low half first.
// The casts to uint16_t keep the bits of negative coordinates, so -1 is written as 0xFFFF.
void Point(std::vector<uint8_t>& out, int16_t x, int16_t y, int16_t z, uint32_t colour)
{
    U16(out, uint16_t(x));
    U16(out, uint16_t(y));
    U16(out, uint16_t(z));
    U16(out, 0xABCD);  // reserved: ignored
    U16(out, uint16_t(colour));
    U16(out, uint16_t(colour >> 16));
}

// One page "AB" of two clips: the first with frames of 2, 0 and 1 points, the second empty.
std::vector<uint8_t> SmallDesk()
{
    // Page count, clips per page, then the name length in bytes, not characters: 4 for the two
    // UTF-16 units of "AB".
    std::vector<uint8_t> out = {1, 2, 4, 'A', 0, 'B', 0};
    // The counts of the whole page come before its first point: 3 frames holding 2, 0 and 1
    // points, then 0 frames for the second clip.
    U16(out, 3);
    U16(out, 2);
    U16(out, 0);
    U16(out, 1);
    U16(out, 0);
    Point(out, 1, 2, 3, Rgb(255, 0, 0));
    Point(out, -1, -2, -3, 0);
    Point(out, 7, 8, 9, Rgb(0, 0, 255));
    return out;
}

}  // namespace

TEST(InteractiveFile, NewDeskHasOnePageOfFortyClips)
{
    const CInteractiveFile desk;
    ASSERT_EQ(desk.pages.size(), 1u);
    EXPECT_EQ(desk.pages[0].name, L"Desk1");
    EXPECT_EQ(desk.pages[0].clips.size(), 40u);
}

TEST(InteractiveFile, ReadsPagesClipsAndPointsFromBytes)
{
    const std::vector<DeskPage> pages = ParseDeskFile(SmallDesk());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name, L"AB");
    ASSERT_EQ(pages[0].clips.size(), 40u) << "padded to forty clips";
    const DeskClip& clip = pages[0].clips[0];
    ASSERT_EQ(clip.size(), 3u);
    EXPECT_EQ(clip[0].points, (std::vector<LaserPoint>{P(1, 2, 3, Rgb(255, 0, 0)), P(-1, -2, -3, 0)}));
    EXPECT_TRUE(clip[1].points.empty());
    EXPECT_EQ(clip[2].points, std::vector<LaserPoint>{P(7, 8, 9, Rgb(0, 0, 255))}) << "takes its points after the empty frame";
    for (size_t c = 1; c < 40; ++c) EXPECT_TRUE(pages[0].clips[c].empty()) << c;
}

TEST(InteractiveFile, HeaderFixtures)
{
    // In the odd name case the third byte is half a UTF-16 unit and is dropped, leaving "X". With
    // {3, 40} the bytes end after the header: three pages still come out, their name lengths and
    // frame counts read as 0.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t pages;
        std::wstring firstName;
    } cases[] = {
        {"no pages", {0, 40}, 0, L""},
        {"an empty file", {}, 0, L""},
        {"two pages without frames", [] {
             std::vector<uint8_t> out = {2, 40};
             for (int p = 0; p < 2; ++p) {
                 out.insert(out.end(), {10, 'P', 0, 'a', 0, 'g', 0, 'e', 0});
                 out.insert(out.end(), {static_cast<uint8_t>('1' + p), 0});
                 for (int c = 0; c < 40; ++c) U16(out, 0);
             }
             return out;
         }(),
         2, L"Page1"},
        {"an odd name byte", {1, 0, 3, 'X', 0, 'Y'}, 1, L"X"},
        {"counts past the end are 0", {3, 40}, 3, L""},
    };
    for (const Case& c : cases) {
        const std::vector<DeskPage> pages = ParseDeskFile(c.bytes);
        ASSERT_EQ(pages.size(), c.pages) << c.what;
        if (!pages.empty()) {
            EXPECT_EQ(pages[0].name, c.firstName) << c.what;
            EXPECT_EQ(pages[0].clips.size(), 40u) << c.what;
        }
    }
    // Checks the fixture itself: two header bytes, then for each of the two pages a length byte,
    // ten name bytes and forty two-byte frame counts, 184 bytes in all.
    EXPECT_EQ(2 + 2 * (1 + 10 + 80), int(cases[2].bytes.size()));
}

TEST(InteractiveFile, CountsBeyondTheBytesLeftAreRefused)
{
    std::vector<uint8_t> truncatedPoints = SmallDesk();
    // Cuts into the last 12-byte point and leaves 7 bytes of it, so the counts ask for more than
    // remains.
    truncatedPoints.resize(truncatedPoints.size() - 5);
    std::vector<uint8_t> hugeFrames = {1, 1, 0};
    U16(hugeFrames, 65535);
    std::vector<uint8_t> hugePoints = {1, 1, 0};
    // Two frames that claim 65535 points each, with no point bytes behind them.
    U16(hugePoints, 2);
    U16(hugePoints, 65535);
    U16(hugePoints, 65535);
    const std::vector<std::vector<uint8_t>> cases = {
        {1, 40, 20, 'A', 0},  // a name longer than the file
        hugeFrames, hugePoints, truncatedPoints,
    };
    for (const auto& bytes : cases)
        EXPECT_EQ(ErrorText([&] { ParseDeskFile(bytes); }), "Invalid desk file.") << bytes.size();
}

TEST(InteractiveFile, SavedDeskReadsBackUnchanged)
{
    TempDir dir;
    CInteractiveFile desk;
    desk.pages.resize(3);
    // The last character takes two UTF-16 units in the file and must come back as one wide
    // character.
    desk.pages[1].name = L"Beats \U0001F3B5";
    desk.pages[2].name = L"";
    LaserFrame frame;
    frame.points = {P(-32768, 32767, 5, 0x00FFFFFF), P(0, 0, 0, 0)};
    desk.pages[0].clips[0] = {frame, LaserFrame{}, frame};
    // The last of the forty slots, so the empty clips before it must be written too for it to land
    // in the same place.
    desk.pages[2].clips[39] = {frame};
    SaveInteractiveFile(desk, dir.Wide("d.kvli"));
    EXPECT_EQ(desk.filePath, dir.Wide("d.kvli"));

    const CInteractiveFile back(dir.Wide("d.kvli"));
    ASSERT_EQ(back.pages.size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(back.pages[p].name, desk.pages[p].name);
        ASSERT_EQ(back.pages[p].clips.size(), 40u);
        for (size_t c = 0; c < 40; ++c) {
            ASSERT_EQ(back.pages[p].clips[c].size(), desk.pages[p].clips[c].size()) << p << "/" << c;
            for (size_t f = 0; f < back.pages[p].clips[c].size(); ++f)
                EXPECT_EQ(back.pages[p].clips[c][f].points, desk.pages[p].clips[c][f].points);
        }
    }
    EXPECT_EQ(ErrorText([&] { CInteractiveFile(dir.Wide("missing.kvli")); }), "Unable to open file.");
}

// A page name keeps its UTF-16 code units as the file holds them, a lone surrogate included:
// the desk reads and saves back the same bytes.
TEST(InteractiveFile, PageNamesKeepTheirCodeUnits)
{
    TempDir dir;
    // One page, no clips and 8 name bytes, which are the four units that follow.
    std::vector<uint8_t> bytes = {1, 0, 8};
    for (uint16_t unit : {0x0041, 0xD800, 0xDC01, 0xDFFF}) U16(bytes, unit);
    WriteBytes(dir / "in.kvli", bytes);
    CInteractiveFile desk(dir.Wide("in.kvli"));
    ASSERT_EQ(desk.pages.size(), 1u);
    // D800 and DC01 form a pair and read as the one character 0x10000 + 1. DFFF has no partner and
    // stays as it is.
    EXPECT_EQ(desk.pages[0].name, (std::wstring{L'A', static_cast<wchar_t>(0x10001), static_cast<wchar_t>(0xDFFF)}));
    SaveInteractiveFile(desk, dir.Wide("out.kvli"));
    const std::vector<uint8_t> saved = ReadBytes(dir / "out.kvli");
    ASSERT_GE(saved.size(), 3u + 8u);
    // Compares nine bytes, from the name length on. The clip count before it is left out, because
    // the input says 0 and reading pads a page to forty clips.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 2, saved.begin() + 11), std::vector<uint8_t>(bytes.begin() + 2, bytes.end()));
}

TEST(InteractiveFile, WhatTheFormatCannotHoldIsRefusedNotCut)
{
    TempDir dir;
    CInteractiveFile desk;
    desk.pages.resize(256);
    EXPECT_EQ(ErrorText([&] { SaveInteractiveFile(desk, dir.Wide("d.kvli")); }), "A desk holds at most 255 pages.");
    desk.pages.resize(1);
    // The name length is one byte and counts bytes: 127 units make 254, but 128 make 256, which it
    // cannot hold.
    desk.pages[0].name = std::wstring(128, L'n');
    EXPECT_EQ(ErrorText([&] { SaveInteractiveFile(desk, dir.Wide("d.kvli")); }),
              "The page name \"" + std::string(128, 'n') + "\" is longer than 127 characters.");
    desk.pages[0].name = std::wstring(127, L'n');
    EXPECT_NO_THROW(DeskFileBytes(desk.pages));
    desk.pages[0].name = std::wstring(64, L'\U0001F3B5');  // 128 UTF-16 units
    EXPECT_THROW(DeskFileBytes(desk.pages), std::length_error);
    // Without this the name would still be refused and the limits on clips, frames and points
    // would not be reached.
    desk.pages[0].name.clear();
    desk.pages[0].clips[3].resize(65536);
    EXPECT_EQ(ErrorText([&] { DeskFileBytes(desk.pages); }), "A desk clip holds at most 65535 frames.");
    desk.pages[0].clips[3].resize(1);
    desk.pages[0].clips[3][0].points.resize(65536);
    EXPECT_EQ(ErrorText([&] { DeskFileBytes(desk.pages); }), "A desk frame holds at most 65535 points.");
    // Clip 3 still holds the frame with too many points, so getting this message shows that the
    // clip count is checked before the contents of the clips.
    desk.pages[0].clips.resize(256);
    EXPECT_EQ(ErrorText([&] { DeskFileBytes(desk.pages); }), "A desk page holds at most 255 clips.");
    EXPECT_FALSE(std::filesystem::exists(dir / "d.kvli"));
}
