/*
 * Checks the frame file of a show from both ends: the writer that lays it out and the reader that
 * accepts it and finds frames by time. The content is a section for each TTL device, one for each
 * DMX device, a frame index for each projector, and then the point records that the indexes name
 * by offset. Nothing in it states the device or channel counts, so the reader needs them from the
 * show and has to notice when they differ from those compiled. Tests build content with the writer
 * or byte by byte, load it through Load, and identify frames by numbers hidden in their points.
 * Those that snap times first set the global frame period through PeriodScope.
 */
#include "model/ShowFrameData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "core/CompressedFile.h"
#include "model/CurrentProject.h"
#include "model/ShowFile.h"
#include "platform/Bytes.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

LaserFrame Frame(std::vector<LaserPoint> points)
{
    LaserFrame frame;
    // The flag has to be taken before the move, which leaves the parameter without its points.
    frame.isEmpty = points.empty();
    frame.points = std::move(points);
    return frame;
}

// A one-point frame that names its frame number.
LaserFrame Numbered(int64_t n) { return Frame({P(int(n & 0x7FFF), int(n >> 15), 0, Rgb(1, 2, 3))}); }
// The low 15 bits of the number travel in x and the rest in y, so both fit the 16-bit coordinates
// of a record. Number 60099 becomes x 27331 and y 1, and 27331 + 32768 gives it back; -2 becomes x
// 32766 and y -1. The colour is not 0, so loading does not double the point.
int64_t NumberOf(const LaserFrame& frame) { return frame.points.at(0).x + (int64_t(frame.points.at(0).y) << 15); }

CShowFrameData Load(const std::vector<uint8_t>& content, int32_t rate, int32_t projectors, int32_t ttl = 0,
                    std::vector<int32_t> channels = {}, int32_t duration = 0)
{
    // The length comes second in the constructor but last in this helper, where it may be left
    // out. A length of 0 stands for one not known: only a projector without any devices may then
    // have frames past 0.
    return CShowFrameData(ChunkedBytes(content), rate, duration, projectors, ttl, channels);
}

// Hand-made sections, little-endian as in the file.
void I32(std::vector<uint8_t>& out, int32_t v)
{
    // The cast to unsigned makes the shifts work on the plain bit pattern, so negative values come
    // out in two's complement: -4 gives FC FF FF FF.
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(uint32_t(v) >> s));
}

// A frame index or a TTL section: a count and pairs of int32.
std::vector<uint8_t> Pairs(const std::vector<std::pair<int32_t, int32_t>>& entries)
{
    // Takes 4 bytes for the count and 8 for each pair, so {{33, 18}} becomes 1, 33 and 18 as three
    // little-endian integers. The second number is a record offset in an index and a value in a
    // TTL section.
    std::vector<uint8_t> out;
    I32(out, int32_t(entries.size()));
    for (auto [t, o] : entries) I32(out, t), I32(out, o);
    return out;
}

std::vector<uint8_t> DmxSection(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& events)
{
    // The channel values follow each time with no length of their own. A reader therefore has to
    // know the channel count, and a wrong one shifts everything behind the first event.
    std::vector<uint8_t> out;
    I32(out, int32_t(events.size()));
    for (const auto& [t, values] : events) {
        I32(out, t);
        out.insert(out.end(), values.begin(), values.end());
    }
    return out;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frames 0 ... frames - 1 of each projector as compiles wrote them before the grid was exact:
// index times on the single-precision grid, records frame by frame, projector by projector;
// frame i of projector p is Numbered(i x projectors + p).
std::vector<uint8_t> EarlierCompile(int32_t rate, int64_t frames, int32_t projectors)
{
    // The offset is noted before its record is written. One-point records take 9 bytes, so with
    // two projectors frame 1 of projector 1 starts at 3 x 9 = 27 and carries the number 3. The
    // indexes go in front of the records, in projector order.
    ByteWriter records;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> indexes(static_cast<size_t>(projectors));
    for (int64_t i = 0; i < frames; ++i)
        for (int32_t p = 0; p < projectors; ++p) {
            indexes[size_t(p)].emplace_back(FloatGridTimeOfFrame(i, rate), int32_t(records.Size()));
            WriteShowFrameRecord(records, Numbered(i * projectors + p));
        }
    std::vector<uint8_t> out;
    for (const auto& index : indexes) out = Joined(out, Pairs(index));
    return Joined(out, records.Data());
}

// Sets the process-wide frame period for one test and puts the former one back at the end, also
// when an ASSERT leaves the test early. The old value is saved in the initialiser list, before the
// constructor's body overwrites it. SnapToFrame is given no rate, so tests need this in place
// before they call it.
class PeriodScope {
public:
    explicit PeriodScope(int32_t rate) : m_old(g_framePeriodMs.load()) { SetFramePeriodFromRate(rate); }
    ~PeriodScope() { g_framePeriodMs.store(m_old); }

private:
    float m_old;
};

}  // namespace

