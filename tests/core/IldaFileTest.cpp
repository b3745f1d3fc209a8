/*
 * Exercises the ILDA writer and readers against bytes put together by hand. Section and record
 * builders feed the fixture class, which saves them to a temporary folder; the readers then open
 * that file and their frames are compared with point lists built separately. Writer tests go the
 * other way and compare the saved file byte for byte. The later tests join both halves in round
 * trips, with checks on batching and on the memory a whole read takes. Through much of the reader
 * half runs one rule: a frame whose first point is lit comes back with an extra blanked copy in
 * front, so many fixtures begin with a blanked record to keep the counts equal.
 */
#include "core/IldaFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CompressedFile.h"
#include "core/IldaPalette.h"
#include "platform/MemoryReuse.h"
#include "platform/Text.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace ildafiletest {

namespace {

// Colours are packed as 0x00BBGGRR with red in the low byte, so this is 0x000000FF. Colour 0
// doubles as the mark of a blanked point.
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kWhite = Rgb(255, 255, 255);

// Builds ILDA data by hand, big-endian, so that expectations do not come from the code under test.
struct Bytes {
    // Public so that a test can compare it with file contents, cut it short or hand it to a file
    // helper directly.
    std::vector<uint8_t> v;

    // Each builder returns the object itself, so sections can be written as one chain. Values are
    // cut to their low byte here.
    Bytes& U8(int b)
    {
        v.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    // Takes an int so that signed coordinates and unsigned counts share one path: -2 becomes FF FE
    // and 65535 becomes FF FF. Anything wider loses its upper bits, as 65536 would become 00 00.
    Bytes& BE16(int x) { return U8((x >> 8) & 0xFF).U8(x & 0xFF); }
    // Writes the upper half first: 70000 is 0x00011170 and goes out as 00 01 11 70.
    Bytes& BE32(uint32_t x) { return BE16(static_cast<int>(x >> 16)).BE16(static_cast<int>(x & 0xFFFF)); }
    // Stops at the terminating zero without writing it. No padding is added, so a fixed-width
    // field needs a literal of exactly its width.
    Bytes& Text(const char* text)
    {
        while (*text) U8(*text++);
        return *this;
    }
    // Appends a copy of the other bytes and changes this object, not the argument. To extend a
    // shared piece without altering it, the tests copy it first, as in Bytes{good}.Add(tail).
    Bytes& Add(const Bytes& other)
    {
        v.insert(v.end(), other.v.begin(), other.v.end());
        return *this;
    }
    // Palette and colour-table entries go red, green, blue, which is the reverse of the colour
    // bytes in Rec4 and Rec5.
    Bytes& Rgb3(uint32_t colour) { return U8(colour & 0xFF).U8((colour >> 8) & 0xFF).U8((colour >> 16) & 0xFF); }
};

// A 32-byte section header exactly as our writer writes it.
Bytes Header(int format, int count, int number, int total)
{
    Bytes b;
    // Four magic bytes, three zeros and the format make 8 bytes; the literal is 16 characters, for
    // the two 8-byte name fields. The counts therefore start at byte 24. Changing the literal's
    // length would shift them and break each fixture that uses this header.
    b.Text("ILDA").U8(0).U8(0).U8(0).U8(format).Text("  Ostrel Kamb   ");
    // Three 16-bit fields fill bytes 24 to 29, and two single bytes bring the section to 32. A
    // count of 0 makes it the closing section.
    return b.BE16(count).BE16(number).BE16(total).U8(0).U8(0);
}

// The 16-byte colour-table header with a 32-bit count: either of bytes 8 and 9 is 0.
Bytes ShortTableHeader(uint32_t count, int byte8 = 0, int byte9 = 0)
{
    Bytes b;
    // Bytes 8 and 9 are what tell this header from the 32-byte one, whose name field has spaces
    // there. With the two filler letters the count starts at byte 12.
    b.Text("ILDA").U8(0).U8(0).U8(0).U8(3).U8(byte8).U8(byte9).U8('x').U8('y');
    return b.BE32(count);
}

// The memory of this process that is in RAM, in bytes.
int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    // The first two numbers of statm are the total and the resident size, counted in pages, hence
    // the multiplication by the page size below.
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The most of it since the last ResetPeakResident, in bytes.
int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    // Walks the file word by word until the label turns up; the number after it is in units of
    // 1024 bytes.
    for (std::string word; status >> word;) {
        if (word != "VmHWM:") continue;
        int64_t kib = 0;
        status >> kib;
        return kib * 1024;
    }
    // Records a failure but lets the caller go on with 0, since a function that returns a value
    // cannot use the ASSERT macros.
    ADD_FAILURE() << "no VmHWM";
    return 0;
}

// Writing 5 to clear_refs makes Linux lower the recorded peak to the present resident size.
// Without it the peak would still show whatever earlier tests or the building of the fixture had
// reached.
void ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Closed before the check because the text sits in the stream's buffer until then; a refused
    // write shows up in the stream's state only after the flush.
    clear.close();
    EXPECT_TRUE(clear) << "the peak cannot be reset";
}

// Works on its own copy and leaves the caller's bytes whole. Cutting a header to 24 bytes, for
// instance, keeps the names and drops the counts.
Bytes Cut(Bytes b, size_t size)
{
    b.v.resize(size);
    return b;
}

// Format 0 takes 8 bytes: three coordinates, a status byte and a palette index. In the status byte
// 0x40 marks a blanked point and 0x80 the last point of a frame.
Bytes Rec0(int x, int y, int z, int status, int index) { return Bytes{}.BE16(x).BE16(y).BE16(z).U8(status).U8(index); }
// Format 1 is the same without z, 6 bytes, so points read from it have z = 0.
Bytes Rec1(int x, int y, int status, int index) { return Bytes{}.BE16(x).BE16(y).U8(status).U8(index); }
Bytes Rec4(int x, int y, int z, int status, uint32_t colour)
{
    // Format 4 takes 10 bytes and carries its colour as blue, green, red: kRed gives 00 00 FF.
    return Bytes{}.BE16(x).BE16(y).BE16(z).U8(status).U8((colour >> 16) & 0xFF).U8((colour >> 8) & 0xFF).U8(colour & 0xFF);
}
Bytes Rec5(int x, int y, int status, uint32_t colour)
{
    // Format 5 is format 4 without z, 8 bytes. File sizes in the tests below are worked out from
    // this.
    return Bytes{}.BE16(x).BE16(y).U8(status).U8((colour >> 16) & 0xFF).U8((colour >> 8) & 0xFF).U8(colour & 0xFF);
}

// A format 2 section: the header's record count is the number of colours, each of which follows in
// 3 bytes.
Bytes Palette(const std::vector<uint32_t>& colours)
{
    Bytes b = Header(2, static_cast<int>(colours.size()), 0, 0);
    for (uint32_t c : colours) b.Rgb3(c);
    return b;
}

// A format 5 frame of n points, the first blanked (so no copy is added), point i at x = base + i.
Bytes Frame5(int base, int n, uint32_t colour)
{
    Bytes b = Header(5, n, 0, 0);
    // The blanked first record still carries the colour bytes. Frame5Points expects colour 0
    // there, so these frames also check that the blanking bit wins over the colour.
    for (int i = 0; i < n; ++i) b.Add(Rec5(base + i, -base, i == 0 ? 0x40 : 0, colour));
    return b;
}

// The points a reader should give for Frame5 with the same arguments. The two must be changed
// together, or each test built on them fails.
std::vector<LaserPoint> Frame5Points(int base, int n, uint32_t colour)
{
    std::vector<LaserPoint> out;
    for (int i = 0; i < n; ++i) out.push_back(P(base + i, -base, 0, i == 0 ? 0 : colour));
    return out;
}

