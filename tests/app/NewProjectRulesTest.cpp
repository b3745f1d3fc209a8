/*
 * Checks how CreateNewProject turns typed input into a project or a warning, together with the
 * helpers that clean names, frame rates and comment text. The fixture supplies input that would
 * succeed, a small media file in a temporary folder, a fake probe and a copier. A test spoils or
 * adjusts that shared input, then calls Create when it expects a project or Refusal when it
 * expects a warning. The outcome is read from the returned variant, from a listing of the folder
 * and from g_currentProject, a global that the fixture saves and puts back.
 */
#include "app/NewProjectRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "model/CurrentProject.h"
#include "model/MediaDurationProbe.h"
#include "model/Project.h"
#include "platform/FileCopy.h"
#include "platform/FileIo.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

// A warning as a failed check shows it: its text and caption.
void PrintTo(const NewProjectWarning& warning, std::ostream* out)
{
    *out << ::testing::PrintToString(warning.text) << " (" << ::testing::PrintToString(warning.caption) << ")";
}

namespace {

// Answers with a set length instead of reading media, so plain bytes serve as a music file. It
// also records its calls, which lets a test prove that something was not measured or not copied.
class FakeProbe : public IMediaDurationProbe {
public:
    // Turns up again as the project's duration, and differs from the 600000 that a project on the
    // system clock gets.
    std::optional<int32_t> duration = 95000;
    std::wstring why;        // the reason it gives for no length
    bool cancelled = false;  // the user cancels the measuring (no length then)
    std::vector<fs::path> probed;
    std::vector<std::pair<fs::path, fs::path>> copies;
    std::optional<int32_t> Probe(const fs::path& path) override
    {
        probed.push_back(path);
        // Cancelling wins over the length: with duration still 95000 and cancelled set, the answer
        // is no length.
        return cancelled ? std::nullopt : duration;
    }
    std::wstring FailureText() const override { return why; }
    bool Cancelled() const override { return cancelled; }
    // Keeps source and target as a pair, so a test sees both that a copy was reported and which
    // way it went.
    void Copied(const fs::path& from, const fs::path& to) override { copies.emplace_back(from, to); }
};

// Files in folder and below, as relative paths, folders ending in '/'.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = PathToUtf8(fs::relative(entry.path(), folder));
        // The slash tells a folder from a file of the same name, such as "song.mp3/" from
        // "song.mp3".
        if (entry.is_directory()) name += '/';
        names.push_back(name);
    }
    // Directory iteration has no set order, so the names are sorted to compare with a fixed list;
    // capitals sort first, which puts "ILDA/" before "song.mp3".
    std::sort(names.begin(), names.end());
    return names;
}

class NewProjectRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A successful creation makes its project the current one, so the old values of both
        // globals are kept for TearDown.
        m_savedProject = g_currentProject.load();
        m_savedPeriod = g_framePeriodMs.load();
        // The content only has to be recognisable after a copy, as the fake probe does not read
        // it.
        WriteBytes(dir / "song.mp3", {1, 2, 3, 4});
        input.nameText = L"Finale";
        input.location = PathToWide(dir.Path());
        input.mediaPath = dir.Wide("song.mp3");
        input.frameRateText = L"25";
    }
    void TearDown() override
    {
        // A project held by the test body is already destroyed here, so restoring the pointer
        // keeps the global from referring to it in the next test.
        g_currentProject.store(m_savedProject);
        g_framePeriodMs.store(m_savedPeriod);
    }
    // Runs the creation on the fixture's input and hands the project to the caller. A warning is
    // recorded as a failure but does not end the test; the null result does that through the
    // caller's ASSERT_TRUE.
    std::unique_ptr<CProject> Create()
    {
        auto result = CreateNewProject(input, probe, copier);
        if (auto* warning = std::get_if<NewProjectWarning>(&result)) {
            ADD_FAILURE() << WideToUtf8(warning->text);
            return nullptr;
        }
        // The variant holds the sole owner of the project, so it has to be moved out.
        return std::move(std::get<std::unique_ptr<CProject>>(result));
    }
    // Runs the same creation, disk changes included, and gives the warning. An unexpected success
    // yields nullopt, which then differs from the expected warning, and the project made is
    // destroyed on return.
    std::optional<NewProjectWarning> Refusal()
    {
        auto result = CreateNewProject(input, probe, copier);
        if (auto* warning = std::get_if<NewProjectWarning>(&result)) return *warning;
        return std::nullopt;
    }

    TempDir dir;
    NewProjectInput input;
    FakeProbe probe;
    DirectFileCopier copier;

