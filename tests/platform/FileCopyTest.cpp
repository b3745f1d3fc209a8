/*
 * Copies random bytes between files in a temporary folder and checks the result, the progress told
 * and what is left on disk. The first four tests run their cases through a table of both ways to
 * copy and branch on the way's name where the outcomes differ. The step callback does much of the
 * work: it records the looks, changes the source in mid-copy, or returns false to stop. The last
 * two tests call the replacing way directly and let a FileCopyWatch give the callback's answer.
 * Targets are cleared at the end of a round, since the next one may expect to find none.
 */
#include "platform/FileCopy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/FileIo.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

// Sizes below are built from the copier's own chunk size, so they stay at the chunk borders when
// that constant changes.
constexpr uint64_t kChunk = kFileCopyChunkBytes;

// Lists one folder without going into its subfolders. The set makes comparisons independent of the
// order in which the directory is read. The folder must exist, as directory_iterator throws
// otherwise.
std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The two ways to copy, as a table of cases sees them: over a target, or into a file that the
// caller renames itself.
struct Way {
    // More than a label for traces: the tests compare it with "replacing" and "into" to choose
    // what to expect, so a name changed here changes which checks run.
    const char* name;
    // Takes source, target and step. True means copied whole, false means the step stopped it, and
    // a failure comes as a thrown FileError.
    std::function<bool(const fs::path&, const fs::path&, const FileCopyStep&)> copy;
};
const Way kWays[] = {
    {"replacing", [](const fs::path& s, const fs::path& t, const FileCopyStep& step) { return CopyFileReplacing(s, t, step); }},
    {"into", [](const fs::path& s, const fs::path& t, const FileCopyStep& step) { return CopyFileInto(s, t, step); }},
};

}  // namespace

TEST(FileCopy, EverySizeIsCopiedByteForByteAndEachChunkIsTold)
{
    TempDir dir;
    // Sizes on both sides of a chunk border, which give 2, 3, 3, 3, 4 and 6 looks in this order:
    // one at the start, one after each chunk and one at the end.
    const uint64_t sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + kChunk / 2};
    for (const Way& way : kWays) {
        for (const uint64_t size : sizes) {
            for (const bool replaces : {false, true}) {
                SCOPED_TRACE(std::string(way.name) + " " + std::to_string(size) + (replaces ? " over an old file" : ""));
                const std::vector<uint8_t> bytes = RandomBytes(size, static_cast<unsigned>(size));
                WriteBytes(dir / "song.ogg", bytes);
                fs::create_directories(dir / "project");
                // Three bytes are longer than the sources of 0 and 1 bytes, so old content left
                // behind the new would show in the comparison.
                if (replaces) WriteBytes(dir / "project" / "song.ogg", {9, 9, 9});
                std::vector<std::tuple<uint64_t, uint64_t, bool>> steps;
                ASSERT_TRUE(way.copy(dir / "song.ogg", dir / "project" / "song.ogg", [&](uint64_t copied, uint64_t total, bool finishing) {
                    steps.emplace_back(copied, total, finishing);
                    return true;
                }));
                EXPECT_EQ(ReadBytes(dir / "project" / "song.ogg"), bytes);
                // A temporary file left by the replacing way would be a second name here.
                EXPECT_EQ(Entries(dir / "project"), std::set<std::string>{"song.ogg"});
                // The looks expected, in order. A size of kChunk + 1 gives 0, kChunk and kChunk +
                // 1, then kChunk + 1 once more with finishing set.
                std::vector<std::tuple<uint64_t, uint64_t, bool>> expected{{0, size, false}};
                // Not entered for an empty source, which leaves just the two looks {0, 0, false}
                // and {0, 0, true}.
                for (uint64_t copied = 0; copied < size;) {
                    // Cuts the last step to the size: with three and a half chunks the fourth
                    // round would otherwise reach 4 * kChunk.
                    copied = std::min(copied + kChunk, size);
                    expected.emplace_back(copied, size, false);
                }
                expected.emplace_back(size, size, true);
                EXPECT_EQ(steps, expected);
                fs::remove_all(dir / "project");
            }
        }
    }
}