TEST(ShowFrameFile, SmallFileHasExactlyTheseBytesAsOneRawDeflateStream)
{
    TempDir dir;
    WriteShowFrameFile(dir.Wide("s.kvlf"), {Frame({P(1, -2, 9, 0x00030201), P(-32768, 32767, 0, 0)}), Frame({})}, 30);
    // The first record takes 2 + 2 x 7 = 16 bytes, which is the offset of the second. Each point
    // is x, y and three colour bytes, low byte first: -2 is FE FF and colour 0x00030201 is 1, 2,
    // 3. The z of 9 is dropped.
    const std::vector<uint8_t> expected = {
        2, 0, 0, 0,                                       // index entries
        0, 0, 0, 0, 0, 0, 0, 0,                           // 0 ms at offset 0
        33, 0, 0, 0, 16, 0, 0, 0,                         // 33 ms at offset 16
        2, 0, 1, 0, 0xFE, 0xFF, 1, 2, 3, 0, 0x80, 0xFF, 0x7F, 0, 0, 0,  // two points, no z
        1, 0, 0, 0, 0, 0, 0, 0, 0,                        // the empty frame as one zero point
    };
    EXPECT_EQ(ReadCompressedFile(dir.Wide("s.kvlf")), expected);
    const std::vector<uint8_t> raw = ReadBytes(dir / "s.kvlf");
    ASSERT_FALSE(raw.empty());
    // A zlib stream starts with two bytes that, read high byte first, are a multiple of 31, as
    // 0x789C = 31 x 996 is. The file has to start with the deflate data itself.
    EXPECT_FALSE(raw[0] == 0x78 && (raw[0] << 8 | raw[1]) % 31 == 0) << "a zlib header";
}

TEST(ShowFrameFile, RecordsAndIndexTimes)
{
    ByteWriter out;
    // A record is a 2-byte count and 7 bytes a point: 9 for the single dark point that stands for
    // an empty frame, 16 for two points, 25 in all.
    EXPECT_EQ(WriteShowFrameRecord(out, Frame({})), 9);
    EXPECT_EQ(WriteShowFrameRecord(out, Frame({P(1, 1, 0, 5), P(2, 2, 0, 5)})), 16);
    EXPECT_EQ(out.Size(), 25u);
    // The count has 16 bits, so 65535 points is the most a record can hold. One point more has to
    // be refused, since its count would wrap to 0.
    LaserFrame huge = Frame(std::vector<LaserPoint>(65536));
    EXPECT_EQ(ErrorText([&] { WriteShowFrameRecord(out, huge); }), "A frame of more than 65535 points cannot be stored in a show.");
    huge.points.pop_back();
    EXPECT_EQ(WriteShowFrameRecord(out, huge), 2 + 7 * 65535);

    // Times are rounded and not cut off: frame 2 at 30 a second lies at 66.7 ms and is stored as
    // 67. The exact and the single-precision grid agree this early; they part only late in long
    // shows.
    const int32_t times[] = {0, 33, 67, 100, 133};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ShowIndexTime(ShowFrameGrid(30), i), times[i]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(FloatGridTimeOfFrame(i, 30), times[i]);
    for (int32_t rate : {0, -1}) EXPECT_EQ(ErrorText([&] { ShowFramePeriod(rate); }), "Invalid frame rate.");
}

TEST(ShowFrameFile, FramesReadBackAtTheirTimesWithABlankedStartDoubled)
{
    TempDir dir;
    const std::vector<LaserFrame> frames = {
        Frame({}),
        Frame({P(5, 6, 7, 0), P(8, 9, 0, Rgb(255, 255, 255))}),
        Frame({P(5, 6, 0, Rgb(1, 0, 0)), P(8, 9, 0, 0)}),
    };
    WriteShowFrameFile(dir.Wide("s.kvlf"), frames, 30);
    const CShowFrameData data(dir.Wide("s.kvlf"), 30, 0, 1, 0, {});

    const LaserFrame empty = data.GetFrameAt(0, 0);
    EXPECT_FALSE(empty.isEmpty);
    // The empty frame was stored as one dark point, and the dark start is doubled on loading, so
    // it comes back with two points and is no longer marked empty.
    EXPECT_EQ(empty.points, (std::vector<LaserPoint>{P(0, 0, 0, 0), P(0, 0, 0, 0)}));
    // The first point was written with z 7 and comes back with 0, as a record keeps no z. The
    // frame after it starts lit and so gets no extra point, although it ends dark.
    EXPECT_EQ(data.GetFrameAt(33, 0).points, (std::vector<LaserPoint>{P(5, 6, 0, 0), P(5, 6, 0, 0), P(8, 9, 0, Rgb(255, 255, 255))}));
    EXPECT_EQ(data.GetFrameAt(67, 0).points, (std::vector<LaserPoint>{P(5, 6, 0, Rgb(1, 0, 0)), P(8, 9, 0, 0)}));
    // Off the grid a time takes its nearest frame; before, after and beside the show nothing.
    EXPECT_EQ(data.GetFrameAt(60, 0).points.size(), 2u);
    // At 33.3 ms a frame, -17 is just over half a frame before the start and so rounds to frame
    // -1, while 100 is frame 3 of a show that ends with frame 2. The two extreme times check that
    // the step from time to frame number does not overflow.
    for (auto [time, projector] : {std::pair{100, 0}, {-17, 0}, {-40, 0}, {0, 1}, {0, -1}, {INT32_MAX, 0}, {INT32_MIN, 0}}) {
        const LaserFrame none = data.GetFrameAt(time, projector);
        EXPECT_TRUE(none.isEmpty && none.points.empty()) << time << " " << projector;
    }
}

TEST(ShowFrameFile, AtMoreFramesThanMillisecondsTheLastFrameOfATimeIsKept)
{
    // At 3000 frames a second frames 0-5 fall on 0, 0, 1, 1, 1 and 2 ms: the later frame of a
    // time replaces the earlier, and the file holds no frame that nothing names.
    TempDir dir;
    std::vector<LaserFrame> frames;
    for (int64_t n = 0; n < 6; ++n) frames.push_back(Numbered(n));
    WriteShowFrameFile(dir.Wide("s.kvlf"), frames, 3000);
    const CShowFrameData data(dir.Wide("s.kvlf"), 3000, 2, 1, 0, {});
    ASSERT_EQ(data.Index(0).size(), 3u);
    // Frames 2, 3 and 4 all fall on 1 ms, and 4 is the one that remains.
    for (auto [time, frame] : {std::pair{0, 1}, {1, 4}, {2, 5}}) EXPECT_EQ(NumberOf(data.GetFrameAt(time, 0)), frame) << time;
}

