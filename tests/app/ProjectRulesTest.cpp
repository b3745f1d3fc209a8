/*
 * Exercises the rules that act on a loaded project: importing a rhythm chart, removing a laser
 * file, preparing a project for opening and working out the length to show. The fixture gives
 * every test a fresh project in a temporary folder, with two files in its cache. The tests call
 * the rule functions directly, with fakes standing in for the user and the media player, then read
 * the outcome from the project itself. Refused operations are checked as closely as successful
 * ones, because they must leave the project as it was.
 */
#include "app/ProjectRules.h"
#include "app/RhythmChart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "model/IldaMorph.h"
#include "model/IldaSource.h"
#include "model/MediaDurationProbe.h"
#include "model/Project.h"
#include "model/TimelineView.h"
#include "platform/Text.h"
#include "platform/Uuid.h"
#include "tests/support/TempDir.h"
#include "ui/rules/Prompts.h"

namespace projectrulestest {

namespace {

// Answers every question with the preset answer and keeps the question texts in order, so a test
// can check both the wording and that nothing was asked. The file choosers return empty results,
// and messages are dropped.
class FakePrompts : public IPrompts {
public:
    std::vector<std::wstring> questions;
    bool answer = true;
    void ShowMessage(const std::wstring&, const std::wstring&, MessageIcon) override {}
    bool AskQuestion(const std::wstring& text, const std::wstring&) override
    {
        questions.push_back(text);
        return answer;
    }
    std::vector<std::wstring> ChooseFilesToOpen(const std::wstring&, const std::wstring&, const std::wstring&) override { return {}; }
    std::optional<std::wstring> ChooseFileToSave(const std::wstring&, const std::wstring&, const std::wstring&) override { return {}; }
};

// Ignores the path it is given, so the audio file's bytes never matter. A cancel takes precedence
// over a set duration, which lets a test switch it on without clearing the length.
class FakeProbe : public IMediaDurationProbe {
public:
    std::optional<int32_t> duration;
    std::wstring why;        // the reason it gives for no length
    bool cancelled = false;  // the user cancels the measuring (no length then)
    std::optional<int32_t> Probe(const std::filesystem::path&) override { return cancelled ? std::nullopt : duration; }
    std::wstring FailureText() const override { return why; }
    bool Cancelled() const override { return cancelled; }
};

// Holds two identical frames of one point each, so the index of its last frame is 1. The frame
// count is a separate field and must be kept equal to the size of the vector. The path is only a
// label; no such file is written.
IldaFile OneFrameFile(const std::wstring& path)
{
    IldaFile file;
    file.path = path;
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {{0, 0, 0, 0xFF}};
    file.frames = {frame, frame};
    file.frameCount = 2;
    return file;
}

// The named file must already be in the project's cache, since the result of Find is dereferenced
// unchecked. The returned pointer shares ownership with the layer, so a test can change the end
// time after insertion or keep the element alive once the layer has dropped it.
std::shared_ptr<CAnimation> AnimationOf(CProject& project, CLayer& layer, int32_t start, const std::wstring& name)
{
    auto element = MakeAnimation(start, &layer);
    element->endTime = start + 100;
    auto source = std::make_unique<CIldaSource>();
    source->SetIldaFile(*project.ildaCache.Find(name));
    element->frameSource = std::move(source);
    layer.InsertElement(element);
    return element;
}

// A new project at 30 frames per second with "adverb1.ild" and "b.ild" in its cache.
class ProjectRulesTest : public ::testing::Test {
protected:
    ProjectRulesTest()
    {
        project = std::make_unique<CProject>(L"Test", 30, PathToWide(dir / "t.kvlp"), PathToWide(dir.Path()));
        project->ildaCache.Store(L"adverb1.ild", OneFrameFile(L"/p/ILDA/adverb1.ild"));
        project->ildaCache.Store(L"b.ild", OneFrameFile(L"/p/ILDA/b.ild"));
        project->modified = false;
    }
    CLayer& FirstAnimationLayer() { return *project->layersByType.at(LayerType::Animation).front(); }
    // Counts over all layers, so an element placed in an unexpected layer is noticed too.
    size_t ElementCount()
    {
        size_t n = 0;
        for (const auto& layer : project->layers) n += layer->elements.size();
        return n;
    }

