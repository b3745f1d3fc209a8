#include "playback/MediaLength.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/Gst.h"
#include "platform/Text.h"
#include "playback/MediaDurationProbe.h"
#include "playback/MediaPlayer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/FileSourceReads.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int64_t kMs = 1000000;

class MediaLengthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ForceFakeMediaSinks("audio,video");
        s_dir = new TempDir;
        WritePcmWav(*s_dir / "two-seconds.wav", 2000);
        ASSERT_TRUE(WriteRawVideoAvi(*s_dir / "one-second.avi", 30, 30, 0xff00ff00u));
        ASSERT_TRUE(WriteMp3(*s_dir / "variable.mp3", 3000, true));
        ASSERT_TRUE(WriteMp3(*s_dir / "constant.mp3", 3000, false));
        // A minute of MPEG frames without a header, from the three seconds joined 20 times.
        {
            std::ofstream out(*s_dir / "minute.mp3", std::ios::binary);
            for (int i = 0; i < 20; ++i) out << std::ifstream(*s_dir / "constant.mp3", std::ios::binary).rdbuf();
        }
        ASSERT_TRUE(WriteChainedOgg(*s_dir / "chained.ogg", 1500, 1000));
        ASSERT_TRUE(WriteManyChainedOgg(*s_dir / "many-chains.ogg", 200, 100));
        std::ofstream(*s_dir / "notes.txt") << "not a media file\n";
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static fs::path File(const char* name) { return *s_dir / name; }
    // A copy of a file under another name: a file whose length nobody found yet.
    static fs::path FreshCopy(const char* name)
    {
        static int copies = 0;
        const fs::path copy = *s_dir / (std::to_string(++copies) + "-" + name);
        fs::copy_file(File(name), copy);
        return copy;
    }

    static TempDir* s_dir;
};

TempDir* MediaLengthTest::s_dir = nullptr;

}  // namespace

// The length of every kind of file is the length it plays; a chained Ogg file's is all its
// chains', with where each starts. Where the file is read for it, the search tells how far.
TEST_F(MediaLengthTest, TheLengthIsHowLongTheFilePlays)
{
    struct Case {
        const char* file;
        int64_t ms;
        int64_t within;  // ms either way
        size_t chains;
        double progress;  // at the end
    };
    for (const Case& c : {Case{"two-seconds.wav", 2000, 0, 1, -1}, Case{"one-second.avi", 1000, 0, 1, -1},
                          Case{"variable.mp3", DecodedLengthMs(File("variable.mp3")), 3, 1, 1},
                          Case{"chained.ogg", 2500, 30, 2, 1}, Case{"many-chains.ogg", 20000, 100, 200, 1}}) {
        SCOPED_TRACE(c.file);
        MediaLengthSearch search;
        const MediaLengthResult found = FindMediaLength(FreshCopy(c.file), search);
        ASSERT_TRUE(found.length) << found.text;
        EXPECT_EQ(found.failure, MediaLengthFailure::None);
        EXPECT_NEAR(static_cast<double>(found.length->durationNs) / kMs, static_cast<double>(c.ms), static_cast<double>(c.within));
        EXPECT_EQ(found.length->oggChainStarts.size(), c.chains - 1);
        EXPECT_EQ(search.Progress(), c.progress);
    }
}

// GStreamer tells a file of many chains its length only some time after it prerolled, and a
// parse to the end sees its first chain only: the finder and the player find the whole length
// every time.
TEST_F(MediaLengthTest, AChainedOggPlaysAsLongAsAllItsChainsEveryTime)
{
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        MediaLengthSearch search;
        const MediaLengthResult found = FindMediaLength(FreshCopy("many-chains.ogg"), search);
        ASSERT_TRUE(found.length) << found.text;
        EXPECT_NEAR(static_cast<double>(found.length->durationNs) / kMs, 20000, 100);
        CMFPlayer player;
        ASSERT_TRUE(player.Open(FreshCopy("many-chains.ogg"), false)) << WideToUtf8(player.OpenErrorText());
        EXPECT_NEAR(player.DurationMs(), 20000, 100);
    }
}

// A length found once is not looked for again while the file stays as it is: the player that
// opens the file next (or its copy, made after it was measured) takes it without reading the
// file through, and a file changed since is measured anew.
TEST_F(MediaLengthTest, ALengthIsFoundOncePerFile)
{
    const fs::path song = FreshCopy("minute.mp3");
    const auto size = fs::file_size(song);
    CMediaDurationProbe probe;
    const std::optional<int32_t> measured = probe.Probe(song);
    ASSERT_TRUE(measured) << WideToUtf8(probe.FailureText());
    EXPECT_NEAR(*measured, DecodedLengthMs(song), 3);

    const fs::path copy = *s_dir / "copied" / "minute.mp3";
    fs::create_directories(copy.parent_path());
    fs::copy_file(song, copy);
    RememberCopiedMediaLength(song, copy);
    for (const fs::path& file : {song, copy}) {
        SCOPED_TRACE(file.string());
        CMFPlayer player;
        const FileSourceReads reads(file);
        ASSERT_TRUE(player.Open(file, true));
        EXPECT_LT(reads.Bytes(), size / 2) << "of " << size << " bytes";
        EXPECT_EQ(player.DurationMs(), *measured);
    }

    // Three more seconds of frames at its end.
    {
        std::ofstream out(song, std::ios::binary | std::ios::app);
        out << std::ifstream(File("constant.mp3"), std::ios::binary).rdbuf();
    }
    const std::optional<int32_t> longer = probe.Probe(song);
    ASSERT_TRUE(longer);
    EXPECT_NEAR(*longer, DecodedLengthMs(song), 3);
    CMFPlayer player;
    ASSERT_TRUE(player.Open(song, true));
    EXPECT_EQ(player.DurationMs(), *longer);
}