TEST(ShowFrameFile, EveryMillisecondOfAThreeHourShowFindsItsFrame)
{
    // The player snaps its clock to the frame grid and looks frames up by time. A file compiled
    // on the exact grid holds exactly the times of the snapped clock; one compiled earlier, on
    // the single-precision grid, holds times a ms off them from about 35 minutes on at 24 frames
    // a second: its frames are found by their number.
    constexpr int32_t kRate = 24;
    constexpr int32_t kLength = 3 * 3600 * 1000;
    const PeriodScope scope(kRate);
    const FrameGrid grid(kRate);
    // Both ends count: 10800 seconds at 24 frames are 259200 steps, so there are 259201 frames.
    const int64_t frames = grid.FrameAt(kLength) + 1;

    CShowFrameFileWriter writer(kRate, 1, 0, {});
    for (int64_t i = 0; i < frames; ++i) writer.AddFrame(0, i, Numbered(i));
    const CShowFrameData exact = Load(writer.Content(), kRate, 1, 0, {}, kLength);
    // Each index time has to be a fixed point of the snapping, and equal to the grid's own time.
    // Then the player's clock always lands on a time that the file names.
    for (int64_t i = 0; i < frames; ++i) {
        const auto t = int32_t(grid.TimeOf(i));
        ASSERT_EQ(SnapToFrame(t), t) << "frame " << i;
        ASSERT_EQ(exact.Index(0)[size_t(i)].first, t) << "frame " << i;
    }

    const CShowFrameData earlier = Load(EarlierCompile(kRate, frames, 1), kRate, 1, 0, {}, kLength);
    int64_t exactMisses = 0;
    int64_t previous = 0;
    LaserFrame frame;
    // Walks the show in steps of 1 ms, far less than the 41.7 ms of a frame, so the number found
    // may stay or rise by one but never jump or fall. ASSERT stops at the first failure, which
    // keeps millions of further steps from reporting the same thing.
    for (int32_t t = 0; t <= kLength; ++t) {
        const int32_t snapped = SnapToFrame(t);
        ASSERT_TRUE(earlier.GetFrameAt(snapped, 0, frame)) << "dark at " << t << " ms";
        const int64_t n = NumberOf(frame);
        ASSERT_EQ(n, grid.FrameAt(snapped)) << t;
        ASSERT_TRUE(n == previous || n == previous + 1) << t;
        previous = n;
        // Counts the steps at which the index entry of the right frame holds another time than the
        // snapped clock. If there were none, a plain lookup by time would pass too and the walk
        // would prove nothing about lookup by number.
        if (earlier.Index(0)[size_t(n)].first != snapped) ++exactMisses;
    }
    EXPECT_EQ(previous, frames - 1);
    EXPECT_GT(exactMisses, 0) << "the walk no longer covers times that an exact lookup misses";
}

TEST(ShowFrameFile, ShowsCompiledOnTheSinglePrecisionGridStillLoad)
{
    // Two projectors and a TTL device over 2.5 hours at 16 frames a second: from 2.3 hours on,
    // some single-precision times lie a ms after the exact ones.
    constexpr int32_t kRate = 16;
    constexpr int32_t kLength = 9000 * 1000;
    const PeriodScope scope(kRate);
    const FrameGrid grid(kRate);
    const int64_t frames = grid.FrameAt(kLength) + 1;
    // Searches from the end for the last frame that the two grids place at different times. It
    // stays -1 when they never differ, and the ASSERT then stops the test, as the two TTL sections
    // below would be the same.
    int64_t off = -1;  // a late frame whose two times differ
    for (int64_t i = frames - 1; i > 0 && off < 0; --i)
        if (FloatGridTimeOfFrame(i, kRate) != grid.TimeOf(i)) off = i;
    ASSERT_GT(off, 0);
    const std::vector<uint8_t> ttlOnFloat = Pairs({{0, 1}, {FloatGridTimeOfFrame(off, kRate), 2}});
    const std::vector<uint8_t> ttlOnExact = Pairs({{0, 1}, {int32_t(grid.TimeOf(off)), 2}});
    const std::vector<uint8_t> frameData = EarlierCompile(kRate, frames, 2);
    const CShowFrameData data = Load(Joined(ttlOnFloat, frameData), kRate, 2, 1, {}, kLength);
    EXPECT_EQ(data.ttlEvents.at(0).at(1).timeMs, FloatGridTimeOfFrame(off, kRate));
    // Covers the start, the end, the frame whose times differ and its neighbour. Frame i of
    // projector p carries the number 2i + p, so a result from the wrong projector shows at once.
    for (int64_t i : {int64_t(0), off - 1, off, frames - 1}) {
        const int32_t t = SnapToFrame(int32_t(grid.TimeOf(i)));
        EXPECT_EQ(NumberOf(data.GetFrameAt(t, 0)), i * 2) << i;
        EXPECT_EQ(NumberOf(data.GetFrameAt(t, 1)), i * 2 + 1) << i;
    }
    // A file keeps to one grid.
    EXPECT_EQ(ErrorText([&] { Load(Joined(ttlOnExact, frameData), kRate, 2, 1, {}, kLength); }),
              "The show frame file does not match the show's devices. Compile the show again.");
}