// Stopped between two chunks, at its start, after its last chunk, or at its last look once the
// whole file is flushed: a copy leaves no file of its own, and a file it was to replace as it
// was. The chunks go to a file of another name.
TEST(FileCopy, ACopyStoppedBetweenChunksLeavesNothing)
{
    TempDir dir;
    // Three full chunks and one of five bytes, so 2 * kChunk lies in the middle of the copy and
    // the full size is reached by a short chunk.
    const std::vector<uint8_t> bytes = RandomBytes(3 * kChunk + 5, 3);
    WriteBytes(dir / "song.ogg", bytes);
    const fs::path folder = dir / "project";
    const fs::path target = folder / "song.ogg";
    struct Stop {
        uint64_t at;
        // Tells apart the two looks at the full size: the one after the last chunk and the one
        // once the file is flushed.
        bool finishing;
    };
    for (const Way& way : kWays) {
        for (const Stop stop : {Stop{0, false}, Stop{2 * kChunk, false}, Stop{bytes.size(), false}, Stop{bytes.size(), true}}) {
            for (const bool replaces : {false, true}) {
                SCOPED_TRACE(std::string(way.name) + " stopped at " + std::to_string(stop.at) + (stop.finishing ? " finishing" : "") +
                             (replaces ? " over an old file" : ""));
                fs::create_directories(folder);
                if (replaces) WriteBytes(target, {9, 9, 9});
                // Filled inside the callback, because the file being written is gone by the time a
                // stopped copy returns.
                std::set<std::string> whileCopying;
                uint64_t writtenWhileCopying = 0;
                const bool copied = way.copy(dir / "song.ogg", target, [&](uint64_t done, uint64_t total, bool finishing) {
                    EXPECT_EQ(total, bytes.size());
                    // Looks other than the chosen one let the copy go on. At the full size the
                    // byte count matches twice, so finishing has to match too.
                    if (done != stop.at || finishing != stop.finishing) return true;
                    whileCopying = Entries(folder);
                    // Picks the file that receives the chunks. For "replacing" that is the one not
                    // called song.ogg, which is the old file; for "into" it is the target itself.
                    for (const std::string& name : whileCopying)
                        if (name != "song.ogg" || std::string(way.name) == "into") writtenWhileCopying = fs::file_size(folder / name);
                    return false;
                });
                EXPECT_FALSE(copied);
                // Only the replacing way can give the old file back. The other writes under the
                // target's own name, so a stop removes that file whether or not one was there
                // before.
                if (replaces && std::string(way.name) == "replacing") {
                    EXPECT_EQ(Entries(folder), std::set<std::string>{"song.ogg"});
                    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{9, 9, 9}));
                } else {
                    EXPECT_TRUE(Entries(folder).empty());
                }
                if (std::string(way.name) == "replacing") {
                    // The old file or nothing under the target's name, the chunks beside it.
                    EXPECT_EQ(whileCopying.size(), replaces ? 2u : 1u);
                    EXPECT_EQ(whileCopying.count("song.ogg"), replaces ? 1u : 0u);
                }
                // The size on disk equals the count told at that look, so a chunk has reached the
                // file before the step hears of it. Stopped at 2 * kChunk, the file measures 2 *
                // kChunk.
                EXPECT_EQ(writtenWhileCopying, stop.at);
                fs::remove_all(folder);
            }
        }
    }
}