// Gives each test its own temporary folder, since GoogleTest builds a new fixture object for each
// one. File names can therefore repeat from test to test.
class IldaFileTest : public ::testing::Test {
protected:
    // Saves the bytes and returns the path in the wide form the readers take. The default name is
    // overwritten by the next call, which suits a loop over cases; tests that tell files apart
    // pass names of their own.
    std::wstring Fixture(const Bytes& bytes, const std::string& name = "fixture.ild")
    {
        WriteBytes(m_dir / name, bytes.v);
        return m_dir.Wide(name);
    }

    // Reads a file back from the test's folder. The writer tests here call it once the writer has
    // been closed or destroyed.
    std::vector<uint8_t> Written(const std::string& name) { return ReadBytes(m_dir / name); }

    TempDir m_dir;
};

}  // namespace

// --- Writer ---

TEST_F(IldaFileTest, WriterGoldenBytesPerFormat)
{
    // One frame goes through the four writable formats. Its values cover negative coordinates,
    // both ends of the 16-bit range, a blanked point in the middle and a lit last point.
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {
        P(1, -2, -3, kRed),                       // index 0
        P(0x1234, -32768, 9, Rgb(10, 96, 255)),  // index 35
        P(-1, 32767, 0x0102, 0),                  // blanked
        P(100, 200, -300, kWhite),                // index 56, last
    };
    // In formats 0 and 1 the blanked point is written with index 64, one past the 64 palette
    // colours, as well as status 0x40. The last record carries 0x80 in each format. Formats 1 and
    // 5 leave z out.
    const struct {
        int format;
        Bytes records;
    } cases[] = {
        {0, Bytes{}.Add(Rec0(1, -2, -3, 0x00, 0)).Add(Rec0(0x1234, -32768, 9, 0x00, 35))
                .Add(Rec0(-1, 32767, 0x0102, 0x40, 64)).Add(Rec0(100, 200, -300, 0x80, 56))},
        {1, Bytes{}.Add(Rec1(1, -2, 0x00, 0)).Add(Rec1(0x1234, -32768, 0x00, 35)).Add(Rec1(-1, 32767, 0x40, 64))
                .Add(Rec1(100, 200, 0x80, 56))},
        {4, Bytes{}.Add(Rec4(1, -2, -3, 0x00, kRed)).Add(Rec4(0x1234, -32768, 9, 0x00, Rgb(10, 96, 255)))
                .Add(Rec4(-1, 32767, 0x0102, 0x40, 0)).Add(Rec4(100, 200, -300, 0x80, kWhite))},
        {5, Bytes{}.Add(Rec5(1, -2, 0x00, kRed)).Add(Rec5(0x1234, -32768, 0x00, Rgb(10, 96, 255)))
                .Add(Rec5(-1, 32767, 0x40, 0)).Add(Rec5(100, 200, 0x80, kWhite))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        const std::string name = "golden" + std::to_string(c.format) + ".ild";
        // The total of 7 is a promise made up front and goes into the headers unchecked: a single
        // frame is written here, and both sections still say 7.
        CIldaFileWriter writer(m_dir.Wide(name), c.format, 7);
        writer.WriteFrame(frame);
        writer.Close();
        // The closing section has the same format, a record count of 0 and, as its number, the
        // count of frames written, here 1.
        const Bytes expected = Header(c.format, 4, 0, 7).Add(c.records).Add(Header(c.format, 0, 1, 7));
        EXPECT_EQ(Written(name), expected.v);
    }
}

// The status bits add up: 0x40 for blanked and 0x80 for last make 0xC0. Neither may replace the
// other.
TEST_F(IldaFileTest, WriterMarksABlankedLastPointWithBothBits)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {P(5, 5, 0, kRed), P(6, 6, 0, 0)};
    CIldaFileWriter writer(m_dir.Wide("last.ild"), 5, 1);
    writer.WriteFrame(frame);
    writer.Close();
    const Bytes expected =
        Header(5, 2, 0, 1).Add(Rec5(5, 5, 0x00, kRed)).Add(Rec5(6, 6, 0xC0, 0)).Add(Header(5, 0, 1, 1));
    EXPECT_EQ(Written("last.ild"), expected.v);
}

TEST_F(IldaFileTest, WriterIndexedFormatsUseTheNearestPaletteColour)
{
    LaserFrame frame;
    frame.isEmpty = false;
    // Near misses that must be matched to a palette entry. Rgb(0, 0, 1) is almost black but goes
    // to index 40, full blue, with status 0, because exactly 0 is what counts as blanked.
    frame.points = {P(0, 0, 0, Rgb(254, 0, 0)), P(0, 0, 0, Rgb(0, 0, 1)), P(0, 0, 0, Rgb(128, 128, 128)),
                    P(0, 0, 0, Rgb(255, 8, 0))};
    CIldaFileWriter writer(m_dir.Wide("nearest.ild"), 1, 1);
    writer.WriteFrame(frame);
    writer.Close();
    const Bytes expected = Header(1, 4, 0, 1)
                               .Add(Rec1(0, 0, 0, 0))
                               .Add(Rec1(0, 0, 0, 40))
                               .Add(Rec1(0, 0, 0, 60))
                               .Add(Rec1(0, 0, 0x80, 0))
                               .Add(Header(1, 0, 1, 1));
    EXPECT_EQ(Written("nearest.ild"), expected.v);
}