TEST(ShowFrameFile, CompleteFileOfSeveralProjectorsAndDevices)
{
    constexpr int32_t kRate = 24;
    constexpr int64_t kFrames = 60100;
    const FrameGrid grid(kRate);
    CShowFrameFileWriter writer(kRate, 2, 2, {3, 0});
    // Frame numbers late in a long show, where a differently computed index time would differ.
    for (int64_t i = 0; i < kFrames; ++i) {
        writer.AddFrame(0, i, Numbered(i));
        // The second projector gets negated numbers and empty frames in turn, so its data cannot
        // pass for the first one's.
        writer.AddFrame(1, i, i % 2 == 0 ? Numbered(-i) : Frame({}));
    }
    const int32_t t5 = ShowIndexTime(grid, 5);
    const int32_t t9 = ShowIndexTime(grid, 9);
    const int32_t late = ShowIndexTime(grid, kFrames - 1);
    // Events are added latest first and have to come out sorted by time: the values 1, 2, 3 added
    // here are read back as 3, 2, 1.
    writer.AddTtlEvent(0, late, 1);
    writer.AddTtlEvent(0, t5, 2);
    writer.AddTtlEvent(0, 0, 3);
    writer.AddTtlEvent(1, 0, 0);
    writer.AddDmxEvent(0, t9, std::vector<uint8_t>{7, 8, 9});
    writer.AddDmxEvent(0, 0, std::vector<uint8_t>{1, 2, 3});
    writer.AddDmxEvent(1, 0, {});
    // The device has three channels, so one value is refused. The refused event must leave nothing
    // behind: the content built afterwards holds just the two events added before.
    EXPECT_THROW(writer.AddDmxEvent(0, 5, std::vector<uint8_t>{1}), std::invalid_argument);

    const CShowFrameData data = Load(writer.Content(), kRate, 2, 2, {3, 0}, late);
    ASSERT_EQ(data.ttlEvents.size(), 2u);
    ASSERT_EQ(data.ttlEvents[0].size(), 3u);
    EXPECT_EQ(data.ttlEvents[0][0].value, 3);
    EXPECT_EQ(data.ttlEvents[0][1].value, 2);
    EXPECT_EQ(data.ttlEvents[0][1].timeMs, t5);
    EXPECT_EQ(data.ttlEvents[0][2].timeMs, late);
    EXPECT_EQ(data.ttlEvents[1].size(), 1u);
    ASSERT_EQ(data.dmxEvents.size(), 2u);
    ASSERT_EQ(data.dmxEvents[0].size(), 2u);
    EXPECT_EQ(data.dmxEvents[0][0].timeMs, 0);
    EXPECT_EQ(data.dmxEvents[0][1].values, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(data.dmxEvents[1].size(), 1u);

    const PeriodScope scope(kRate);
    for (int64_t i = kFrames - 100; i < kFrames; ++i) {
        // The time is worked out here in double precision, apart from the grid's own code, and
        // then snapped. Frame 60099 lies at 60099 x 1000 / 24 = 2504125 ms.
        const int32_t t = SnapToFrame(int32_t(std::llround(i * 1000.0 / kRate)));
        EXPECT_EQ(NumberOf(data.GetFrameAt(t, 0)), i);
        if (i % 2 == 0) EXPECT_EQ(NumberOf(data.GetFrameAt(t, 1)), -i);
        else EXPECT_EQ(data.GetFrameAt(t, 1).points, (std::vector<LaserPoint>{P(0, 0, 0, 0), P(0, 0, 0, 0)})) << i;
        EXPECT_EQ(data.Index(0)[size_t(i)].first, ShowIndexTime(grid, i));
    }

    // Events of equal times keep the order they were added in.
    CShowFrameFileWriter equal(kRate, 0, 1, {});
    equal.AddTtlEvent(0, 100, 2);
    equal.AddTtlEvent(0, 100, 3);
    equal.AddTtlEvent(0, 50, 4);
    EXPECT_EQ(equal.Content(), (std::vector<uint8_t>{3, 0, 0, 0, 50, 0, 0, 0, 4, 0, 0, 0, 100, 0, 0, 0, 2, 0, 0, 0, 100, 0, 0, 0, 3, 0, 0, 0}));
}

TEST(ShowFrameFile, SpooledFramesGiveTheSameFileAndTheSpoolGoesWithTheWriter)
{
    TempDir dir;
    // Frames of 1000 points: several spool writes and a remainder still in memory at the end.
    const auto build = [](CShowFrameFileWriter& writer) {
        // Each record takes 2 + 7 x 1000 = 7002 bytes, about 2.8 MB for the 400. Even steps go to
        // projector 0 and odd ones to projector 1, so both get frames 0 to 199.
        for (int64_t i = 0; i < 400; ++i) {
            std::vector<LaserPoint> points;
            for (int p = 0; p < 1000; ++p) points.push_back(P(int(i), p, 0, p % 3 ? Rgb(uint32_t(i % 256), 2, 3) : 0));
            writer.AddFrame(int32_t(i % 2), i / 2, Frame(points));
        }
        writer.AddTtlEvent(0, 40, 1);
    };
    CShowFrameFileWriter inMemory(30, 2, 1, {});
    build(inMemory);
    {
        // The block ends the spooled writer's life, after which its spool file has to be gone.
        // Inside it, Content has to join the frames on disk with those still in memory, and a
        // second spool is refused.
        CShowFrameFileWriter spooled(30, 2, 1, {});
        spooled.SpoolFramesTo(dir.Wide(".spool"));
        EXPECT_THROW(spooled.SpoolFramesTo(dir.Wide(".spool2")), std::logic_error);
        build(spooled);
        EXPECT_GT(std::filesystem::file_size(dir / ".spool"), 1'000'000u) << "the frames wait on disk";
        EXPECT_EQ(spooled.Content(), inMemory.Content());
        spooled.Save(dir.Wide("spooled.frames"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ".spool"));
    EXPECT_EQ(ReadCompressedFile(dir.Wide("spooled.frames")), inMemory.Content());

    CShowFrameFileWriter late(30, 1, 0, {});
    // One frame is enough to rule out spooling, because the spool has to hold the records from the
    // first one on.
    late.AddFrame(0, 0, Numbered(0));
    EXPECT_THROW(late.SpoolFramesTo(dir.Wide(".late")), std::logic_error) << "from the first frame on";
    CShowFrameFileWriter nowhere(30, 1, 0, {});
    EXPECT_EQ(ErrorText([&] { nowhere.SpoolFramesTo(dir.Wide("missing/.spool")); }), "Unable to open file.");
}

TEST(ShowFrameFile, RecordsThatCrossThePiecesOfTheContentDecode)
{
    CShowFrameFileWriter writer(30, 1, 0, {});
    std::vector<LaserFrame> frames;
    for (int f = 0; f < 400; ++f) {
        std::vector<LaserPoint> points;
        // The red part runs from 1 to 200, so no point is dark. Loading then adds no doubled
        // start, and the points read can be compared directly with those written.
        for (int i = 0; i < 1000; ++i) points.push_back(P(i - f, f * 3 - i, 0, Rgb(1 + i % 200, f % 256, 7)));
        frames.push_back(Frame(points));
        writer.AddFrame(0, f, frames.back());
    }
    const CShowFrameData data = Load(writer.Content(), 30, 1);
    // Makes sure that the frame data fills more than two pieces. In a single piece no record could
    // lie across a border, and the test would say nothing.
    ASSERT_GT(data.DataSize(), 2 * ChunkedBytes::kChunkSize);
    LaserFrame frame;
    for (int f = 0; f < 400; ++f) {
        ASSERT_TRUE(data.GetFrameAt(ShowIndexTime(ShowFrameGrid(30), f), 0, frame));
        ASSERT_EQ(frame.points, frames[size_t(f)].points) << f;
    }
}

TEST(ShowFrameFile, ContentReadWithOtherDeviceCountsThanCompiledIsRefused)
{
    // A DMX definition edited after the compile moves the index and the frame data: read with
    // the new channel count they must never load as frames.
    struct Case {
        const char* what;
        int32_t rate;
        int32_t projectors;
        int32_t ttl;
        std::vector<int32_t> compiled;
        std::vector<int32_t> read;
        int32_t frames;
        int32_t points;
        int32_t events;  // per DMX device
    } cases[] = {
        {"8 channels read as 0", 30, 1, 0, {8}, {0}, 2, 100, 1},
        {"3,8 read as 3,0", 60, 2, 1, {3, 8}, {3, 0}, 120, 150, 10},
        {"3,8 read as 3,11", 25, 1, 0, {3, 8}, {3, 11}, 50, 300, 2},
        {"8 read as 9", 30, 1, 0, {8}, {9}, 30, 40, 3},
        {"a device less", 30, 1, 0, {2, 4}, {2}, 30, 40, 5},
    };
    for (const Case& c : cases) {
        // The content is built with the compiled channel counts and later loaded with the others.
        // Take 8 channels read as 0: the DMX section seems to end 8 bytes early, so the index
        // count is taken from the channel values. These are 0 at the first event, the index looks
        // empty, and the records are left without an entry.
        CShowFrameFileWriter writer(c.rate, c.projectors, c.ttl, c.compiled);
        for (int32_t f = 0; f < c.frames; ++f)
            for (int32_t p = 0; p < c.projectors; ++p) {
                std::vector<LaserPoint> points;
                for (int32_t i = 0; i < c.points; ++i)
                    points.push_back(P(i * 97 - f, f * 31 - i, 0, i % 5 ? Rgb(uint32_t(i % 256), uint32_t(f % 256), 200) : 0));
                writer.AddFrame(p, f, Frame(points));
            }
        for (int32_t t = 0; t < c.ttl; ++t) writer.AddTtlEvent(t, 0, 1);
        for (size_t d = 0; d < c.compiled.size(); ++d)
            for (int32_t e = 0; e < c.events; ++e) {
                std::vector<uint8_t> values;
                // Only the first channel changes, between 0 and 1 from event to event. The many
                // zero bytes are the hard case, as under a wrong channel count they can pass for
                // small counts and times.
                for (int32_t v = 0; v < c.compiled[d]; ++v) values.push_back(uint8_t(v == 0 ? e % 2 : 0));
                writer.AddDmxEvent(int32_t(d), ShowIndexTime(ShowFrameGrid(c.rate), e), values);
            }
        const std::vector<uint8_t> content = writer.Content();

        const int32_t duration = ShowIndexTime(ShowFrameGrid(c.rate), c.frames - 1);
        // Loading with the right counts comes first, so that the refusal below can only come from
        // the changed channels. The first point, i = 0, is dark and gets doubled, hence one point
        // more than written.
        const CShowFrameData right = Load(content, c.rate, c.projectors, c.ttl, c.compiled, duration);
        EXPECT_EQ(right.GetFrameAt(0, 0).points.size(), size_t(c.points) + 1) << c.what;
        EXPECT_EQ(ErrorText([&] { Load(content, c.rate, c.projectors, c.ttl, c.read, duration); }),
                  "The show frame file does not match the show's devices. Compile the show again.")
            << c.what;
    }
}

TEST(ShowFrameFile, OnlyLayoutsThatACompileWritesLoad)
{
    // A compile writes each device's value at 0 and then at each change, on the frame grid and
    // within the show; every projector's frame at every grid time up to the duration (frame 0
    // alone for a show of no length), frame by frame and projector by projector, an empty frame
    // as one dark point. Other device counts than the show's shift the sections: whatever bytes
    // land where, anything else is refused.
    const std::string mismatch = "The show frame file does not match the show's devices. Compile the show again.";
    // Adds frames for as long as their grid time is within the duration, so a duration of 0 still
    // gives frame 0. The number i x 10 + p tells both the frame and the projector.
    const auto frames = [](int32_t rate, int32_t duration, int32_t projectors) {
        CShowFrameFileWriter writer(rate, projectors, 0, {});
        for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(rate), i) <= duration; ++i)
            for (int32_t p = 0; p < projectors; ++p) writer.AddFrame(p, i, Numbered(i * 10 + p));
        return writer.Content();
    };
    const std::vector<uint8_t> lit = {1, 2};
    const std::vector<uint8_t> dark = {0, 0};
    // One row is a TTL section, a DMX section and the length claimed for the show. The length of
    // the frame data is set apart from it by framesTo, so a row can let the frames end before the
    // show or run past it. Rows load only when they say so. The 233 ms of the last rows is frame
    // 7, on the grid, so only the show's length of 200 can rule it out.
    struct Events {
        const char* what;
        std::vector<uint8_t> ttl;  // the TTL device's section
        std::vector<uint8_t> dmx;  // the section of a DMX device of two channels
        int32_t duration = 200;    // the show's
        int32_t projectors = 1;
        bool loads = false;
        int32_t framesTo = 200;  // ms
    } events[] = {
        {"as compiled", Pairs({{0, 1}, {67, 2}}), DmxSection({{0, dark}, {33, lit}}), 200, 1, true},
        {"as compiled without a length", Pairs({{0, 1}}), DmxSection({{0, dark}}), 0, 1, true, 0},
        {"as compiled without a length, the media's length since taken", Pairs({{0, 1}}), DmxSection({{0, dark}}), 1000, 1, true, 0},
        {"frames past 0, the show's length not known", Pairs({{0, 1}, {200, 2}}), DmxSection({{0, dark}}), 0, 1},
        {"frames that end before the show", Pairs({{0, 1}, {200, 2}}), DmxSection({{0, dark}}), 300, 1},
        {"as compiled, no projectors", Pairs({{0, 1}, {200, 2}}), DmxSection({{0, dark}}), 200, 0, true},
        {"a TTL device without events", Pairs({}), DmxSection({{0, dark}})},
        {"a DMX device without events", Pairs({{0, 1}}), DmxSection({})},
        {"a negative event count", {0xFF, 0xFF, 0xFF, 0xFF}, DmxSection({{0, dark}})},
        {"the first TTL event after 0", Pairs({{33, 1}, {67, 2}}), DmxSection({{0, dark}})},
        {"the first DMX event before 0", Pairs({{0, 1}}), DmxSection({{-33, dark}, {0, lit}})},
        {"TTL events out of order", Pairs({{0, 1}, {100, 2}, {67, 3}}), DmxSection({{0, dark}})},
        {"two TTL events at one time", Pairs({{0, 1}, {67, 2}, {67, 3}}), DmxSection({{0, dark}})},
        {"a TTL event off the frame grid", Pairs({{0, 1}, {50, 2}}), DmxSection({{0, dark}})},
        {"a DMX event off the frame grid", Pairs({{0, 1}}), DmxSection({{0, dark}, {34, lit}})},
        {"a TTL event after the last frame", Pairs({{0, 1}, {33, 2}}), DmxSection({{0, dark}}), 0, 1, false, 0},
        {"a DMX event after the last frame", Pairs({{0, 1}}), DmxSection({{0, dark}, {33, lit}}), 0, 1, false, 0},
        {"a TTL event after the show, no projectors", Pairs({{0, 1}, {233, 2}}), DmxSection({{0, dark}}), 200, 0},
        {"a DMX event after the show, no projectors", Pairs({{0, 1}}), DmxSection({{0, dark}, {233, lit}}), 200, 0},
    };
    for (const Events& c : events) {
        const std::vector<uint8_t> content = Joined(Joined(c.ttl, c.dmx), frames(30, c.framesTo, c.projectors));
        const auto load = [&] { return Load(content, 30, c.projectors, 1, {2}, c.duration); };
        EXPECT_EQ(ErrorText(load), c.loads ? "" : mismatch) << c.what;
        // Takes off the 4 bytes of the count and divides by 8 bytes an event: a section of 20
        // bytes has to give 2 events.
        if (c.loads) EXPECT_EQ(load().ttlEvents.at(0).size(), (c.ttl.size() - 4) / 8) << c.what;
    }

    // Two projectors: records frame by frame, the first projector's before the second's.
    const std::vector<uint8_t> records = frames(30, 67, 2);  // 3 frames of 2 projectors
    // Cuts off the two indexes, each 4 + 3 x 8 = 28 bytes, and leaves six records of 9 bytes
    // numbered 0, 1, 10, 11, 20 and 21. The layouts below put their own indexes in front of them.
    const std::vector<uint8_t> sixRecords(records.begin() + 2 * (4 + 3 * 8), records.end());
    ASSERT_EQ(sixRecords.size(), 6u * 9u);
    const std::vector<uint8_t> single = frames(30, 67, 1);
    const std::vector<uint8_t> threeRecords(single.begin() + 4 + 3 * 8, single.end());
    std::vector<uint8_t> projectorByProjector;
    // Takes frames 0, 1 and 2 of the first projector, then those of the second.
    for (size_t record : {0, 2, 4, 1, 3, 5})
        projectorByProjector.insert(projectorByProjector.end(), sixRecords.begin() + record * 9, sixRecords.begin() + record * 9 + 9);
    const std::vector<uint8_t> firstTwo(sixRecords.begin(), sixRecords.begin() + 2 * 9);
    // The third record is replaced by a bare count of 0, which takes 2 bytes instead of 9. The
    // records now start at 0, 9, 18, 20, 29 and 38, the offsets used in the row for a record of no
    // points.
    std::vector<uint8_t> noPoints = Joined(firstTwo, {0, 0});
    noPoints.insert(noPoints.end(), sixRecords.begin() + 3 * 9, sixRecords.end());
    const auto twoIndexes = [&](std::vector<std::pair<int32_t, int32_t>> first, std::vector<std::pair<int32_t, int32_t>> second) {
        return Joined(Joined(Pairs(first), Pairs(second)), sixRecords);
    };
    // One row is a whole content with the counts and length it is read with. The reader lets
    // records lie in a different order, or two entries of one projector share a record, but each
    // record has to be named and none may serve two projectors. A single projector without devices
    // is the exception to the length rule: its index may run past the show or be empty, while a
    // TTL device beside it brings the rule back.
    struct Layout {
        const char* what;
        std::vector<uint8_t> content;
        int32_t duration = 67;
        int32_t projectors = 2;
        int32_t ttl = 0;
        bool loads = false;
    } layouts[] = {
        {"as compiled", twoIndexes({{0, 0}, {33, 18}, {67, 36}}, {{0, 9}, {33, 27}, {67, 45}}), 67, 2, 0, true},
        {"as compiled without a length", Joined(Joined(Pairs({{0, 0}}), Pairs({{0, 9}})), firstTwo), 0, 2, 0, true},
        {"as compiled without a length, the media's length since taken", Joined(Joined(Pairs({{0, 0}}), Pairs({{0, 9}})), firstTwo), 1000, 2, 0, true},
        {"frames past 0, the show's length not known", twoIndexes({{0, 0}, {33, 18}, {67, 36}}, {{0, 9}, {33, 27}, {67, 45}}), 0},
        {"an index that ends before the show", twoIndexes({{0, 0}, {33, 18}, {67, 36}}, {{0, 9}, {33, 27}, {67, 45}}), 100},
        {"an index off the frame grid", twoIndexes({{0, 0}, {10, 18}, {20, 36}}, {{0, 9}, {10, 27}, {20, 45}})},
        {"an index that does not start at 0", twoIndexes({{33, 0}, {67, 18}, {100, 36}}, {{33, 9}, {67, 27}, {100, 45}}), 100},
        {"an index that skips a frame", twoIndexes({{0, 0}, {67, 18}, {100, 36}}, {{0, 9}, {67, 27}, {100, 45}}), 100},
        {"an index time twice", twoIndexes({{0, 0}, {33, 18}, {33, 36}}, {{0, 9}, {33, 27}, {33, 45}})},
        {"index times out of order", twoIndexes({{0, 0}, {67, 18}, {33, 36}}, {{0, 9}, {67, 27}, {33, 45}})},
        {"an index past the show", twoIndexes({{0, 0}, {33, 18}, {67, 36}}, {{0, 9}, {33, 27}, {67, 45}}), 40},
        {"projectors of different lengths", twoIndexes({{0, 0}, {33, 18}, {67, 36}}, {{0, 9}, {33, 27}})},
        // Record order and shared records are the writer's choice.
        {"the first projector's records first",
         Joined(Joined(Pairs({{0, 0}, {33, 9}, {67, 18}}), Pairs({{0, 27}, {33, 36}, {67, 45}})), projectorByProjector), 67, 2, 0, true},
        {"two entries naming one record",
         Joined(Joined(Pairs({{0, 0}, {33, 18}, {67, 36}}), Pairs({{0, 9}, {33, 27}, {67, 27}})),
                std::vector<uint8_t>(sixRecords.begin(), sixRecords.begin() + 5 * 9)),
         67, 2, 0, true},
        {"a record no entry names beside two entries naming one", twoIndexes({{0, 0}, {33, 0}, {67, 36}}, {{0, 9}, {33, 27}, {67, 45}})},
        {"an entry naming the other projector's record",
         Joined(Joined(Pairs({{0, 0}, {33, 18}, {67, 36}}), Pairs({{0, 9}, {33, 27}, {67, 36}})),
                std::vector<uint8_t>(sixRecords.begin(), sixRecords.begin() + 5 * 9))},
        {"a record of no points", Joined(Joined(Pairs({{0, 0}, {33, 18}, {67, 29}}), Pairs({{0, 9}, {33, 20}, {67, 38}})), noPoints)},
        {"no frames", Joined(Pairs({}), Pairs({})), 67},
        {"one projector and a TTL device, no frames", Joined(Pairs({{0, 1}}), Pairs({})), 67, 1, 1},
        {"one projector and a TTL device, past the show",
         Joined(Joined(Pairs({{0, 1}}), Pairs({{0, 0}, {33, 9}, {67, 18}})), threeRecords), 40, 1, 1},
        // A show converted from an older version: one projector, no devices, as many frames as
        // its old file held, whatever its length.
        {"one projector alone, past the show", Joined(Pairs({{0, 0}, {33, 9}, {67, 18}}), threeRecords), 40, 1, 0, true},
        {"one projector alone, no frames", Pairs({}), 40, 1, 0, true},
    };
    for (const Layout& c : layouts) {
        const auto load = [&] { return Load(c.content, 30, c.projectors, c.ttl, {}, c.duration); };
        EXPECT_EQ(ErrorText(load), c.loads ? "" : mismatch) << c.what;
        // With more than one entry there is a frame at 33 ms, and the last projector's has to be
        // number 11 for two projectors or 10 for one. This shows that a layout with moved or
        // shared records also finds the right ones.
        if (c.loads && load().Index(0).size() > 1) EXPECT_EQ(NumberOf(load().GetFrameAt(33, c.projectors - 1)), 10 + c.projectors - 1) << c.what;
    }
}

