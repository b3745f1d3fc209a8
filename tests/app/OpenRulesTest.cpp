/*
 * Checks the decisions made when a project or show is opened: whether its version is old, what the
 * user is told or asked, and whether opening goes on. PrepareShowForOpen gets a show in memory
 * whose files lie in a temporary folder, a probe with a set length and prompts with prepared
 * answers. It returns whether the show may open and changes the show in place, so the tests read
 * the result, the recorded texts, the show and the files on disk. File names are checked before a
 * conversion writes anything.
 */
#include "app/OpenRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/CompressedFile.h"
#include "core/IldaFile.h"
#include "model/MediaDurationProbe.h"
#include "model/ShowFile.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Uuid.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"
#include "ui/rules/Prompts.h"

namespace openrulestest {

namespace {

// Records the texts and drops captions and icons, so the tests here compare wording alone.
class FakePrompts : public IPrompts {
public:
    std::vector<std::wstring> messages;
    std::vector<std::wstring> questions;
    std::vector<bool> answers;  // in order; then Yes
    void ShowMessage(const std::wstring& text, const std::wstring&, MessageIcon) override { messages.push_back(text); }
    bool AskQuestion(const std::wstring& text, const std::wstring&) override
    {
        questions.push_back(text);
        // The question is stored first, so the count is one ahead of the index: the first question
        // reads answers[0]. With a single answer prepared, a second question gets Yes.
        return questions.size() <= answers.size() ? answers[questions.size() - 1] : true;
    }
    // Both file dialogs behave as if the user had chosen nothing.
    std::vector<std::wstring> ChooseFilesToOpen(const std::wstring&, const std::wstring&, const std::wstring&) override { return {}; }
    std::optional<std::wstring> ChooseFileToSave(const std::wstring&, const std::wstring&, const std::wstring&) override { return {}; }
};

// Gives a set length and keeps the paths it was asked about, so a test sees which file was looked
// up, or that none was.
class FakeProbe : public IMediaDurationProbe {
public:
    std::optional<int32_t> duration = 1000;
    std::wstring why;        // the reason it gives for no length
    bool cancelled = false;  // the user cancels the measuring (no length then)
    std::vector<std::filesystem::path> probed;
    std::optional<int32_t> Probe(const std::filesystem::path& path) override
    {
        probed.push_back(path);
        return cancelled ? std::nullopt : duration;
    }
    std::wstring FailureText() const override { return why; }
    bool Cancelled() const override { return cancelled; }
};

// A show of the current version beside its frame file (any bytes: opening only checks it is there).
struct ShowOnDisk {
    // A folder for each instance, removed with it, so cases in a loop do not see each other's
    // files.
    TempDir dir;
    CShowFile show;
    ShowOnDisk()
    {
        show.id = L"0F8FAD5B-D9CB-469F-A165-70867728950E";
        show.version = L"2.9.1.0";
        show.frameFile = L"show.kvlf";
        show.frameRate = 25;
        show.filePath = dir.Wide("show.kvls");
        show.folder = PathToWide(dir.Path());
        WriteBytes(dir / "show.kvlf", {1, 2, 3});
        // Writes the show as it is now; what a test changes in show afterwards stays in memory
        // until it is saved again.
        SaveDocument(show, show.filePath);
    }
};

}  // namespace

TEST(OpenRules, VersionsCompareAsTextAgainstTheConversionBound)
{
    const std::map<std::wstring, bool> older = {
        {L"", true},          {L"1.8.2.0", true}, {L"1.10.0.0", true}, {L"1.9.0", true},
        {L"1.9.0.0", false},  {L"1.9.0.0.1", false}, {L"2.0.0.0", false}, {L"2.9.1.0", false},
    };
    for (const auto& [version, expected] : older) EXPECT_EQ(IsOlderVersion(version), expected) << WideToUtf8(version);

    // A missing id is enough to convert a project, even at a current version; a current show
    // without one just gets an id.
    EXPECT_TRUE(ProjectNeedsConversion(L"", L"2.0.0.0")) << "no id";
    EXPECT_TRUE(ProjectNeedsConversion(L"id", L"1.8.2.0"));
    EXPECT_FALSE(ProjectNeedsConversion(L"id", L"2.0.0.0"));
}

TEST(OpenRules, TextsPathsAndRecentEntries)
{
    // The dot in the folder name must not be taken for the start of the extension.
    EXPECT_EQ(OldCopyPath(L"/shows/a.b/night.kvls"), L"/shows/a.b/night.old");
    EXPECT_EQ(OldCopyPath(L"/shows/night"), L"/shows/night.old");

    EXPECT_EQ(OpenFailureText(L"night.kvls", std::runtime_error("Invalid file.")), L"Unable to load file:  night.kvls\r\nInvalid file.");
    // An exception without text falls back to a fixed wording, so the message does not end in an
    // empty line.
    EXPECT_EQ(OpenFailureText(L"x", std::runtime_error("")), L"Unable to load file:  x\r\nUnknown exception");

    // The index is the command id less the first id, valid while below the number of entries:
    // 57619 - 57616 is 3, which fits four entries, while 57618 gives 2, which is too high for two.
    EXPECT_EQ(RecentFileIndex(57616, 57616, 4), std::optional<size_t>(0));
    EXPECT_EQ(RecentFileIndex(57619, 57616, 4), std::optional<size_t>(3));
    EXPECT_EQ(RecentFileIndex(57618, 57616, 2), std::nullopt) << "beyond the list's entries";
    EXPECT_EQ(RecentFileIndex(57615, 57616, 4), std::nullopt);

    EXPECT_EQ(ShowConversionQuestion(),
              L"The selected show was created with an older version of Korvantel and must be converted to the current format in order "
              L"for it to be played.\r\n\r\nIf you have the original project file it is better to load the project and then save it as "
              L"a show in the current format.\r\n\r\nWould you like to convert the show to the current format?  The original show files "
              L"will be saved with the '.old' extension.");
    EXPECT_EQ(ShowConversionCaption(), L"Convert Show Files?");
}

TEST(OpenRules, ACurrentShowOpensWithoutQuestions)
{
    ShowOnDisk disk;
    disk.show.id.clear();
    FakePrompts prompts;
    FakeProbe probe;
    EXPECT_TRUE(PrepareShowForOpen(disk.show, prompts, probe));
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(IsGuidText(disk.show.id)) << "a show without an id gets one";
    EXPECT_TRUE(probe.probed.empty()) << "no audio: nothing measured";
}

TEST(OpenRules, AShowMissingItsFilesIsNotOpened)
{
    // No name, a missing file, a path out of the folder and an absolute path. The last one exists
    // on an ordinary Linux system, so it is refused for where it points and not for being absent.
    for (const std::wstring frameFile : {L"", L"gone.kvlf", L"../show.kvlf", L"/etc/passwd"}) {
        ShowOnDisk disk;
        disk.show.frameFile = frameFile;
        FakePrompts prompts;
        FakeProbe probe;
        EXPECT_FALSE(PrepareShowForOpen(disk.show, prompts, probe)) << WideToUtf8(frameFile);
        EXPECT_EQ(prompts.messages, std::vector<std::wstring>{L"The show is missing files."});
    }
    ShowOnDisk disk;
    // The backslash form must count as leaving the folder too. Such a name refuses the show
    // outright, unlike unplayable audio, where the user may go on.
    disk.show.audioFile = L"..\\music.mp3";
    FakePrompts prompts;
    FakeProbe probe;
    EXPECT_FALSE(PrepareShowForOpen(disk.show, prompts, probe)) << "an audio name outside the folder";
    EXPECT_TRUE(probe.probed.empty());
}

TEST(OpenRules, UnplayableAudioAsksWhetherToGoOn)
{
    struct Case {
        std::optional<int32_t> duration;
        std::wstring why;
        std::wstring question;
    };
    const std::wstring plain = L"The associated audio file is missing or invalid.\r\n\r\nWould you like to continue loading?";
    // A length of 0 is treated like no length. A reason from the probe is put between the two
    // sentences as a paragraph of its own.
    for (const Case& c : {Case{std::nullopt, L"", plain}, Case{0, L"", plain},
                          Case{std::nullopt, L"GStreamer cannot tell how long the file plays.",
                               L"The associated audio file is missing or invalid.\r\n\r\nGStreamer cannot tell how long the file "
                               L"plays.\r\n\r\nWould you like to continue loading?"}}) {
        for (const bool yes : {true, false}) {
            ShowOnDisk disk;
            // Differs from the file on disk in letter case alone, so the lookup has to ignore case
            // and hand the probe the real name.
            disk.show.audioFile = L"Music.MP3";
            WriteBytes(disk.dir / "music.mp3", {0});
            FakePrompts prompts;
            prompts.answers = {yes};
            FakeProbe probe;
            probe.duration = c.duration;
            probe.why = c.why;
            EXPECT_EQ(PrepareShowForOpen(disk.show, prompts, probe), yes);
            ASSERT_EQ(prompts.questions.size(), 1u);
            EXPECT_EQ(prompts.questions[0], c.question);
            EXPECT_EQ(probe.probed, std::vector<std::filesystem::path>{disk.dir / "music.mp3"}) << "found in another letter case";
            if (yes) {
                EXPECT_TRUE(disk.show.audioFile.empty()) << "plays on the stopwatch";
            }
        }
    }
    // The counterpart with the probe's default length: nothing is asked and the audio name stays.
    ShowOnDisk disk;
    disk.show.audioFile = L"music.mp3";
    FakePrompts prompts;
    FakeProbe probe;
    EXPECT_TRUE(PrepareShowForOpen(disk.show, prompts, probe));
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(disk.show.audioFile, L"music.mp3");

    // The user cancelled the measuring: the show is not opened, and nothing is asked.
    probe.cancelled = true;
    EXPECT_FALSE(PrepareShowForOpen(disk.show, prompts, probe));
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST(OpenRules, AnOldShowIsConvertedOnlyOnOk)
{
    // Makes the show old both in memory and on disk: a version below the bound, no id and a
    // projector name that the conversion replaces.
    auto makeOld = [](ShowOnDisk& disk) {
        disk.show.version = L"1.8.0.0";
        disk.show.id.clear();
        disk.show.ProjectorNames = {L"Left"};
        CIldaFileWriter writer(disk.dir.Wide("plain.ild"), 5, 1);
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points = {P(1, 2, 0, Rgb(255, 0, 0)), P(3, 4, 0, Rgb(0, 0, 9))};
        writer.WriteFrame(frame);
        // Closed before the file is read back below, so that its bytes are complete.
        writer.Close();
        // Replaces the three filler bytes with real compressed frames, since a conversion needs a
        // frame file that it can read.
        WriteCompressedFile(ReadBytes(disk.dir / "plain.ild"), disk.dir.Wide("show.kvlf"));
        SaveDocument(disk.show, disk.show.filePath);
    };
    {
        ShowOnDisk disk;
        makeOld(disk);
        const std::vector<uint8_t> before = ReadBytes(disk.dir / "show.kvls");
        FakePrompts prompts;
        prompts.answers = {false};
        FakeProbe probe;
        EXPECT_FALSE(PrepareShowForOpen(disk.show, prompts, probe));
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0], ShowConversionQuestion());
        EXPECT_EQ(ReadBytes(disk.dir / "show.kvls"), before) << "Cancel changes nothing";
        EXPECT_FALSE(std::filesystem::exists(disk.dir / "show.old"));
    }
    {
        ShowOnDisk disk;
        makeOld(disk);
        // Set after makeOld has saved, so the bad name exists in memory only and the files on disk
        // are still good.
        disk.show.frameFile = L"../show.kvlf";
        FakePrompts prompts;
        FakeProbe probe;
        EXPECT_FALSE(PrepareShowForOpen(disk.show, prompts, probe));
        EXPECT_EQ(prompts.messages, std::vector<std::wstring>{L"The show is missing files."});
        EXPECT_FALSE(std::filesystem::exists(disk.dir / "show.old")) << "nothing written for a show that cannot convert";
    }
    {
        ShowOnDisk disk;
        makeOld(disk);
        const std::vector<uint8_t> before = ReadBytes(disk.dir / "show.kvls");
        const std::vector<uint8_t> oldFrames = ReadBytes(disk.dir / "show.kvlf");
        FakePrompts prompts;
        FakeProbe probe;
        // No answers are prepared, so the conversion question gets Yes.
        EXPECT_TRUE(PrepareShowForOpen(disk.show, prompts, probe));
        EXPECT_TRUE(IsGuidText(disk.show.id));
        EXPECT_EQ(disk.show.ProjectorNames, std::vector<std::wstring>{L"Main Projector"});
        EXPECT_FALSE(IsOlderVersion(disk.show.version));
        // By OldCopyPath both "show.kvls" and "show.kvlf" would become "show.old". The frame file
        // gets that name and the show file keeps its extension, so neither copy overwrites the
        // other.
        EXPECT_EQ(ReadBytes(disk.dir / "show.kvls.old"), before) << "a show named like its frame file keeps both copies";
        EXPECT_EQ(ReadBytes(disk.dir / "show.old"), oldFrames);
        const std::string saved = [&] {
            const std::vector<uint8_t> bytes = ReadBytes(disk.dir / "show.kvls");
            return std::string(bytes.begin(), bytes.end());
        }();
        // The id was made during the conversion, so finding it in the file shows that the show was
        // written afterwards.
        EXPECT_NE(saved.find(WideToUtf8(disk.show.id)), std::string::npos) << "the converted show is saved";
    }
}

}  // namespace openrulestest