namespace {

// A sound output on a busy machine: once it has let go of the stream, the thread that releases
// the outputs comes back only when the file's source has stopped or the file was read through
// (or after a generous limit).
struct LateRelease {
    GstPadActivateModeFunction letGo = nullptr;
    std::atomic<const FileSourceReads*> reads{nullptr};  // while the open runs
    uint64_t fileBytes = 0;
};

LateRelease& Late()
{
    static LateRelease late;
    return late;
}

bool SourceStopped(GstObject* output)
{
    GstObject* top = GST_OBJECT(gst_object_ref(output));
    while (GstObject* parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    GstElement* source = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(top), "source")) g_object_get(top, "source", &source, nullptr);
    gst_object_unref(top);
    if (!source) return true;
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(source, &state, nullptr, 0);
    gst_object_unref(source);
    return state <= GST_STATE_READY;
}

gboolean LetGoLate(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active)
{
    const gboolean done = Late().letGo(pad, parent, mode, active);
    const FileSourceReads* reads = Late().reads.load();
    if (active || !reads) return done;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!SourceStopped(parent) && reads->Bytes() < Late().fileBytes && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    return done;
}

}  // namespace

// The player lets its outputs go once the file opened, and the elements that read the file go
// after them: however long that takes, the file is not read on meanwhile.
TEST_F(MediaLengthTest, AnOpenReadsNoFurtherWhileItLetsTheOutputsGo)
{
    const fs::path song = FreshCopy("minute.mp3");
    CMediaDurationProbe probe;
    ASSERT_TRUE(probe.Probe(song)) << WideToUtf8(probe.FailureText());

    GstRef<GstElement> output = MakeSyncFakeSink();
    ASSERT_TRUE(output);
    GstRef<GstPad> intake(gst_element_get_static_pad(output.get(), "sink"));
    Late().letGo = GST_PAD_ACTIVATEMODEFUNC(intake.get());
    gst_pad_set_activatemode_function(intake.get(), &LetGoLate);
    MediaPlayerSetup setup;
    setup.audioSink = output.get();
    CMFPlayer player(setup);
    Late().fileBytes = fs::file_size(song);
    const FileSourceReads reads(song);
    Late().reads.store(&reads);
    const bool opened = player.Open(song, true);
    Late().reads.store(nullptr);
    ASSERT_TRUE(opened) << WideToUtf8(player.OpenErrorText());
    EXPECT_LT(reads.Bytes(), Late().fileBytes / 2) << "of " << Late().fileBytes << " bytes";
}

// A search that fails says what happened: GStreamer's reason, the limit that ran out (while the
// file opened or while it was read for its length), or the cancel.
TEST_F(MediaLengthTest, ARefusalSaysWhatHappened)
{
    gchar* text = gst_error_get_message(GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND);
    const std::string notMedia = text;
    g_free(text);
    enum class Step { Find, AfterPreroll };
    enum class Stop { None, LimitOut, Cancel };
    struct Case {
        const char* what;
        fs::path file;
        Step step;
        Stop stop;
        MediaLengthFailure failure;
        std::string text;
    };
    const Case cases[] = {
        {"not media", File("notes.txt"), Step::Find, Stop::None, MediaLengthFailure::CannotPlay, notMedia},
        {"missing", File("missing.wav"), Step::Find, Stop::None, MediaLengthFailure::CannotPlay, "No such file or directory"},
        {"a folder", s_dir->Path(), Step::Find, Stop::None, MediaLengthFailure::CannotPlay, "Is a directory"},
        {"the limit ran out while it opened", File("two-seconds.wav"), Step::Find, Stop::LimitOut, MediaLengthFailure::OutOfTime,
         "The file did not open within 10 seconds."},
        {"the limit ran out in the parse", File("minute.mp3"), Step::AfterPreroll, Stop::LimitOut, MediaLengthFailure::OutOfTime,
         "How long the file plays was not found within 10 seconds."},
        {"the limit ran out in the chains", File("many-chains.ogg"), Step::AfterPreroll, Stop::LimitOut, MediaLengthFailure::OutOfTime,
         "How long the file plays was not found within 10 seconds."},
        {"cancelled while it opened", File("two-seconds.wav"), Step::Find, Stop::Cancel, MediaLengthFailure::Cancelled,
         "Finding how long the file plays was cancelled."},
        {"cancelled in the parse", File("minute.mp3"), Step::AfterPreroll, Stop::Cancel, MediaLengthFailure::Cancelled,
         "Finding how long the file plays was cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        MediaLengthSearch search(10s, clock);
        if (c.stop == Stop::LimitOut) clock.Advance(10s);
        if (c.stop == Stop::Cancel) search.Cancel();
        const fs::path file = fs::is_regular_file(c.file) ? FreshCopy(c.file.filename().c_str()) : c.file;
        const MediaLengthResult found = c.step == Step::Find ? FindMediaLength(file, search) : MediaLengthOfPrerolled(file, -1, search);
        EXPECT_FALSE(found.length);
        EXPECT_EQ(found.failure, c.failure);
        EXPECT_EQ(found.text, c.text);
    }
}