private:
    CProject* m_savedProject = nullptr;
    float m_savedPeriod = 0;
};

const NewProjectWarning kEmptyName{L"A project name must be specified.", L"Invalid Project Name"};
const NewProjectWarning kBadName{L"The specified project name contains invalid characters.", L"Invalid Project Name"};

}  // namespace

TEST(NewProjectRules, NamesAreTrimmedAndCheckedForForbiddenCharacters)
{
    // Names are trimmed before the check, so blanks, tabs and line breaks alone count as empty.
    // Only the exact names "." and ".." are refused for their dots: "..." passes, and so does a
    // vertical bar.
    const std::vector<std::pair<std::wstring, std::optional<NewProjectWarning>>> cases = {
        {L"", kEmptyName},        {L"   ", kEmptyName},     {L"\t\r\n", kEmptyName},
        {L"a\\b", kBadName},      {L"a/b", kBadName},       {L"a:b", kBadName},
        {L"a*b", kBadName},       {L"a?b", kBadName},       {L"a\"b", kBadName},
        {L"a<b", kBadName},       {L"a>b", kBadName},       {L".", kBadName},
        {L"..", kBadName},        {L"a|b", std::nullopt},   {L"My Show 2.0", std::nullopt},
        {L"...", std::nullopt},   {L"Ärger", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ProjectNameProblem(TrimWhiteSpace(name)), expected) << WideToUtf8(name);
    EXPECT_EQ(TrimWhiteSpace(L" \t Laser Show \r\n"), L"Laser Show");
}

TEST(NewProjectRules, FrameRateIsClampedAndCut)
{
    // The leading number is read, its fraction cut and the result held within 1 to 60. So "29.97"
    // gives 29, " 12fps" gives 12, "1e3" is 1000 and gives 60, and text without a number gives 1.
    const std::vector<std::pair<std::wstring, int32_t>> cases = {
        {L"30", 30}, {L"75", 60},  {L"29.97", 29}, {L"60.9", 60}, {L"1.99", 1},  {L"0", 1},
        {L"-5", 1},  {L"", 1},     {L"abc", 1},    {L" 12fps", 12}, {L"1e3", 60}, {L"1e999", 60},
    };
    for (const auto& [text, rate] : cases) EXPECT_EQ(FrameRateFromText(text), rate) << WideToUtf8(text);
}

TEST(NewProjectRules, CommentsSplitAtLineBreaks)
{
    using Lines = std::vector<std::wstring>;
    // A line break ends a line instead of separating two, so "a\r\n" is one line and "\r\n" alone
    // is one empty line. A lone "\n" counts as a break, a lone "\r" stays in the text.
    const std::vector<std::pair<std::wstring, Lines>> cases = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a\r\n\r\nb", {L"a", L"", L"b"}},
        {L"a\r\n", {L"a"}},
        {L"a\n\nb\n", {L"a", L"", L"b"}},
        {L"\r\n", {L""}},
        {L"a\rb", {L"a\rb"}},
        {L"one\r\ntwo\nthree", {L"one", L"two", L"three"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(SplitCommentLines(text), lines) << WideToUtf8(text);
}

TEST_F(NewProjectRulesTest, MediaProjectGetsItsFolderCopyAndSettings)
{
    // The blanks must vanish from the folder, the file name and the project's name alike.
    input.nameText = L"  Finale  ";
    input.commentsText = L"first\r\n\r\nlast\r\n";
    input.frameRateText = L"29.97";
    const auto project = Create();
    ASSERT_TRUE(project);

    const fs::path folder = dir / "Finale";
    // No "Finale.kvlp" is listed: creation sets the path but writes no project file, which fits
    // the modified flag checked below.
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"ILDA/", "song.mp3"}));
    EXPECT_EQ(ReadBytes(folder / "song.mp3"), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(project->name, L"Finale");
    EXPECT_EQ(project->folder, PathToWide(folder));
    EXPECT_EQ(project->filePath, PathToWide(folder / "Finale.kvlp"));
    EXPECT_EQ(project->frameRate, 29);
    EXPECT_EQ(project->comments, (std::vector<std::wstring>{L"first", L"", L"last"}));
    // The media is stored as a bare name, relative to the project folder.
    EXPECT_EQ(project->audioFile, L"song.mp3");
    EXPECT_EQ(project->duration, 95000);
    EXPECT_TRUE(project->hasAudio);
    EXPECT_TRUE(project->modified);
    EXPECT_EQ(project->layers.size(), 3u);
    EXPECT_EQ(g_currentProject.load(), project.get());
    // The chosen file is measured once; the copy is the same file.
    EXPECT_EQ(probe.probed, (std::vector<fs::path>{dir / "song.mp3"}));
    EXPECT_EQ(probe.copies, (std::vector<std::pair<fs::path, fs::path>>{{dir / "song.mp3", folder / "song.mp3"}}));
}

TEST_F(NewProjectRulesTest, SystemClockIgnoresTheMediaPath)
{
    input.mediaPlayer = false;
    // With the media player chosen this path would be refused as missing, so success shows that it
    // is not looked at.
    input.mediaPath = L"/no/such/file.mp3";
    input.nameText = L"v1.2";
    const auto project = Create();
    ASSERT_TRUE(project);
    EXPECT_TRUE(probe.probed.empty());
    EXPECT_EQ(project->audioFile, L"");
    // Without media to measure, the length is a fixed 600000 ms, ten minutes.
    EXPECT_EQ(project->duration, 600000);
    EXPECT_FALSE(project->hasAudio);
    // The file name takes the name with its extension replaced.
    EXPECT_EQ(project->filePath, PathToWide(dir / "v1.2" / "v1.kvlp"));
    EXPECT_EQ(Listing(dir / "v1.2"), (std::vector<std::string>{"ILDA/"}));
}

TEST_F(NewProjectRulesTest, RefusedChecksComeInOrderAndChangeNothingOnDisk)
{
    const NewProjectWarning noLocation{L"The specified project location does not exist.", L"Invalid Project Path"};
    const NewProjectWarning noAudio{L"The specified audio file does not exist.", L"Invalid Audio File"};
    const NewProjectWarning unplayable{L"Unable to play the specified audio file.", L"Invalid Audio File"};
    struct Case {
        const char* what;
        // Spoils the good input or the probe for one case.
        std::function<void(NewProjectInput&, FakeProbe&)> change;
        NewProjectWarning warning;
    };
    // Cases with two faults at once fix the order of the checks: name first, then location, then
    // media. A blank name with a missing location must therefore give the name's warning.
    const std::vector<Case> cases = {
        {"blank name before a missing location", [](auto& in, auto&) { in.nameText = L" "; in.location = L"/no/such"; }, kEmptyName},
        {"bad name before a missing location", [](auto& in, auto&) { in.nameText = L"a:b"; in.location = L""; }, kBadName},
        {"missing location", [](auto& in, auto&) { in.location = L"/no/such/folder"; }, noLocation},
        {"empty location", [](auto& in, auto&) { in.location = L""; }, noLocation},
        {"location before media", [](auto& in, auto&) { in.location = L"/no/such"; in.mediaPath = L""; }, noLocation},
        {"missing media", [](auto& in, auto&) { in.mediaPath = L"/no/such.mp3"; }, noAudio},
        {"empty media path", [](auto& in, auto&) { in.mediaPath = L""; }, noAudio},
        {"media that cannot open", [](auto&, auto& p) { p.duration.reset(); }, unplayable},
        {"media of no length", [](auto&, auto& p) { p.duration = 0; }, unplayable},
        {"media refused with a reason", [](auto&, auto& p) { p.duration.reset(); p.why = L"Could not determine type of stream."; },
         {L"Unable to play the specified audio file.\r\n\r\nCould not determine type of stream.", L"Invalid Audio File"}},
        // The user cancelled the measuring: nothing to tell.
        {"measuring cancelled", [](auto&, auto& p) { p.cancelled = true; p.why = L"Finding how long the file plays was cancelled."; },
         {L"", L""}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one case's change out of the next.
        NewProjectInput in = input;
        // Hides the fixture's probe on purpose, so that a cancelled or lengthless probe does not
        // carry over.
        FakeProbe probe;
        c.change(in, probe);
        auto result = CreateNewProject(in, probe, copier);
        // Stops before std::get, which would throw if a project had been made.
        ASSERT_TRUE(std::holds_alternative<NewProjectWarning>(result)) << c.what;
        EXPECT_EQ(std::get<NewProjectWarning>(result), c.warning) << c.what;
        // The media file alone remains, so no refusal left a project folder behind.
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"song.mp3"})) << c.what;
    }
    // SetUp does not clear the pointer, so this also relies on no project being current when the
    // test starts.
    EXPECT_EQ(g_currentProject.load(), nullptr);
}