TEST(ShowFrameFile, DamagedContentFailsToLoadWithTheDocumentedText)
{
    // A whole record of 9 bytes: a count of 1, x 1, y 2 and three colour bytes. Its start is lit.
    const std::vector<uint8_t> oneFrame = {1, 0, 1, 0, 2, 0, 3, 4, 5};
    struct Case {
        const char* what;
        std::vector<uint8_t> content;
        int32_t ttl;
    } cases[] = {
        {"index entries past the end", {5, 0, 0, 0, 1, 2}, 0},
        {"a huge index count", {0xFF, 0xFF, 0xFF, 0x7F}, 0},
        {"count cut off", {1, 0}, 0},
        {"one TTL device more than written", Joined(Pairs({{0, 0}}), oneFrame), 1},
        {"TTL events past the end", Joined({3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, Pairs({})), 1},
    };
    // Here a section claims more than the content holds, which gives the end of stream text and
    // not the mismatch one. With one TTL device too many, the index is taken for TTL events and
    // the record's first bytes 1, 0, 1, 0 for an index count of 65537. The huge count stands for
    // more bytes than 32 bits can express.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorText([&] { Load(c.content, 30, 1, c.ttl); }), "Attempted to read past end of stream.") << c.what;

    // Sections that fit but frame data that is not whole records, or an index that names
    // anything but their starts.
    const std::vector<uint8_t> twoFrames = Joined(oneFrame, {0, 0, 2, 0, 1, 0, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    struct Layout {
        const char* what;
        std::vector<uint8_t> content;
        int32_t projectors = 1;
    } layouts[] = {
        {"offset past the end", Joined(Pairs({{0, 9}}), oneFrame)},
        {"offset at the end", Joined(Pairs({{0, 0}, {33, 9}}), oneFrame)},
        {"negative offset", Joined(Pairs({{0, -4}}), oneFrame)},
        {"offset inside a record", Joined(Pairs({{0, 0}, {33, 4}}), twoFrames)},
        {"offset inside a record, second projector", Joined(Joined(Pairs({{0, 0}}), Pairs({{0, 2}})), twoFrames), 2},
        {"record longer than the data", Joined(Pairs({{0, 0}}), {2, 0, 1, 0, 2, 0, 3, 4, 5})},
        {"a byte after the last record", Joined(Pairs({{0, 0}}), Joined(oneFrame, {0}))},
        {"a cut count after the last record", Joined(Pairs({{0, 0}}), Joined(oneFrame, {1, 0, 1}))},
        {"a record that no entry names", Joined(Pairs({{0, 11}}), twoFrames)},
    };
    for (const Layout& c : layouts)
        EXPECT_EQ(ErrorText([&] { Load(c.content, 30, c.projectors); }),
                  "The show frame file does not match the show's devices. Compile the show again.")
            << c.what;
    // A compile stores an empty frame as one dark point: a record of no points is never written.
    EXPECT_EQ(ErrorText([&] { Load(Joined(Pairs({{0, 0}}), {0, 0}), 30, 1); }),
              "The show frame file does not match the show's devices. Compile the show again.");
    // An index of no frames names no records.
    EXPECT_EQ(Load(Joined(Pairs({}), {}), 30, 1).Index(0).size(), 0u);

    // The same layout read with the counts it was written with loads.
    EXPECT_EQ(Load(Joined(Pairs({{0, 0}}), oneFrame), 30, 1).GetFrameAt(0, 0).points.size(), 1u);
    // The rate is refused even though there is no projector or device to read, so this does not
    // depend on the content.
    EXPECT_EQ(ErrorText([&] { Load({}, 0, 0); }), "Invalid frame rate.");

    TempDir dir;
    // Named: the show that refers to it did open.
    EXPECT_EQ(ErrorText([&] { CShowFrameData(dir.Wide("missing.kvlf"), 30, 0, 1, 0, {}); }),
              "Unable to open file.\r\n" + PathToUtf8(dir.Path() / "missing.kvlf"));
}

TEST(ShowFrameFile, ShowsLoadWithTheChannelCountsOfTheirDmxDefinitions)
{
    TempDir dir;
    // Neither folder exists yet, so the first load cannot find the definition and has to name the
    // missing id.
    const DmxFolders folders{dir / "builtin", dir / "user"};
    CShowFile show;
    show.folder = PathToWide(dir.Path());
    show.frameFile = L"s.kvlf";
    show.frameRate = 30;
    show.ProjectorNames = {L"Main"};
    CDmxDeviceConfiguration device;
    device.id = L"1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    show.DmxDeviceConfigurations.push_back(device);

    // Two channels, the same number that the definition written further down gets. The show itself
    // stores only the device's id, so the count has to come from that definition.
    CShowFrameFileWriter writer(30, 1, 0, {2});
    writer.AddDmxEvent(0, 0, std::vector<uint8_t>{4, 5});
    writer.AddFrame(0, 0, Numbered(3));
    writer.Save(dir.Wide("s.kvlf"));

    EXPECT_EQ(ErrorText([&] { LoadShowFrameData(show, folders); }),
              "Unable to find the DMX device definition 1B4E28BA-2FA1-11D2-883F-0016D3CCA427.");
    DmxDeviceDef definition;
    definition.id = device.id;
    definition.channels.resize(2);
    WriteDmxDeviceDefToFolder(definition, folders.user);
    const auto data = LoadShowFrameData(show, folders);
    EXPECT_EQ(data->dmxEvents.at(0).at(0).values, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(NumberOf(data->GetFrameAt(0, 0)), 3);

    // The definition edited after the compile.
    definition.channels.resize(5);
    // The next load has to see the edited definition. Five channels take three bytes of the index
    // count as values; the count is then read as 0, and the record is left without an entry.
    WriteDmxDeviceDefToFolder(definition, folders.user);
    EXPECT_EQ(ErrorText([&] { LoadShowFrameData(show, folders); }),
              "The show frame file does not match the show's devices. Compile the show again.");

    // The definition still has the wrong number of channels, yet the rate is what gets reported,
    // so it is checked before the layout.
    show.frameRate = 0;
    EXPECT_EQ(ErrorText([&] { LoadShowFrameData(show, folders); }), "Invalid frame rate.");
}