// A failure is thrown, unlike a stop by the step, which returns false. The texts are the system's
// own for ENOENT, EINVAL, EFBIG and EISDIR.
TEST(FileCopy, FailuresThrowTheSystemsTextAndLeaveNothing)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = RandomBytes(3 * kChunk + kChunk / 2, 7);
    WriteBytes(dir / "song.ogg", bytes);
    // This test opens no other end of the pipe, so a copier that simply opened it for reading
    // would block instead of failing.
    MakeNamedPipe(dir / "pipe.ogg");
    struct Case {
        const char* what;
        const char* source;
        const char* target;       // in the folder "project"
        bool oldTarget;           // a file of three bytes is there first
        // The cases use one and a half chunks: the first chunk fits and the second does not, so
        // the write fails with bytes already in the file.
        rlim_t sizeLimit;         // 0: none
        // The stage that failed: Open for the source or the target's folder, Write for a chunk
        // that does not fit, Close for putting the finished file in place over a folder.
        FileError::Kind kind;
        std::string text;
        bool onlyReplacing;       // the other way writes no temporary file to rename
    };
    const Case cases[] = {
        {"a source that is gone", "gone.ogg", "song.ogg", true, 0, FileError::Kind::Open, "No such file or directory", false},
        {"a source that is a pipe", "pipe.ogg", "song.ogg", true, 0, FileError::Kind::Open, "Invalid argument", false},
        {"a target folder that is gone", "song.ogg", "gone/song.ogg", false, 0, FileError::Kind::Open, "No such file or directory", false},
        {"no room for the whole file", "song.ogg", "song.ogg", true, kChunk + kChunk / 2, FileError::Kind::Write, "File too large", false},
        {"no room, nothing there before", "song.ogg", "song.ogg", false, kChunk + kChunk / 2, FileError::Kind::Write, "File too large", false},
        {"a folder where the copy goes", "song.ogg", "taken", false, 0, FileError::Kind::Close, "Is a directory", true},
    };
    for (const Way& way : kWays) {
        for (const Case& c : cases) {
            if (c.onlyReplacing && std::string(way.name) != "replacing") continue;
            SCOPED_TRACE(std::string(way.name) + ": " + c.what);
            const fs::path folder = dir / "project";
            // There in each case, though only the last one aims at it. The file inside shows that
            // the folder was neither replaced nor emptied.
            fs::create_directories(folder / "taken");
            WriteBytes(folder / "taken" / "inside", {1});
            if (c.oldTarget) WriteBytes(folder / c.target, {9, 9, 9});
            // Taken after the set-up and before the copy, so a temporary left behind or a file
            // lost shows as a difference.
            const std::set<std::string> before = Entries(folder);
            try {
                // Lives inside the try block, so unwinding ends the limit before the handler, the
                // checks and the next case's set-up run.
                std::optional<FileSizeLimit> limit;
                if (c.sizeLimit) limit.emplace(c.sizeLimit);
                way.copy(dir / c.source, folder / c.target, {});
                // Reached when the copy returns at all, with true or false: only an exception
                // counts as a failure told.
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                EXPECT_EQ(e.kind(), c.kind);
                EXPECT_EQ(std::string(e.what()), c.text);
            }
            std::set<std::string> expected = before;
            // A file the caller names to copy into goes once it was opened; the one replaced stays.
            if (std::string(way.name) == "into" && c.kind == FileError::Kind::Write) expected.erase(c.target);
            EXPECT_EQ(Entries(folder), expected);
            // Holds for "into" as well when the source cannot be opened: the old three bytes are
            // intact, so the target is not touched before the source is open.
            if (c.oldTarget && expected.count(c.target)) EXPECT_EQ(ReadBytes(folder / c.target), (std::vector<uint8_t>{9, 9, 9}));
            EXPECT_EQ(Entries(folder / "taken"), std::set<std::string>{"inside"});
            fs::remove_all(folder);
        }
    }
}