TEST_F(NewProjectRulesTest, ExistingFoldersRefuseUntilTheNameChanges)
{
    const NewProjectWarning exists{L"Unable to create the project directory.  It may already exist.", L"Korvantel Laser Show"};
    ASSERT_TRUE(Create());
    EXPECT_EQ(Refusal(), exists);
    // The second refusal equals the first because a refusal leaves the existing folder and its
    // "ILDA" in place.
    EXPECT_EQ(Refusal(), exists);
    input.nameText = L"Encore";
    EXPECT_TRUE(Create());

    // A folder without "ILDA" is taken over: only the missing level is made.
    fs::create_directory(dir / "Opener");
    // Must still be there after the creation, next to what it adds.
    WriteBytes(dir / "Opener" / "notes.txt", {7});
    input.nameText = L"Opener";
    EXPECT_TRUE(Create());
    EXPECT_EQ(Listing(dir / "Opener"), (std::vector<std::string>{"ILDA/", "notes.txt", "song.mp3"}));
}

TEST_F(NewProjectRulesTest, MediaAlreadyInTheProjectFolderIsNotCopied)
{
    fs::create_directory(dir / "Finale");
    WriteBytes(dir / "Finale" / "track.wav", {9, 9});
    // The extra "." makes the path differ as text from the one in the project folder, so the test
    // passes only if both are recognised as the same place.
    input.mediaPath = PathToWide(dir / "Finale" / "." / "track.wav");
    const auto project = Create();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->audioFile, L"track.wav");
    EXPECT_TRUE(probe.copies.empty());
    EXPECT_EQ(Listing(dir / "Finale"), (std::vector<std::string>{"ILDA/", "track.wav"}));
    EXPECT_EQ(ReadBytes(dir / "Finale" / "track.wav"), (std::vector<uint8_t>{9, 9}));
}