// A section with no records would read as the closing one and end the file early, so an empty
// frame still gets a record. It is blanked, last and at the origin. In formats 0 and 1 its index
// is 0, unlike the 64 of a blanked point in a frame that has points.
TEST_F(IldaFileTest, WriterWritesAnEmptyFrameAsOneBlankedOriginRecord)
{
    const struct {
        int format;
        Bytes record;
    } cases[] = {
        {0, Rec0(0, 0, 0, 0xC0, 0)},
        {1, Rec1(0, 0, 0xC0, 0)},
        {4, Rec4(0, 0, 0, 0xC0, 0)},
        {5, Rec5(0, 0, 0xC0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        const std::string name = "empty" + std::to_string(c.format) + ".ild";
        CIldaFileWriter writer(m_dir.Wide(name), c.format, 1);
        writer.WriteFrame(LaserFrame{});
        writer.Close();
        EXPECT_EQ(Written(name), Header(c.format, 1, 0, 1).Add(c.record).Add(Header(c.format, 0, 1, 1)).v);
    }
}

TEST_F(IldaFileTest, WriterNumbersFramesAndClosesWithTheCount)
{
    // Promises 5 frames and writes 3, to keep the two numbers apart: the total stays 5 in each
    // header, while the closing section is numbered 3.
    CIldaFileWriter writer(m_dir.Wide("three.ild"), 1, 5);
    for (int i = 0; i < 3; ++i) {
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points = {P(i, -i, 0, kRed)};
        writer.WriteFrame(frame);
    }
    writer.Close();
    Bytes expected;
    // Frame numbers count from 0. Each frame holds one lit point, which is also its last, hence
    // status 0x80 with index 0 for red.
    for (int i = 0; i < 3; ++i) expected.Add(Header(1, 1, i, 5)).Add(Rec1(i, -i, 0x80, 0));
    expected.Add(Header(1, 0, 3, 5));
    EXPECT_EQ(Written("three.ild"), expected.v);
}

// Close is what adds the closing section; the destructor still leaves the frames in the file. A
// caller that forgets Close gets a file the reader accepts, but one without its end mark.
TEST_F(IldaFileTest, WriterDestroyedWithoutCloseLeavesOutTheClosingSection)
{
    {
        CIldaFileWriter writer(m_dir.Wide("open.ild"), 5, 2);
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points = {P(3, 4, 0, 0)};
        // The inner scope ends right after this, so the writer is gone before the file is read
        // back.
        writer.WriteFrame(frame);
    }
    EXPECT_EQ(Written("open.ild"), Header(5, 1, 0, 2).Add(Rec5(3, 4, 0xC0, 0)).v);
}

// The record count is a 16-bit field, so 65535 is the largest frame that a section can describe.
TEST_F(IldaFileTest, WriterTakesUpTo65535Points)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points.assign(65535, P(1, 2, 0, kRed));
    {
        CIldaFileWriter writer(m_dir.Wide("full.ild"), 5, 1);
        writer.WriteFrame(frame);
        writer.Close();
    }
    const std::vector<uint8_t> bytes = Written("full.ild");
    // 65535 records of 8 bytes are 524280, and two 32-byte sections make 524344.
    ASSERT_EQ(bytes.size(), 32u + 65535u * 8u + 32u);
    EXPECT_EQ(bytes[24], 0xFF);
    EXPECT_EQ(bytes[25], 0xFF);

    // One point more would need a count of 65536, which is 0 in 16 bits and would turn the frame's
    // header into a closing section. The writer has to throw instead.
    frame.points.push_back(P(1, 2, 0, kRed));
    CIldaFileWriter writer(m_dir.Wide("over.ild"), 5, 1);
    EXPECT_THROW(writer.WriteFrame(frame), std::runtime_error);
}

TEST_F(IldaFileTest, WriterRefusesEveryFormatButZeroOneFourAndFive)
{
    // Codes of 256 and above once passed as their low byte and wrote one format's header over
    // another's records.
    for (int format : {2, 3, 6, 255, 256, 257, 260, 261, 0x10005, -1, -251, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(ErrorText([&] { CIldaFileWriter(m_dir.Wide("refused.ild"), format, 1); }), "Unsupported format.")
            << format;
    }
    // The format is checked before the file is created, so a refused writer leaves nothing on disk
    // and cannot empty a file that was there.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "refused.ild"));
}

TEST_F(IldaFileTest, WriterThatCannotCreateItsFileThrowsTheSystemText)
{
    // The folder "missing" does not exist, and the writer does not create it. The second case
    // gives a path that is itself a folder and expects a different system error.
    EXPECT_EQ(ErrorText([&] { CIldaFileWriter(m_dir.Wide("missing/frames.ild"), 5, 1); }), std::strerror(ENOENT));
    std::filesystem::create_directory(m_dir / "folder");
    EXPECT_EQ(ErrorText([&] { CIldaFileWriter(m_dir.Wide("folder"), 5, 1); }), std::strerror(EISDIR));
}

TEST_F(IldaFileTest, WriterReportsAFailedWrite)
{
    LaserFrame frame;
    frame.isEmpty = false;
    // 10000 records of 8 bytes are 80000 bytes, far over the 4096 allowed below, so the failure
    // has to surface during WriteFrame and not first at Close.
    frame.points.assign(10000, P(1, 2, 0, kRed));
    CIldaFileWriter writer(m_dir.Wide("limited.ild"), 5, 1);
    std::string error;
    {
        // The limit holds only inside this block, so the comparison and the writer's destruction
        // run with normal file sizes again.
        FileSizeLimit limit(4096);
        error = ErrorText([&] { writer.WriteFrame(frame); });
    }
    EXPECT_EQ(error, std::strerror(EFBIG));
}

// --- Reader ---

TEST_F(IldaFileTest, ReaderOpenFailureCarriesTheSystemText)
{
    const std::wstring missing = m_dir.Wide("missing.ild");
    CIldaFileReader reader;
    EXPECT_EQ(ErrorText([&] { reader.Open(missing, false); }), std::strerror(ENOENT));
    EXPECT_EQ(ErrorText([&] { ReadIldaFile(missing); }), std::strerror(ENOENT));
    EXPECT_EQ(ErrorText([&] { ReadFirstIldaFrame(missing); }), std::strerror(ENOENT));
    // With the second argument true the file is opened as a compressed one, and that path reports
    // its own fixed text instead of the system's.
    EXPECT_EQ(ErrorText([&] { reader.Open(missing, true); }), "Unable to open file.");
}

// Lit means a colour other than 0 after the blanking bit has been applied. Such a first point is
// preceded by a copy at the same place, z included, with colour 0; a first point that is already
// dark gets none.
TEST_F(IldaFileTest, ReaderPutsABlankedCopyBeforeALitFirstPoint)
{
    // Green alone and blue alone are there so that a test of one colour channel cannot pass for a
    // test of the whole colour. Status 0x80 must not suppress the copy, and 0x40 must discard the
    // colour bytes.
    const struct {
        const char* name;
        int format;
        Bytes record;
        std::vector<LaserPoint> expected;
    } cases[] = {
        {"format 1 red", 1, Rec1(10, 20, 0, 0), {P(10, 20, 0, 0), P(10, 20, 0, kRed)}},
        {"format 0 blue, z kept", 0, Rec0(5, 6, 7, 0, 40), {P(5, 6, 7, 0), P(5, 6, 7, Rgb(0, 0, 255))}},
        {"format 5 green alone", 5, Rec5(-3, 4, 0, Rgb(0, 9, 0)), {P(-3, 4, 0, 0), P(-3, 4, 0, Rgb(0, 9, 0))}},
        {"format 5 blue alone", 5, Rec5(-3, 4, 0, Rgb(0, 0, 9)), {P(-3, 4, 0, 0), P(-3, 4, 0, Rgb(0, 0, 9))}},
        {"format 4, last-point bit is not blanking", 4, Rec4(5, 6, -7, 0x80, Rgb(1, 2, 3)),
         {P(5, 6, -7, 0), P(5, 6, -7, Rgb(1, 2, 3))}},
        {"format 5 black is not lit", 5, Rec5(8, 9, 0, 0), {P(8, 9, 0, 0)}},
        {"format 1 blanked", 1, Rec1(8, 9, 0x40, 0), {P(8, 9, 0, 0)}},
        {"format 4 blanked with colour bytes", 4, Rec4(8, 9, 1, 0x40, kWhite), {P(8, 9, 1, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The header says one record in each case, so a second point in the result can only be the
        // added copy.
        const std::wstring path = Fixture(Header(c.format, 1, 0, 1).Add(c.record).Add(Header(c.format, 0, 1, 1)));
        const IldaFile file = ReadIldaFile(path);
        ASSERT_EQ(file.frames.size(), 1u);
        EXPECT_EQ(file.frames[0].points, c.expected) << Describe(file.frames[0].points);
        EXPECT_FALSE(file.frames[0].isEmpty);
    }
}

// The index used is the smallest of the one in the record, the palette's last index and 63. The
// limit of 63 holds even when the file brings a larger palette.
TEST_F(IldaFileTest, ReaderClampsColourIndexToThePaletteThen63)
{
    std::vector<uint32_t> palette256, palette10;
    // Each colour carries its own index in red, so a wrong pick shows which entry was used. Index
    // 200 of 256 must give entry 63, which is (63, 192, 7); index 40 of 10 must give entry 9,
    // which is (9, 246, 7).
    for (uint32_t i = 0; i < 256; ++i) palette256.push_back(Rgb(i, 255 - i, 7));
    for (uint32_t i = 0; i < 10; ++i) palette10.push_back(Rgb(i, 255 - i, 7));

    const struct {
        const char* name;
        Bytes palette;
        int index;
        uint32_t expected;
    } cases[] = {
        {"standard palette, index 200", Bytes{}, 200, StandardPalette[63]},
        {"standard palette, index 64", Bytes{}, 64, StandardPalette[63]},
        {"standard palette, index 40", Bytes{}, 40, StandardPalette[40]},
        {"palette of 256, index 200", Palette(palette256), 200, Rgb(63, 192, 7)},
        {"palette of 256, index 50", Palette(palette256), 50, Rgb(50, 205, 7)},
        {"palette of 10, index 40", Palette(palette10), 40, Rgb(9, 246, 7)},
        {"palette of 10, index 5", Palette(palette10), 5, Rgb(5, 250, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes mean that no palette section comes first, which leaves the standard palette
        // in force.
        Bytes bytes = c.palette;
        // The blanked record in front keeps the reader from adding a copy, so the record under
        // test is always points[1].
        bytes.Add(Header(0, 2, 0, 1)).Add(Rec0(0, 0, 0, 0x40, 0)).Add(Rec0(1, 1, 1, 0, c.index));
        const IldaFile file = ReadIldaFile(Fixture(bytes));
        ASSERT_EQ(file.frames.size(), 1u);
        ASSERT_EQ(file.frames[0].points.size(), 2u);
        EXPECT_EQ(file.frames[0].points[1].colour, c.expected);
    }
}

TEST_F(IldaFileTest, PaletteStaysForLaterFramesUntilTheNextOpen)
{
    // One palette and two frames: the first frame picks entry 1 and the second entry 0. The second
    // gets its colour right only if the palette outlives the first frame.
    const Bytes withPalette = Palette({Rgb(1, 2, 3), Rgb(4, 5, 6)})
                                  .Add(Header(1, 2, 0, 2))
                                  .Add(Rec1(0, 0, 0x40, 0))
                                  .Add(Rec1(1, 1, 0, 1))
                                  .Add(Header(1, 2, 1, 2))
                                  .Add(Rec1(0, 0, 0x40, 0))
                                  .Add(Rec1(2, 2, 0, 0))
                                  .Add(Header(1, 0, 2, 2));
    const Bytes without = Header(1, 2, 0, 1).Add(Rec1(0, 0, 0x40, 0)).Add(Rec1(1, 1, 0, 1)).Add(Header(1, 0, 1, 1));

    CIldaFileReader reader;
    reader.Open(Fixture(withPalette, "palette.ild"), false);
    const LaserFrame first = reader.ReadFrame();
    const LaserFrame second = reader.ReadFrame();
    ASSERT_EQ(first.points.size(), 2u);
    ASSERT_EQ(second.points.size(), 2u);
    EXPECT_EQ(first.points[1].colour, Rgb(4, 5, 6));
    EXPECT_EQ(second.points[1].colour, Rgb(1, 2, 3));
    EXPECT_TRUE(reader.ReadFrame().isEmpty);

    // The same reader object is opened again on purpose. Open must put the standard palette back,
    // or index 1 would still give (4, 5, 6).
    reader.Open(Fixture(without, "plain.ild"), false);
    const LaserFrame plain = reader.ReadFrame();
    ASSERT_EQ(plain.points.size(), 2u);
    EXPECT_EQ(plain.points[1].colour, StandardPalette[1]);
}

// A colour table holds one colour per point, unlike a palette. It applies when its entry count
// equals the record count of the frame right after it, and it is dropped after that frame whether
// it was used or not.
TEST_F(IldaFileTest, ColourTableRecoloursTheNextFrameOfItsSizeOnly)
{
    const std::vector<uint32_t> table = {Rgb(10, 20, 30), Rgb(11, 21, 31), Rgb(12, 22, 32), Rgb(13, 23, 33),
                                         Rgb(14, 24, 34)};
    Bytes tableSection = Header(3, 5, 0, 0);
    for (uint32_t c : table) tableSection.Rgb3(c);
    Bytes shortTableSection = ShortTableHeader(5);
    for (uint32_t c : table) shortTableSection.Rgb3(c);
    // Byte 8 holds a letter but byte 9 is 0, and one zero of the two is enough for the 16-byte
    // layout. Reading this as a 32-byte header would swallow 16 bytes of colours.
    Bytes namedShortTableSection = ShortTableHeader(5, 'C', 0);
    for (uint32_t c : table) namedShortTableSection.Rgb3(c);

    const struct {
        const char* name;
        Bytes section;
        int points;
        bool recoloured;
    } cases[] = {
        {"32-byte header, 5 points", tableSection, 5, true},
        {"16-byte header, 5 points", shortTableSection, 5, true},
        {"16-byte header after one name byte, 5 points", namedShortTableSection, 5, true},
        {"32-byte header, 6 points", tableSection, 6, false},
        {"16-byte header, 4 points", shortTableSection, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's frame, then a second frame of 5 points: the table is gone by then.
        const Bytes bytes =
            Bytes{c.section}.Add(Frame5(100, c.points, kWhite)).Add(Frame5(200, 5, kWhite)).Add(Header(5, 0, 2, 2));
        const IldaFile file = ReadIldaFile(Fixture(bytes));
        ASSERT_EQ(file.frames.size(), 2u);
        // Recolouring reaches the blanked first point too: it goes from 0 to the table's first
        // colour, (10, 20, 30).
        std::vector<LaserPoint> expected = Frame5Points(100, c.points, kWhite);
        if (c.recoloured)
            for (size_t i = 0; i < expected.size(); ++i) expected[i].colour = table[i];
        EXPECT_EQ(file.frames[0].points, expected) << Describe(file.frames[0].points);
        // The second frame has the 5 points that the table would fit, so it would show a table
        // kept too long, above all in the two cases where the first frame did not match.
        EXPECT_EQ(file.frames[1].points, Frame5Points(200, 5, kWhite)) << Describe(file.frames[1].points);
    }
}

TEST_F(IldaFileTest, ColourTableCountsTheBlankedCopyOfALitFirstPoint)
{
    Bytes bytes = Header(3, 5, 0, 0);
    for (int i = 0; i < 5; ++i) bytes.Rgb3(Rgb(10 + i, 20 + i, 30 + i));
    // The sizes compared are the two header counts, 5 and 5, although the frame holds 6 points
    // once its copy is in. Colours are then handed out by position in that longer list, so the
    // copy takes the first and each record's colour moves one along.
    bytes.Add(Header(5, 5, 0, 1));
    for (int i = 0; i < 5; ++i) bytes.Add(Rec5(i, 0, 0, kWhite));
    bytes.Add(Header(5, 0, 1, 1));

    const IldaFile file = ReadIldaFile(Fixture(bytes));
    ASSERT_EQ(file.frames.size(), 1u);
    // As read: the blanked copy, then the five points; the table covers the first five of those.
    const std::vector<LaserPoint> expected = {
        P(0, 0, 0, Rgb(10, 20, 30)), P(0, 0, 0, Rgb(11, 21, 31)), P(1, 0, 0, Rgb(12, 22, 32)),
        P(2, 0, 0, Rgb(13, 23, 33)), P(3, 0, 0, Rgb(14, 24, 34)), P(4, 0, 0, kWhite),
    };
    EXPECT_EQ(file.frames[0].points, expected) << Describe(file.frames[0].points);
}

TEST_F(IldaFileTest, ReadHeaderKeepsCountsAndNumbers)
{
    // Three sections of different kinds, read step by step below. The last is a table header with
    // no entries after it, enough to check a count that does not fit 16 bits.
    const Bytes bytes = Header(4, 3, 7, 9)
                            .Add(Rec4(0, 0, 0, 0x40, 0))
                            .Add(Rec4(0, 0, 0, 0x40, 0))
                            .Add(Rec4(0, 0, 0, 0x40, 0))
                            .Add(Header(2, 1, 6, 0))
                            .Rgb3(kRed)
                            .Add(ShortTableHeader(70000));
    CIldaFileReader reader;
    reader.Open(Fixture(bytes), false);

    IldaHeader header;
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.formatCode, 4);
    EXPECT_EQ(header.recordCount, 3);
    EXPECT_EQ(header.frameNumber, 7);
    EXPECT_EQ(header.totalFrames, 9);
    // Both name fields hold text in the file; the reader leaves these two members empty.
    EXPECT_TRUE(header.name.empty());
    EXPECT_TRUE(header.company.empty());
    // ReadHeader stops right behind the header, so the records have to be read before the next
    // call. The arguments are the count and the format: 3 records of 10 bytes bring the reader to
    // the palette.
    EXPECT_EQ(reader.ReadPoints(3, 4).size(), 3u);

    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.formatCode, 2);
    EXPECT_EQ(header.recordCount, 1);
    EXPECT_EQ(header.frameNumber, 6);  // the palette number
    // Reads the palette's 3 bytes, which also moves the reader to the table header.
    EXPECT_EQ(reader.ReadColourTable(1), (std::vector<uint32_t>{kRed}));

    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.formatCode, 3);
    EXPECT_EQ(header.recordCount, 70000);
    // No bytes are left, which is reported as false and not as an exception.
    EXPECT_FALSE(reader.ReadHeader(header));
}

TEST_F(IldaFileTest, ReadPointsRejectsAFormatWithoutPoints)
{
    CIldaFileReader reader;
    // The file does hold bytes to read, so the error comes from format 2 having no point records
    // and not from a lack of data.
    reader.Open(Fixture(Rec5(0, 0, 0, 0)), false);
    EXPECT_EQ(ErrorText([&] { reader.ReadPoints(1, 2); }), "Unsupported format code.");
}

// An unknown format in an otherwise well-formed header throws, whereas damaged data ends the file
// quietly. Reading the whole file therefore gives no frames at all here.
TEST_F(IldaFileTest, HeaderFormatAboveFiveFails)
{
    const Bytes bytes = Frame5(1, 2, kRed).Add(Header(6, 1, 1, 1)).Add(Rec5(0, 0, 0, 0));
    EXPECT_EQ(ErrorText([&] { ReadIldaFile(Fixture(bytes)); }), "Unsupported ILDA header format detected.");

    CIldaFileReader reader;
    reader.Open(Fixture(bytes), false);
    // Read frame by frame, the good frame is handed out first and the error comes with the next
    // call.
    EXPECT_FALSE(reader.ReadFrame().isEmpty);
    EXPECT_EQ(ErrorText([&] { reader.ReadFrame(); }), "Unsupported ILDA header format detected.");
}

// The end of the data serves as the end of the file just as a closing section does, and the frames
// before it are kept.
TEST_F(IldaFileTest, FileWithoutClosingSectionReadsToTheEnd)
{
    const Bytes bytes = Frame5(1, 2, kRed).Add(Frame5(10, 3, kRed));
    const IldaFile file = ReadIldaFile(Fixture(bytes));
    ASSERT_EQ(file.frames.size(), 2u);
    EXPECT_EQ(file.frames[1].points, Frame5Points(10, 3, kRed));

    CIldaFileReader reader;
    reader.Open(Fixture(bytes), false);
    EXPECT_EQ(reader.ReadFrames().size(), 2u);
    // Two frames are fewer than a full batch of 100, so this one call has already met the end.
    EXPECT_TRUE(reader.AtEnd());
}

// Each tail follows one good frame, and the result must be that frame alone with no exception,
// through both the whole read and the batched read.
TEST_F(IldaFileTest, DamagedOrHostileDataEndsTheFileAfterTheGoodFrames)
{
    const Bytes good = Frame5(1, 3, kRed);
    // Some tails end in a valid frame, so a reader that skips the bad part and goes on would
    // return two frames. The large counts also test the arithmetic: 2147483647 entries of 3 bytes
    // are 6442450941 bytes, past what 32 bits hold, and 4294967295 would be -1 as a signed 32-bit
    // number.
    const struct {
        const char* name;
        Bytes tail;
    } cases[] = {
        {"header cut in the magic", Bytes{}.Text("IL")},
        {"header cut after the format", Bytes{}.Text("ILDA").U8(0).U8(0).U8(0).U8(5).Text("  Ostrel")},
        {"header cut before the counts", Cut(Header(5, 1, 1, 1), 24)},
        {"not an ILDA header", Bytes{}.Text("ILDX").Add(Frame5(9, 2, kRed))},
        {"closing section, then more", Header(5, 0, 1, 1).Add(Frame5(9, 2, kRed))},
        {"palette larger than the data", Header(2, 65535, 0, 0).Rgb3(kRed).Add(Frame5(9, 2, kRed))},
        {"colour table larger than the data", Header(3, 1000, 0, 0).Add(Frame5(9, 2, kRed))},
        {"16-byte table of 4294967295 entries", ShortTableHeader(0xFFFFFFFFu).Add(Frame5(9, 2, kRed))},
        {"16-byte table of 2147483647 entries", ShortTableHeader(0x7FFFFFFFu).Add(Frame5(9, 2, kRed))},
        {"16-byte table cut in its count", Bytes{}.Text("ILDA").U8(0).U8(0).U8(0).U8(3).U8(0).U8(0).U8(0)},
        {"palette cut in its entries", Header(2, 3, 0, 0).Rgb3(kRed).U8(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = Fixture(Bytes{good}.Add(c.tail));

        IldaFile file;
        ASSERT_NO_THROW(file = ReadIldaFile(path));
        ASSERT_EQ(file.frames.size(), 1u);
        EXPECT_EQ(file.frames[0].points, Frame5Points(1, 3, kRed));
        EXPECT_EQ(file.frameCount, 1);

        CIldaFileReader reader;
        reader.Open(path, false);
        std::vector<LaserFrame> frames;
        // ReadFrames has to return what it read before the damage, not throw it away, and set
        // AtEnd so that a loop over batches stops.
        ASSERT_NO_THROW(frames = reader.ReadFrames());
        EXPECT_EQ(frames.size(), 1u);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST_F(IldaFileTest, ColourTablesAreReadOnlyAsFarAsTheirDataGoes)
{
    // A 16-byte table's 32-bit count may claim far more than the file holds: it is read in
    // bounded pieces against the bytes left, so a lying count costs only the bytes there are.
    constexpr int kEntries = 40000;  // truthful table, larger than one piece
    std::vector<uint32_t> colours;
    Bytes truthful = ShortTableHeader(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        // The low byte of the position goes into red and the next into green, so no two entries
        // are alike: entry 300 is (44, 1, 7). A piece lost, repeated or shifted at a join would
        // show as a wrong colour.
        colours.push_back(Rgb(i & 0xFF, (i >> 8) & 0xFF, 7));
        truthful.Rgb3(colours.back());
    }
    // The frame has as many records as the table has entries, so the table applies. Its x values
    // run past 32767 and wrap in the 16-bit field: 39999 is stored as 0x9C3F, which reads as
    // -25537.
    truthful.Add(Frame5(0, kEntries, kWhite));
    std::vector<LaserPoint> recoloured = Frame5Points(0, kEntries, kWhite);
    for (size_t i = 0; i < recoloured.size(); ++i) recoloured[i].colour = colours[i];

    // The three overstated tables are each followed by a valid frame, which must not come back. In
    // the truthful case the frame after the large one shows that the reader stopped exactly at the
    // table's end.
    const struct {
        const char* name;
        Bytes bytes;
        std::vector<std::vector<LaserPoint>> frames;
    } cases[] = {
        {"16-byte table of 2147483647 entries", Bytes{Frame5(1, 3, kRed)}.Add(ShortTableHeader(0x7FFFFFFFu)).Rgb3(kRed).Add(Frame5(9, 2, kRed)),
         {Frame5Points(1, 3, kRed)}},
        {"16-byte table of 4294967295 entries", Bytes{Frame5(1, 3, kRed)}.Add(ShortTableHeader(0xFFFFFFFFu)).Add(Frame5(9, 2, kRed)),
         {Frame5Points(1, 3, kRed)}},
        {"32-byte table larger than the data", Bytes{Frame5(1, 3, kRed)}.Add(Header(3, 65535, 0, 0)).Add(Frame5(9, 2, kRed)),
         {Frame5Points(1, 3, kRed)}},
        {"truthful table over several pieces", truthful.Add(Frame5(5, 2, kRed)), {recoloured, Frame5Points(5, 2, kRed)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_dir / "tables.ild", c.bytes.v);
        IldaFile file;
        ASSERT_NO_THROW(file = ReadIldaFile(m_dir.Wide("tables.ild")));
        ASSERT_EQ(file.frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(file.frames[i].points, c.frames[i]) << i;
    }
}

// A named pipe would block the open for ever and a device would be read without end: anything
// but a regular file fails at once as an open does, with the system's text (compressed files
// with their own open failure).
TEST_F(IldaFileTest, ReaderOpensOnlyRegularFiles)
{
    const auto pipe = MakeNamedPipe(m_dir / "pipe.ild");
    std::filesystem::create_directory(m_dir / "folder.ild");
    // The folder has an error of its own, EISDIR, while the pipe and the device share EINVAL.
    const struct {
        std::filesystem::path path;
        const char* text;
    } cases[] = {{pipe, std::strerror(EINVAL)}, {"/dev/zero", std::strerror(EINVAL)}, {m_dir / "folder.ild", std::strerror(EISDIR)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::wstring path = PathToWide(c.path);
        // The calls cover the reader and both free functions, since each of them is a way to open
        // a file and must refuse in the same manner.
        CallBesidePipe(pipe, [&] {
            CIldaFileReader reader;
            EXPECT_EQ(ErrorText([&] { reader.Open(path, false); }), c.text);
            EXPECT_EQ(ErrorText([&] { ReadIldaFile(path); }), c.text);
            EXPECT_EQ(ErrorText([&] { ReadFirstIldaFrame(c.path); }), c.text);
            EXPECT_EQ(ErrorText([&] { reader.Open(path, true); }), "Unable to open file.");
        });
    }
}

TEST_F(IldaFileTest, PointsCutShortGiveTheFullFrameBlankedAtTheOriginThenStop)
{
    Bytes bytes = Header(5, 4, 0, 1).Add(Rec5(10, 20, 0, kRed)).Add(Rec5(30, 40, 0, kWhite));
    // 32 bytes of header, two whole records of 8 and 3 bytes of the third: 51 bytes in all, where
    // the header asks for 64.
    bytes = Cut(bytes.Add(Rec5(50, 60, 0, kWhite)), 32 + 2 * 8 + 3);  // the third record cut after 3 bytes

    // Two records were whole, and the two that the header still owes become dark points at the
    // origin; the cut record's 3 bytes are not used. The copy of the lit first point makes five.
    const std::vector<LaserPoint> expected = {P(10, 20, 0, 0), P(10, 20, 0, kRed), P(30, 40, 0, kWhite),
                                              P(0, 0, 0, 0), P(0, 0, 0, 0)};
    const std::wstring path = Fixture(bytes);
    const IldaFile file = ReadIldaFile(path);
    ASSERT_EQ(file.frames.size(), 1u);
    EXPECT_EQ(file.frames[0].points, expected) << Describe(file.frames[0].points);
    // Counts the 4 records the header states, without the added copy.
    EXPECT_EQ(file.pointCount, 4);

    CIldaFileReader reader;
    reader.Open(path, false);
    EXPECT_EQ(reader.ReadFrame().points, expected);
    // After a short frame the reader is at the end and gives the empty frame, not an error.
    EXPECT_TRUE(reader.ReadFrame().isEmpty);
}

TEST_F(IldaFileTest, ReadFramesBatchesAHundredAndSetsAtEndWhenItMeetsTheEnd)
{
    // A batch that fills up at exactly 100 frames has not looked further, so AtEnd stays false and
    // one more call returns nothing and sets it. Callers must accept an empty last batch.
    const struct {
        int frames;
        std::vector<size_t> batches;  // AtEnd is set after the last one only
    } cases[] = {
        {0, {0}},
        {3, {3}},
        {100, {100, 0}},
        {101, {100, 1}},
        {250, {100, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames");
        const std::wstring path = m_dir.Wide("batch" + std::to_string(c.frames) + ".ild");
        {
            CIldaFileWriter writer(path, 5, c.frames);
            for (int i = 0; i < c.frames; ++i) {
                LaserFrame frame;
                frame.isEmpty = false;
                // One dark point whose x is the frame's number: no copy is added, and a frame lost
                // or out of order is seen at once.
                frame.points = {P(i, 0, 0, 0)};
                writer.WriteFrame(frame);
            }
            writer.Close();
        }
        CIldaFileReader reader;
        reader.Open(path, false);
        // Runs on over the batches, so the first frame of a batch has to follow the last one of
        // the batch before.
        int next = 0;
        for (size_t b = 0; b < c.batches.size(); ++b) {
            EXPECT_FALSE(reader.AtEnd());
            const std::vector<LaserFrame> frames = reader.ReadFrames();
            ASSERT_EQ(frames.size(), c.batches[b]) << "batch " << b;
            for (const LaserFrame& f : frames) EXPECT_EQ(f.points, (std::vector<LaserPoint>{P(next++, 0, 0, 0)}));
            EXPECT_EQ(reader.AtEnd(), b + 1 == c.batches.size()) << "batch " << b;
        }
        reader.Close();
        // Close clears the end mark along with the file, so AtEnd says nothing about a reader that
        // has none open.
        EXPECT_FALSE(reader.AtEnd());
    }
}

TEST_F(IldaFileTest, ReadFrameAtTheEndGivesTheEmptyFrame)
{
    // A closing section alone is a valid file without frames. Reading from it gives a frame with
    // isEmpty set, no points and the two reserved fields at 0.
    const std::wstring onlyClosing = Fixture(Header(5, 0, 0, 0), "closing.ild");
    const LaserFrame none = ReadFirstIldaFrame(onlyClosing);
    EXPECT_TRUE(none.isEmpty);
    EXPECT_TRUE(none.points.empty());
    EXPECT_EQ(none.reserved0, 0);
    EXPECT_EQ(none.reserved1, 0);

    // The file has a second frame and no closing section; neither matters to a read of the first
    // frame.
    const std::wstring two = Fixture(Frame5(1, 2, kRed).Add(Frame5(7, 2, kRed)), "two.ild");
    const LaserFrame first = ReadFirstIldaFrame(two);
    EXPECT_FALSE(first.isEmpty);
    EXPECT_EQ(first.points, Frame5Points(1, 2, kRed));
}

// pointCount adds up the record counts of the sections, whatever they hold: 64 palette colours and
// 10 points give 74. Added copies are not records and do not count.
TEST_F(IldaFileTest, PointCountIncludesPaletteAndColourTableRecords)
{
    std::vector<uint32_t> palette64(StandardPalette.begin(), StandardPalette.end());
    const Bytes withPalette = Palette(palette64).Add(Frame5(0, 10, kRed)).Add(Header(5, 0, 1, 1));
    const std::wstring path = Fixture(withPalette, "counted.ild");
    const IldaFile file = ReadIldaFile(path);
    EXPECT_EQ(file.pointCount, 74);
    EXPECT_EQ(file.frameCount, 1);
    EXPECT_EQ(file.path, path);

    Bytes withTable = Header(3, 3, 0, 0).Rgb3(kRed).Rgb3(kRed).Rgb3(kRed);
    // The table of 3 does not fit the frame of 4 and so recolours nothing, but its entries are
    // counted all the same: 3 + 4 + 2 = 9.
    withTable.Add(Frame5(0, 4, kRed)).Add(Frame5(0, 2, kRed));
    const IldaFile tabled = ReadIldaFile(Fixture(withTable, "tabled.ild"));
    EXPECT_EQ(tabled.pointCount, 9);
    EXPECT_EQ(tabled.frameCount, 2);
}

TEST_F(IldaFileTest, TrueColourRoundTripAddsOnlyTheBlankedCopy)
{
    // The first frame begins lit and gains a copy, the second begins dark and does not, and the
    // third is empty. The coordinates reach both ends of the 16-bit range.
    const std::vector<std::vector<LaserPoint>> frames = {
        {P(-32768, 32767, -5, Rgb(1, 2, 3)), P(0, 0, 12, 0), P(32767, -32768, 32767, Rgb(255, 255, 255))},
        {P(4, 5, 6, 0), P(7, 8, 9, Rgb(0, 0, 200))},
        {},
    };
    for (int format : {4, 5}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const std::wstring path = m_dir.Wide("round" + std::to_string(format) + ".ild");
        {
            CIldaFileWriter writer(path, format, static_cast<int>(frames.size()));
            for (const auto& points : frames) {
                LaserFrame frame;
                frame.isEmpty = points.empty();
                frame.points = points;
                writer.WriteFrame(frame);
            }
            writer.Close();
        }
        const IldaFile file = ReadIldaFile(path);
        ASSERT_EQ(file.frames.size(), frames.size());
        for (size_t f = 0; f < frames.size(); ++f) {
            // Turns the frame written into the frame expected back. The order matters: an empty
            // frame needs its origin point before expected[0] is looked at, and z is cleared
            // before the copy is made so that the copy has z = 0 too.
            std::vector<LaserPoint> expected = frames[f];
            if (expected.empty()) expected.push_back(P(0, 0, 0, 0));  // written as one blanked origin point
            if (format == 5)
                for (LaserPoint& p : expected) p.z = 0;
            if (expected[0].colour != 0) {
                LaserPoint copy = expected[0];
                copy.colour = 0;
                expected.insert(expected.begin(), copy);
            }
            EXPECT_EQ(file.frames[f].points, expected) << "frame " << f << ": " << Describe(file.frames[f].points);
        }
    }
}

// Frames of 1 to 9 records whose fields all differ: each record keeps its own fields at every
// position of a frame, whether it is read with its neighbours or alone (at the end of a frame).
TEST_F(IldaFileTest, TrueColourRecordsKeepTheirFieldsAtEveryPositionInAFrame)
{
    // Blanking bit set or clear, with the last-point bit and the unused bits around it.
    const int statuses[] = {0x00, 0x40, 0x80, 0xC0, 0x3F, 0x7F, 0xBF, 0xFF, 0x01, 0x41, 0x20};
    for (int format : {4, 5}) {
        SCOPED_TRACE("format " + std::to_string(format));
        Bytes bytes;
        std::vector<std::vector<LaserPoint>> expected;
        // Numbers the records across all nine frames, 0 to 44, so no two records of a format are
        // alike and a status meets different positions in a frame.
        int k = 0;
        for (int n = 1; n <= 9; ++n) {
            bytes.Add(Header(format, n, n - 1, 9));
            std::vector<LaserPoint> points;
            for (int i = 0; i < n; ++i, ++k) {
                // The steps keep the fields inside 16 bits up to the last record: at k = 44, x is
                // 11100, y is -21397 and z is 4244. Format 5 has no z, hence 0.
                const int x = -32768 + 997 * k, y = 32767 - 1231 * k, z = format == 4 ? 301 * k - 9000 : 0;
                // Red runs from 1 to 133 and is never 0, so a lit record cannot be mistaken for a
                // dark one.
                const uint32_t colour = Rgb((1 + 3 * k) & 0xFF, (2 + 5 * k) & 0xFF, (250 + 7 * k) & 0xFF);
                const int status = statuses[k % std::size(statuses)];
                bytes.Add(format == 4 ? Rec4(x, y, z, status, colour) : Rec5(x, y, status, colour));
                points.push_back(P(x, y, z, (status & 0x40) ? 0 : colour));
            }
            if (points[0].colour != 0) points.insert(points.begin(), P(points[0].x, points[0].y, points[0].z, 0));
            expected.push_back(points);
        }
        const std::wstring path = Fixture(bytes.Add(Header(format, 0, 9, 9)));
        const IldaFile file = ReadIldaFile(path);
        ASSERT_EQ(file.frames.size(), expected.size());
        // The batched read is compared as well, since it must give the same frames as the whole
        // read.
        CIldaFileReader reader;
        reader.Open(path, false);
        const std::vector<LaserFrame> batch = reader.ReadFrames();
        ASSERT_EQ(batch.size(), expected.size());
        for (size_t f = 0; f < expected.size(); ++f) {
            EXPECT_EQ(file.frames[f].points, expected[f]) << "frame " << f << ": " << Describe(file.frames[f].points);
            EXPECT_EQ(batch[f].points, expected[f]) << "frame " << f << ": " << Describe(batch[f].points);
        }
    }
}

// With the programs' allocator settings a whole read of a large file takes its frames' memory
// from the system ahead: its frames of mixed sizes, sections across the reader's pieces among
// them, are the frames written, as the batched read gives them too.
TEST_F(IldaFileTest, WholeReadWithMemoryTakenAheadKeepsEveryFrame)
{
    KeepFreedMemoryForReuse();
    const int frameCount = 900;  // about 100 000 points, 0.9 MB
    const std::wstring path = m_dir.Wide("large.ild");
    std::vector<std::vector<LaserPoint>> expected;
    {
        CIldaFileWriter writer(path, 5, frameCount);
        LaserFrame frame;
        frame.isEmpty = false;
        for (int f = 0; f < frameCount; ++f) {
            frame.points.clear();
            // Every 31st frame has 1500 points, 12000 bytes of records; the others have 20 to 179.
            // Neighbouring frames thus differ in size, and sections start at changing offsets.
            const int n = f % 31 == 0 ? 1500 : 20 + (f * 37) % 160;
            for (int i = 0; i < n; ++i)
                frame.points.push_back(P(f - i, i * 3 - f, 0, i % 4 == 0 ? 0 : Rgb(i & 0xFF, f & 0xFF, (i + f) & 0xFF)));
            writer.WriteFrame(frame);
            expected.push_back(frame.points);
            if (expected.back()[0].colour != 0) expected.back().insert(expected.back().begin(), P(f, -f, 0, 0));
        }
        writer.Close();
    }
    const IldaFile file = ReadIldaFile(path);
    ASSERT_EQ(file.frames.size(), expected.size());
    CIldaFileReader reader;
    reader.Open(path, false);
    size_t read = 0;
    // 900 frames fill nine batches exactly, so a tenth, empty one is needed before AtEnd is set.
    while (!reader.AtEnd()) {
        for (const LaserFrame& frame : reader.ReadFrames()) {
            // Stops the test before an extra frame would index past the end of the expected list.
            // The count after the loop catches the opposite case, frames that never came.
            ASSERT_LT(read, expected.size());
            EXPECT_EQ(file.frames[read].points, expected[read]) << "frame " << read;
            EXPECT_EQ(frame.points, expected[read]) << "frame " << read;
            ++read;
        }
    }
    EXPECT_EQ(read, expected.size());
}

// With the programs' allocator settings, a whole read takes from the system about the memory its
// frames keep, at its peak and once it is done, whatever bytes follow them, whatever the first
// frame's format, whatever frame count the first header promises, and for files of more frames
// than a header can count. The list of frames is hardly longer than the frames read.
TEST_F(IldaFileTest, WholeReadTakesOnlyTheMemoryItsFramesKeep)
{
    KeepFreedMemoryForReuse();
    // Every fifth point is dark, the first among them, so the reader adds no copies and a frame
    // keeps the number of points asked for.
    const auto frameOf = [](int points) {
        LaserFrame frame;
        frame.isEmpty = false;
        for (int i = 0; i < points; ++i) frame.points.push_back(P(i, -i, i % 7, i % 5 == 0 ? 0 : kRed));
        return frame;
    };
    const struct {
        const char* what;
        int firstFormat, firstPoints, promised;  // the first frame, and the frame count its header gives
        int frames, points;                      // then frames of format 4
        size_t trailing;                         // bytes after the closing section
    } cases[] = {
        {"one frame of 101 points, then 24 MB after its closing section", 5, 101, 1, 0, 0, 24u << 20},
        {"a frame of format 1, then 3000 frames of format 4 of 1000 points", 1, 1000, 3001, 3000, 1000, 0},
        {"3 frames where 65535 are promised, then 24 MB", 5, 1000, 65535, 2, 1000, 24u << 20},
        {"2000 frames where 65535 are promised, then 24 MB", 5, 1000, 65535, 1999, 1000, 24u << 20},
        {"1000 frames where 65535 are promised, then 64 MB", 5, 1000, 65535, 999, 1000, 64u << 20},
        // The headers give the count less 65536.
        {"100000 frames of one point", 5, 1, 100000, 99999, 1, 0},
        {"200000 frames of three points", 5, 3, 200000, 199999, 3, 0},
    };
    // As the system gives huge pages, and with them switched off for this process, where the
    // memory taken ahead is brought in at once.
    for (const bool hugePagesOff : {false, true}) {
        // This setting belongs to the whole process, so it is switched back at the end of the test
        // for those that run after it.
        ASSERT_EQ(prctl(PR_SET_THP_DISABLE, hugePagesOff ? 1 : 0, 0, 0, 0), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (hugePagesOff ? ", huge pages off" : ""));
            // Writes the same frame count times to a file and returns the bytes with their closing
            // section. A writer has one format, so a file of mixed formats is joined from two such
            // results.
            const auto written = [this](const std::string& name, int format, int total, const LaserFrame& frame, int count) {
                CIldaFileWriter writer(m_dir.Wide(name), format, total);
                for (int f = 0; f < count; ++f) writer.WriteFrame(frame);
                writer.Close();
                return Written(name);
            };
            std::vector<uint8_t> bytes = written("first.ild", c.firstFormat, c.promised, frameOf(c.firstPoints), 1);
            if (c.frames) {
                // Without its closing section, then the frames of format 4 with theirs.
                bytes.resize(bytes.size() - 32);
                // These frames are numbered from 0 again and follow the first file's frame. That
                // is harmless here: the check below expects each of them to be read, whatever its
                // number.
                const std::vector<uint8_t> rest = written("rest.ild", 4, c.promised, frameOf(c.points), c.frames);
                bytes.insert(bytes.end(), rest.begin(), rest.end());
            }
            // Padding after the closing section must not be read as frames. It also makes the file
            // much larger than its frames, so memory taken by file size would go over the limit
            // below.
            bytes.resize(bytes.size() + c.trailing, 'x');
            // The bytes are moved into a temporary that dies with this statement, so up to 64 MB
            // and more are released before the memory is measured.
            const std::wstring path = Fixture(Bytes{std::move(bytes)}, "large.ild");

            // What the test itself freed goes back to the system first.
            malloc_trim(0);
            // The order counts: trim first, then lower the peak to what is left, then take the
            // starting size that both results are measured from.
            ResetPeakResident();
            const int64_t before = ResidentBytes();
            const IldaFile file = ReadIldaFile(path);
            // Both numbers are taken right after the read, before the checks below can allocate
            // anything of their own.
            const int64_t peak = PeakResidentBytes() - before, held = ResidentBytes() - before;
            ASSERT_EQ(file.frames.size(), size_t(1 + c.frames));
            // The list may have room for an eighth more than it holds: 2000 frames allow 2250. A
            // list sized by the promised 65535 would fail.
            EXPECT_LE(file.frames.capacity(), file.frames.size() + file.frames.size() / 8);
            // Capacities are summed, not sizes, because spare room is memory too: first the list
            // of frames, then the points of each.
            int64_t kept = int64_t(file.frames.capacity() * sizeof(LaserFrame));
            for (const LaserFrame& frame : file.frames) kept += int64_t(frame.points.capacity() * sizeof(LaserPoint));
            // A sanitizer's allocator adds its shadow and red zones to every block, and keeps freed
            // blocks from new allocations for a while.
            const int64_t allowed = kSanitizedBuild ? kept * 5 / 2 + (8 << 20) : kept + kept / 8 + (8 << 20);
            EXPECT_LE(peak, allowed) << "the frames keep " << kept << " bytes";
            EXPECT_LE(held, allowed) << "the frames keep " << kept << " bytes";
        }
    }
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

TEST_F(IldaFileTest, IndexedRoundTripKeepsEveryPaletteColour)
{
    LaserFrame frame;
    frame.isEmpty = false;
    // A dark point in front, so the lit palette colours after it come back without an added copy.
    frame.points.push_back(P(-1, -1, -1, 0));
    // Each standard colour is its own nearest match, so it must survive the way to an index and
    // back unchanged.
    for (int i = 0; i < 64; ++i) frame.points.push_back(P(i, -i, i * 2, StandardPalette[static_cast<size_t>(i)]));
    for (int format : {0, 1}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const std::wstring path = m_dir.Wide("indexed" + std::to_string(format) + ".ild");
        {
            CIldaFileWriter writer(path, format, 1);
            writer.WriteFrame(frame);
            writer.Close();
        }
        const IldaFile file = ReadIldaFile(path);
        ASSERT_EQ(file.frames.size(), 1u);
        std::vector<LaserPoint> expected = frame.points;
        // Format 1 stores no z, so the reader gives 0 whatever was written.
        if (format == 1)
            for (LaserPoint& p : expected) p.z = 0;
        EXPECT_EQ(file.frames[0].points, expected) << Describe(file.frames[0].points);
    }
}

TEST_F(IldaFileTest, ReaderOpensCompressedIlda)
{
    // A palette, an indexed frame and a true-colour frame in one file, so the compressed path is
    // shown to handle changes of section kind as the plain one does.
    const Bytes bytes = Palette({Rgb(1, 2, 3)})
                            .Add(Header(1, 1, 0, 2))
                            .Add(Rec1(5, 6, 0x80, 0))
                            .Add(Frame5(20, 3, kRed))
                            .Add(Header(5, 0, 2, 2));
    const std::wstring path = m_dir.Wide("frames.kil");
    WriteCompressedFile(bytes.v, path);

    CIldaFileReader reader;
    reader.Open(path, true);
    const std::vector<LaserFrame> frames = reader.ReadFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(reader.AtEnd());
    // The indexed point takes its colour from the file's palette and, being lit and first, gets
    // its dark copy.
    EXPECT_EQ(frames[0].points, (std::vector<LaserPoint>{P(5, 6, 0, 0), P(5, 6, 0, Rgb(1, 2, 3))}));
    EXPECT_EQ(frames[1].points, Frame5Points(20, 3, kRed));

    // The reader has met the end of this file, so it is opened again: that takes it back to the
    // start and lets ReadAll see the palette too.
    reader.Open(path, true);
    const IldaFile all = reader.ReadAll();
    EXPECT_EQ(all.frameCount, 2);
    // One palette entry, one indexed record and three true-colour records; the added copy is left
    // out.
    EXPECT_EQ(all.pointCount, 1 + 1 + 3);
    // ReadAll works on a reader that is already open and leaves the path empty, whereas
    // ReadIldaFile fills it in.
    EXPECT_TRUE(all.path.empty());
}

}  // namespace ildafiletest