// Another program writes the source while it is copied, at a look at the step: a copy of
// another size than the one the caller measured is no copy of that file, and fails with the
// reason, leaving nothing (and a file it was to replace as it was). A source deleted meanwhile
// is still read whole through the open file.
TEST(FileCopy, ASourceWhoseSizeChangesDuringTheCopyFailsAndADeletedOneIsCopiedWhole)
{
    TempDir dir;
    const fs::path source = dir / "song.wav";
    const fs::path folder = dir / "project";
    const fs::path target = folder / "song.wav";
    enum class Change { Resize, Append, Delete };
    struct Case {
        const char* what;
        uint64_t size;    // of the source when the copy opens it
        uint64_t at;      // the bytes copied at the look where the source changes
        Change change;
        uint64_t amount;  // the new size, or the bytes appended
        const char* text; // the failure; none: copied whole
    };
    // The half chunk at the end lets size - 3 still lie beyond three chunks, so that cut falls in
    // the last chunk, whether it is made early or just before that chunk is read.
    const uint64_t size = 3 * kChunk + kChunk / 2;
    // The row "longer after the last chunk" changes the source when the measured bytes are already
    // copied, so growth must still be looked for after that look.
    const Case cases[] = {
        {"shorter by a chunk", size, kChunk, Change::Resize, size - kChunk, kFileCopyShrank},
        {"shorter by a few bytes", size, kChunk, Change::Resize, size - 3, kFileCopyShrank},
        {"shorter by a few bytes, in the last chunk", size, 3 * kChunk, Change::Resize, size - 3, kFileCopyShrank},
        {"emptied", size, kChunk, Change::Resize, 0, kFileCopyShrank},
        {"cut before the first chunk", size, 0, Change::Resize, kChunk / 2, kFileCopyShrank},
        {"longer by a few bytes", size, kChunk, Change::Append, 3, kFileCopyGrew},
        {"longer by a chunk", size, kChunk, Change::Append, kChunk, kFileCopyGrew},
        {"longer after the last chunk", size, size, Change::Append, 1, kFileCopyGrew},
        {"an empty source written to", 0, 0, Change::Append, 5, kFileCopyGrew},
        {"deleted", size, kChunk, Change::Delete, 0, nullptr},
        {"an empty source deleted", 0, 0, Change::Delete, 0, nullptr},
    };
    for (const Way& way : kWays) {
        for (const Case& c : cases) {
            for (const bool replaces : {false, true}) {
                SCOPED_TRACE(std::string(way.name) + ": " + c.what + (replaces ? " over an old file" : ""));
                const std::vector<uint8_t> bytes = RandomBytes(c.size, 17);
                WriteBytes(source, bytes);
                fs::create_directories(folder);
                if (replaces) WriteBytes(target, {9, 9, 9});
                // Checked after the copy, so a case whose look never came cannot pass without
                // having touched the source.
                bool changed = false;
                const auto step = [&](uint64_t copied, uint64_t total, bool finishing) {
                    EXPECT_EQ(total, c.size);
                    // Changes the source once, at the chosen count. The finishing look is left out
                    // because at the full size it carries the same count as the look before it.
                    if (changed || finishing || copied != c.at) return true;
                    changed = true;
                    if (c.change == Change::Resize) fs::resize_file(source, c.amount);
                    // The stream is a temporary, closed at the end of this statement, so the bytes
                    // are in the file before the copy goes on. A named stream could still hold
                    // them in its buffer.
                    if (c.change == Change::Append) std::ofstream(source, std::ios::binary | std::ios::app) << std::string(c.amount, 'x');
                    if (c.change == Change::Delete) fs::remove(source);
                    return true;
                };
                // Stays without a value when nothing is thrown, which keeps "no failure" apart
                // from a failure with an empty text.
                std::optional<std::string> failure;
                try {
                    EXPECT_TRUE(way.copy(source, target, step));
                } catch (const FileError& e) {
                    // Growth and shrinking are both told as read failures; only the text says
                    // which it was.
                    EXPECT_EQ(e.kind(), FileError::Kind::Read);
                    failure = e.what();
                }
                EXPECT_TRUE(changed);
                if (c.text) {
                    EXPECT_EQ(failure, std::optional<std::string>(c.text));
                    if (replaces && std::string(way.name) == "replacing") {
                        EXPECT_EQ(Entries(folder), std::set<std::string>{"song.wav"});
                        EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{9, 9, 9}));
                    } else {
                        EXPECT_TRUE(Entries(folder).empty());
                    }
                } else {
                    EXPECT_EQ(failure, std::nullopt);
                    EXPECT_EQ(Entries(folder), std::set<std::string>{"song.wav"});
                    EXPECT_EQ(ReadBytes(target), bytes);
                }
                fs::remove_all(folder);
            }
        }
    }
}