TEST_F(NewProjectRulesTest, MediaOfTheSameNameInTheFolderIsReplaced)
{
    fs::create_directory(dir / "Finale");
    // One byte against the four of the chosen file, so the content shows which of the two
    // survived.
    WriteBytes(dir / "Finale" / "song.mp3", {0});
    ASSERT_TRUE(Create());
    EXPECT_EQ(ReadBytes(dir / "Finale" / "song.mp3"), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Also shows that replacing the file leaves no temporary file behind.
    EXPECT_EQ(Listing(dir / "Finale"), (std::vector<std::string>{"ILDA/", "song.mp3"}));
}

TEST_F(NewProjectRulesTest, DiskFailuresWarnBuildNoProjectAndCanBeRetried)
{
    // The copy cannot replace a folder of the media file's name: the "ILDA" folder made for it
    // goes again, so a second OK fails the same way instead of "may already exist".
    fs::create_directories(dir / "Finale" / "song.mp3");
    // With the system's reason, as Save As Show tells it.
    const NewProjectWarning copyFailed{L"Unable to copy the audio file to the project directory.\r\n\r\nIs a directory",
                                       L"Korvantel Laser Show"};
    EXPECT_EQ(Refusal(), copyFailed);
    // The folder that was there before stays, while the "ILDA" made by the failed attempt is gone.
    EXPECT_EQ(Listing(dir / "Finale"), (std::vector<std::string>{"song.mp3/"}));
    EXPECT_EQ(Refusal(), copyFailed);
    EXPECT_EQ(g_currentProject.load(), nullptr);

    // A new project folder is removed too.
    fs::remove(dir / "Finale" / "song.mp3");
    // This folder serves as the media path below, and its parent as the project location.
    fs::create_directories(dir / "Finale" / "sub");
    input.location = PathToWide(dir / "Finale");
    input.nameText = L"sub2";
    input.mediaPath = PathToWide(dir / "Finale" / "sub");  // a folder: it exists, the copy fails
    auto failing = CreateNewProject(input, probe, copier);
    ASSERT_TRUE(std::holds_alternative<NewProjectWarning>(failing));
    EXPECT_EQ(std::get<NewProjectWarning>(failing), copyFailed);
    // This attempt made "sub2" itself, so the whole folder goes and not just the "ILDA" in it.
    EXPECT_FALSE(fs::exists(dir / "Finale" / "sub2"));

    // The project folder's name is taken by a file.
    input.location = PathToWide(dir.Path());
    input.nameText = L"taken";
    WriteBytes(dir / "taken", {1});
    const auto warning = Refusal();
    ASSERT_TRUE(warning);
    // Finding the text at position 0 means the warning starts with it; the system's reason after
    // the line break is left open.
    EXPECT_EQ(warning->text.rfind(L"Unable to create the project directory.\r\n", 0), 0u) << WideToUtf8(warning->text);
    EXPECT_EQ(warning->caption, L"Korvantel Laser Show");
    EXPECT_EQ(g_currentProject.load(), nullptr);
}

// A copy of the music that the user cancels part way, or that fails part way (no room for the
// whole file, or the music cut short by another program meanwhile): no file of it is left, nor a
// folder that OK made; a folder that was there before keeps what it held, a file of the music's
// name included, and OK can be tried again.
TEST_F(NewProjectRulesTest, ACancelledOrFailedCopyLeavesNoFileAndNoFolderItMade)
{
    // Three whole chunks and a short one, so that a stop after the second still leaves data to
    // copy.
    std::vector<uint8_t> music(3 * kFileCopyChunkBytes + 17);
    // The product alone would repeat every 256 bytes; the added quotient shifts the pattern along
    // the file, which helps to show misplaced data.
    for (size_t i = 0; i < music.size(); ++i) music[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    enum class Stop { Cancel, NoRoom, Cut };
    // Stops at the second chunk, when a part of the copy is on disk.
    class StoppingCopier : public IFileCopier {
    public:
        Stop stop = Stop::Cancel;
        std::vector<std::string> seen;  // the project folder's entries at the stop
        bool Copy(const fs::path& source, const fs::path& target) override
        {
            // Declared outside the callback so that the limit is still in force when the next
            // chunk is written, and is gone once Copy returns.
            std::optional<FileSizeLimit> noRoom;
            return CopyFileReplacing(source, target, [&](uint64_t copied, uint64_t, bool) {
                // Lets the copy run until two chunks are done, then acts once: after that the
                // listing is filled and later calls just go on.
                if (copied < 2 * kFileCopyChunkBytes || !seen.empty()) return true;
                seen = Listing(target.parent_path());
                if (stop == Stop::Cancel) return false;
                // The next chunk does not fit.
                if (stop == Stop::NoRoom) noRoom.emplace(2 * kFileCopyChunkBytes);
                // Cut in the chunk after next.
                if (stop == Stop::Cut) fs::resize_file(source, 3 * kFileCopyChunkBytes - 5);
                // Going on lets the copy run into the failure itself, whereas returning false
                // would count as cancelling.
                return true;
            });
        }
    };
    struct Case {
        const char* what;
        Stop stop;
        bool folderThere;
        NewProjectWarning warning;
    };
    // With the system's reason, as Save As Show tells it.
    const NewProjectWarning noRoom{L"Unable to copy the audio file to the project directory.\r\n\r\nFile too large",
                                   L"Korvantel Laser Show"};
    const NewProjectWarning cut{L"Unable to copy the audio file to the project directory.\r\n\r\n"
                                L"The file became shorter while it was copied.",
                                L"Korvantel Laser Show"};
    const Case cases[] = {
        {"cancelled, new folder", Stop::Cancel, false, {}},
        {"cancelled, folder there", Stop::Cancel, true, {}},
        {"no room, new folder", Stop::NoRoom, false, noRoom},
        {"no room, folder there", Stop::NoRoom, true, noRoom},
        {"cut short, new folder", Stop::Cut, false, cut},
        {"cut short, folder there", Stop::Cut, true, cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, since the cut cases shorten the source itself.
        WriteBytes(dir / "song.mp3", music);
        const fs::path folder = dir / "Finale";
        fs::remove_all(folder);
        if (c.folderThere) {
            fs::create_directory(folder);
            WriteBytes(folder / "notes.txt", {7});
            // An older file of the music's name, whose single byte must outlive the failed copy.
            WriteBytes(folder / "song.mp3", {1});
        }
        const std::vector<std::string> before = c.folderThere ? Listing(folder) : std::vector<std::string>{};
        StoppingCopier stopping;
        stopping.stop = c.stop;
        auto result = CreateNewProject(input, probe, stopping);
        ASSERT_TRUE(std::holds_alternative<NewProjectWarning>(result));
        EXPECT_EQ(std::get<NewProjectWarning>(result), c.warning);
        // Shows that the copier was reached and stopped; without it the listing checks below would
        // mean nothing, and front() needs an entry.
        ASSERT_FALSE(stopping.seen.empty()) << "stopped part way";
        // The part copied lies beside the music's name, under another.
        EXPECT_EQ(stopping.seen.front(), "ILDA/");
        // In a new folder these are "ILDA/" and the partial file; a folder that was there adds
        // "notes.txt" and its own "song.mp3", making four.
        EXPECT_EQ(stopping.seen.size(), c.folderThere ? 4u : 2u);
        EXPECT_EQ(std::count(stopping.seen.begin(), stopping.seen.end(), "song.mp3"), c.folderThere ? 1 : 0);
        EXPECT_EQ(g_currentProject.load(), nullptr);
        if (c.folderThere) {
            EXPECT_EQ(Listing(folder), before);
            EXPECT_EQ(ReadBytes(folder / "song.mp3"), std::vector<uint8_t>{1});
        } else {
            // The listing is taken only if the folder exists, because iterating over a missing
            // folder throws.
            EXPECT_FALSE(fs::exists(folder)) << (fs::exists(folder) ? ::testing::PrintToString(Listing(folder)) : "");
        }
        EXPECT_EQ(Listing(dir.Path()), c.folderThere ? (std::vector<std::string>{"Finale/", "Finale/notes.txt", "Finale/song.mp3", "song.mp3"})
                                                     : std::vector<std::string>{"song.mp3"});
    }
    // Tried again, the whole music is copied.
    fs::remove_all(dir / "Finale");
    // The last case left the music cut short, so it is restored before the retry with the
    // fixture's own copier.
    WriteBytes(dir / "song.mp3", music);
    ASSERT_TRUE(Create());
    EXPECT_EQ(ReadBytes(dir / "Finale" / "song.mp3"), music);
}