    // Declared before the project, so the folder exists first and outlives the project on
    // destruction.
    TempDir dir;
    std::unique_ptr<CProject> project;
};

// At 120 beats per minute a beat lasts 500 ms and each row takes half of that, 250 ms. The five
// rows that count fall at 0, 250, 500, 750 and 1000 ms; those holding a 1 in any column are the
// first, third and fifth, giving 0, 500 and 1000.
constexpr char kChart[] =
    "#TITLE:Adverb;\r\n"
    "#NOTES:1111\r\n"          // before the tempo: ignored
    "#BPMS:0=120.000;\r\n"
    "1000\r\n"                 // before "hard:": ignored
    "     hard:\r\n"
    "     1:\r\n"               // two lines after "hard:": skipped
    "     0.1,0.2:\r\n"
    "1000\r\n"
    "0000\r\n"
    ",\r\n"                    // a measure separator takes no time
    "0100\r\n"
    "0000\r\n"
    "0001\r\n";

}  // namespace

TEST_F(ProjectRulesTest, AChartPlacesOneHundredMsAnimationsOfAdverbOnItsNoteRows)
{
    EXPECT_EQ(RhythmChartTimes(kChart), (std::vector<int32_t>{0, 500, 1000}));
    EXPECT_EQ(ImportRhythmChart(*project, kChart), 3u);
    const auto& elements = FirstAnimationLayer().elements;
    ASSERT_EQ(elements.size(), 3u);
    for (const auto& [start, element] : elements) {
        EXPECT_EQ(element->endTime, start + 100);
        const auto* animation = dynamic_cast<const CAnimation*>(element.get());
        ASSERT_NE(animation, nullptr);
        const auto* source = dynamic_cast<const CIldaSource*>(animation->frameSource.get());
        ASSERT_NE(source, nullptr);
        // Compares addresses: the source must point at the cache's own file, not at a copy.
        EXPECT_EQ(source->ildaFile, &project->ildaCache.Find(L"adverb1.ild")->file);
        EXPECT_EQ(source->lastIldaFrame, 1);
    }
    EXPECT_EQ(elements.begin()->first, 0);
    EXPECT_EQ(elements.rbegin()->first, 1000);
    EXPECT_TRUE(project->modified);
    // The import marks the project as modified but records no undo step.
    EXPECT_TRUE(project->undoStack.empty());
    // One use is counted for each element placed.
    EXPECT_EQ(project->ildaCache.Find(L"adverb1.ild")->useCount, 3);

    // Rows closer than a frame snap to one time and leave one element there.
    const std::string fast = "#BPMS:0=6000;\nhard:\n\n\n1\n1\n1\n";
    // At 6000 beats per minute a row lasts 5 ms, so the rows at 0, 5 and 10 ms all land on 0. The
    // list of times keeps the duplicates.
    EXPECT_EQ(RhythmChartTimes(fast), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(ProjectRulesTest, AChartThatCannotBeImportedChangesNothing)
{
    struct Row {
        const char* name;
        std::string chart;
        std::function<void(CProject&)> prepare;
        std::string message;
    };
    const std::string good = kChart;
    // The tempo 1e99 is a well-formed number but exceeds the largest float, about 3.4e38, so it
    // fails differently from a word such as "fast".
    const Row rows[] = {
        {"no tempo", "hard:\n\n\n1000\n", nullptr, "The chart has no tempo (no \"#BPMS:0=\" line)."},
        {"tempo not a number", "#BPMS:0=fast;\nhard:\n\n\n1000\n", nullptr, "invalid stof argument"},
        {"tempo out of range", "#BPMS:0=1e99;\nhard:\n\n\n1000\n", nullptr, "stof argument out of range"},
        {"tempo zero", "#BPMS:0=0;\nhard:\n\n\n1000\n", nullptr, "The chart's tempo must be greater than zero."},
        {"no animation layer", good,
         [](CProject& p) {
             // Loops over a copy of the layer list, because removing layers from the project while
             // walking its own list could invalidate the iterators.
             for (const auto& layer : std::vector(p.layersByType[LayerType::Animation])) p.RemoveLayer(layer);
         },
         "The project has no Animation layer."},
        {"no adverb1", good,
         [](CProject& p) { p.ildaCache.Remove(L"adverb1.ild"); }, "The project has no ILDA file \"adverb1.ild\"."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own project, since a preparation step may strip layers or files from
        // it.
        project = std::make_unique<CProject>(L"Test", 30, L"", PathToWide(dir.Path()));
        project->ildaCache.Store(L"adverb1.ild", OneFrameFile(L"/p/ILDA/adverb1.ild"));
        if (row.prepare) row.prepare(*project);
        project->modified = false;
        // Counted after the preparation, so that only the import itself can make a difference.
        const size_t before = ElementCount();
        try {
            ImportRhythmChart(*project, row.chart);
            ADD_FAILURE() << "imported";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
        EXPECT_EQ(ElementCount(), before);
        EXPECT_FALSE(project->modified);
    }
}

TEST_F(ProjectRulesTest, AFileThatElementsUseIsNotRemovedAndAnUnusedOneIs)
{
    CLayer& layer = FirstAnimationLayer();
    auto element = AnimationOf(*project, layer, 0, L"adverb1.ild");
    // A morph into b.ild uses b.ild too.
    auto morphing = AnimationOf(*project, layer, 1000, L"adverb1.ild");
    auto morph = std::make_unique<IldaMorph>();
    morph->ildaFileName = L"b.ild";
    morph->ildaFile = &project->ildaCache.Find(L"b.ild")->file;
    static_cast<CIldaSource*>(morphing->frameSource.get())->morph = std::move(morph);
    project->modified = false;

    // The two uses are the plain element and the morphing one, whose own source is adverb1.ild as
    // well. The lookup ignores case, while the message repeats the name as the caller wrote it.
    EXPECT_EQ(IldaFileRemovalRefusal(*project, L"ADVERB1.ILD"),
              std::optional<std::wstring>(L"\"ADVERB1.ILD\" cannot be removed from the project: 2 elements use it."));
    // Only the morph refers to b.ild here, and that alone is enough to block the removal.
    EXPECT_THROW(RemoveIldaFileFromProject(*project, L"b.ild"), std::runtime_error);
    EXPECT_NE(project->ildaCache.Find(L"b.ild"), nullptr);
    EXPECT_FALSE(project->modified);

    // Once no element of the project uses it, it goes, even though an undo could bring an
    // element back: that element's file stays readable.
    layer.RemoveElementAt(1000);
    EXPECT_EQ(IldaFileRemovalRefusal(*project, L"b.ild"), std::nullopt);
    RemoveIldaFileFromProject(*project, L"b.ild");
    EXPECT_EQ(project->ildaCache.Find(L"b.ild"), nullptr);
    EXPECT_EQ(project->GetIldaFilePaths(), (std::vector<std::wstring>{L"adverb1.ild"}));
    EXPECT_TRUE(project->modified);
    // The test still holds the removed element, as an undo record might. Its morph has a plain
    // pointer to the file, so taking the file out of the cache must not destroy it.
    const auto* kept = static_cast<CIldaSource*>(morphing->frameSource.get())->morph->ildaFile;
    EXPECT_EQ(kept->frames.size(), 2u);
}

TEST_F(ProjectRulesTest, AnOldProjectIsConvertedWithItsOriginalKeptAsOld)
{
    // The content only has to be recognisable, so that the copy can be compared byte for byte.
    WriteBytes(dir / "old.kvlp", {'<', 'x', '/', '>'});
    project->filePath = PathToWide(dir / "old.kvlp");
    project->id.clear();
    project->version = L"1.8.2.0";
    FakePrompts prompts;
    FakeProbe probe;

    prompts.answer = false;
    // Refusing must stop the work before the copy is written or an id assigned.
    EXPECT_FALSE(PrepareProjectForOpen(*project, prompts, probe));
    EXPECT_FALSE(std::filesystem::exists(dir / "old.old"));
    EXPECT_TRUE(project->id.empty());

    prompts.answer = true;
    EXPECT_TRUE(PrepareProjectForOpen(*project, prompts, probe));
    EXPECT_EQ(ReadBytes(dir / "old.old"), (std::vector<uint8_t>{'<', 'x', '/', '>'}));
    EXPECT_TRUE(IsGuidText(project->id));
    EXPECT_TRUE(project->modified);
    // One question for each of the two attempts: giving the project an id asks nothing further.
    EXPECT_EQ(prompts.questions.size(), 2u);

    // A current project with an id opens without a question.
    prompts.questions.clear();
    project->version = L"2.0.0.0";
    EXPECT_TRUE(PrepareProjectForOpen(*project, prompts, probe));
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(ProjectRulesTest, UnplayableAudioAsksAndGoesOnForTenMinutes)
{
    WriteBytes(dir / "song.wav", {1, 2, 3});
    project->version = L"2.9.1.0";
    project->audioFile = L"song.wav";
    project->duration = 1234;  // as the file said
    FakePrompts prompts;
    FakeProbe probe;

    prompts.answer = false;
    EXPECT_FALSE(PrepareProjectForOpen(*project, prompts, probe));
    prompts.answer = true;
    // Set only now, so the first question is asked without a reason and the second with one.
    probe.why = L"No such file or directory";
    EXPECT_TRUE(PrepareProjectForOpen(*project, prompts, probe));
    // Ten minutes in milliseconds; the 1234 that came with the project is not kept.
    EXPECT_EQ(project->duration, 600000);
    EXPECT_FALSE(project->hasAudio);
    ASSERT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(prompts.questions[0], L"The associated audio file is missing or invalid.\r\n\r\nWould you like to continue loading?");
    EXPECT_EQ(prompts.questions[1], L"The associated audio file is missing or invalid.\r\n\r\nNo such file or directory\r\n\r\n"
                                         L"Would you like to continue loading?")
        << "the reason, when the media player gives one";

    probe.duration = 42000;
    prompts.questions.clear();
    // The same project is prepared again, so a successful measurement must replace both the
    // ten-minute fallback and the cleared audio flag.
    EXPECT_TRUE(PrepareProjectForOpen(*project, prompts, probe));
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(project->duration, 42000);
    EXPECT_TRUE(project->hasAudio);

    // The user cancelled the measuring: the project is not opened, and nothing is asked.
    probe.cancelled = true;
    EXPECT_FALSE(PrepareProjectForOpen(*project, prompts, probe));
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(ProjectRulesTest, TheShownLengthIsTheAudiosOrTheLatestEndOfTheLastElements)
{
    project->duration = 600000;
    // With no audio file named and no elements, the stored duration is disregarded.
    EXPECT_EQ(ProjectDisplayDuration(*project), 0);
    auto& layers = project->layersByType.at(LayerType::Animation);
    AnimationOf(*project, *layers[0], 0, L"b.ild")->endTime = 9000;  // not the last of its layer
    AnimationOf(*project, *layers[0], 5000, L"b.ild")->endTime = 6000;
    AnimationOf(*project, *layers[1], 2000, L"b.ild")->endTime = 7000;
    // The last element of a layer is the one that starts last. The first layer therefore gives
    // 6000, despite the earlier element ending at 9000, the second gives 7000, and the larger of
    // the two is shown.
    EXPECT_EQ(ProjectDisplayDuration(*project), 7000);
    project->audioFile = L"song.wav";
    // Naming an audio file is enough to switch to the stored duration, whatever the elements say.
    EXPECT_EQ(ProjectDisplayDuration(*project), 600000);
}

}  // namespace projectrulestest