TEST(FileCopy, AWatchTellsWhereTheCopyIsAndStopsItWhenCancelled)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = RandomBytes(2 * kChunk + 1, 11);
    WriteBytes(dir / "song.ogg", bytes);
    FileCopyWatch watch;
    std::vector<uint64_t> seen;
    EXPECT_FALSE(CopyFileReplacing(dir / "song.ogg", dir / "copy.ogg", [&](uint64_t copied, uint64_t total, bool finishing) {
        const bool goOn = watch.Step(copied, total, finishing);
        // Read after Step, so the value is that of the current look and not of the one before.
        seen.push_back(watch.Copied());
        EXPECT_EQ(watch.Total(), bytes.size());
        // Comes after Step has answered for this look, so the copy still goes on for one chunk.
        // The look at 2 * kChunk is the first to return false, which ends the list there, one byte
        // short of the source.
        if (copied == kChunk) EXPECT_TRUE(watch.Cancel());
        return goOn;
    }));
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, kChunk, 2 * kChunk}));
    EXPECT_TRUE(watch.Cancelled());
    EXPECT_FALSE(fs::exists(dir / "copy.ogg"));

    // The cancelled copy left nothing under this name, so the same target serves for a copy that
    // runs to its end.
    DirectFileCopier direct;
    EXPECT_TRUE(direct.Copy(dir / "song.ogg", dir / "copy.ogg"));
    EXPECT_EQ(ReadBytes(dir / "copy.ogg"), bytes);
}

// A cancel that comes near the end of a copy: up to the copy's last look, once the file is
// flushed, it stops the copy and leaves nothing; after that look it is refused (the caller's
// window says so) and the copy ends whole. Never both: cancelled and copied.
TEST(FileCopy, ACancelNearTheEndEitherStopsTheCopyOrIsRefused)
{
    TempDir dir;
    // Gives looks at 0, kChunk, 2 * kChunk and the full size, then the finishing one. The look at
    // 2 * kChunk is therefore the last before the final, half chunk.
    const std::vector<uint8_t> bytes = RandomBytes(2 * kChunk + kChunk / 2, 13);
    WriteBytes(dir / "song.ogg", bytes);
    // In the order of time within one copy. The first three come before Step has answered the
    // finishing look, and those are the ones that stop it.
    enum class When { BeforeLastChunk, AfterLastChunk, WhileFlushed, AfterLastLook, AfterTheCopy };
    struct Case {
        const char* what;
        When when;
        bool stops;
    };
    const Case cases[] = {
        {"just before the last chunk", When::BeforeLastChunk, true},
        {"after the last chunk", When::AfterLastChunk, true},
        {"while the whole file is flushed", When::WhileFlushed, true},
        {"just after the last look", When::AfterLastLook, false},
        {"after the copy returned", When::AfterTheCopy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir / "copy.ogg";
        FileCopyWatch watch;
        // Has no value until the cancel ran, so a case whose moment never came fails the assertion
        // below instead of passing for a refused cancel.
        std::optional<bool> taken;
        // Called on the copying thread itself, which fixes the moment exactly instead of leaving
        // it to timing.
        const auto cancel = [&] { taken = watch.Cancel(); };
        const bool copied = CopyFileReplacing(dir / "song.ogg", target, [&](uint64_t done, uint64_t total, bool finishing) {
            if (c.when == When::BeforeLastChunk && done == 2 * kChunk) cancel();
            if (c.when == When::AfterLastChunk && done == total && !finishing) cancel();
            // Runs before Step is asked about the finishing look, so Step sees it as a cancel that
            // arrived during the flush.
            if (c.when == When::WhileFlushed && finishing) cancel();
            const bool goOn = watch.Step(done, total, finishing);
            // Step has already let the finishing look pass, so the cancel is refused although the
            // copy has not yet returned.
            if (c.when == When::AfterLastLook && finishing) cancel();
            return goOn;
        });
        if (c.when == When::AfterTheCopy) cancel();
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(*taken, c.stops) << "whether the cancel was taken";
        EXPECT_EQ(copied, !c.stops);
        EXPECT_EQ(watch.Cancelled(), c.stops);
        // Set once the last look is passed, so after these copies it is the opposite of Cancelled.
        EXPECT_EQ(watch.Finishing(), !c.stops);
        // Source and target share this folder, so the list would also show a temporary file left
        // beside them.
        EXPECT_EQ(Entries(dir.Path()), c.stops ? std::set<std::string>{"song.ogg"} : (std::set<std::string>{"copy.ogg", "song.ogg"}));
        if (!c.stops) EXPECT_EQ(ReadBytes(target), bytes);
        // Asked again, each answers as it did.
        EXPECT_EQ(watch.Cancel(), c.stops);
        EXPECT_EQ(watch.Step(bytes.size(), bytes.size(), true), !c.stops);
        // Does nothing when the stopped copy left no target; otherwise it frees the name for the
        // next case.
        fs::remove(target);
    }
}
