#include "playback/ShowCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "core/CompressedFile.h"
#include "model/CurrentProject.h"
#include "model/DocumentFactory.h"
#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/ModelDocumentKinds.h"
#include "model/Project.h"
#include "model/TextSource.h"
#include "platform/FileCopy.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/ShowPlayer.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TestUtil.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

// Points whose first one is blanked when blankFirst (the reader doubles it then).
LaserFrame FrameOf(int points, int seed, bool blankFirst)
{
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < points; ++i) {
        const uint32_t colour = (i == 0 && blankFirst) ? 0u : Rgb(uint32_t(i * 7 + seed) % 256, 0x80, uint32_t(seed * 40) % 256);
        frame.points.push_back(P((i * 311 + seed * 97) % 20000 - 10000, (i * 173 + seed) % 20000 - 10000, (i * 13) % 900, colour));
    }
    return frame;
}

// A frame as a show frame file stores and reads it: no z, 24-bit colour, a frame without
// points as one zero point, and a blanked first point doubled.
std::vector<LaserPoint> AsStored(const LaserFrame& frame)
{
    std::vector<LaserPoint> points;
    for (const LaserPoint& p : frame.points) points.push_back(P(p.x, p.y, 0, p.colour & 0xFFFFFFu));
    if (points.empty()) points.push_back(P(0, 0, 0, 0));
    if (points.front().colour == 0) points.insert(points.begin(), points.front());
    return points;
}

// The value a walker of time-sorted events has written last at time t.
template <typename Event>
const Event* DueAt(const std::vector<Event>& events, int32_t t)
{
    const Event* due = nullptr;
    for (const Event& e : events)
        if (e.timeMs <= t) due = &e;
    return due;
}

std::unique_ptr<CShowFile> ReadShow(const std::wstring& path)
{
    CDocumentKinds kinds;
    RegisterModelDocumentKinds(kinds);
    RegisterPlaybackDocumentKinds(kinds);
    std::unique_ptr<CKorvantelFile> document = CreateDocumentFromFile(path, kinds);
    auto* show = dynamic_cast<CShowFile*>(document.get());
    if (!show) return nullptr;
    document.release();
    return std::unique_ptr<CShowFile>(show);
}

std::set<std::string> FolderEntries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A project of 2 s at 30 fps on the machine's hardware: projector "A" plays a four-frame ILDA
// file turned by a Rotate effect (first points blanked), projector "B" an ILDA frame from 500
// to 1500 ms only (first point lit); TTL device "Wheel" is 1 on [0, 400) and 7 on [410, 900);
// DMX device "Spot" is (11, 22, 33) on [0, 600) and a ramp from 0 to 200 on [700, 1700).
class ShowCompilerTest : public ::testing::Test {
public:
    ShowCompilerTest()
    {
        g_timelineZoom.store(INT32_MAX);  // no strips
        project = std::make_unique<CProject>(L"Compiled", 30, machine.dir.Wide("Song.kvlp"), PathToWide(machine.dir.Path()));
        project->id = kDocumentId;
        project->comments = {L"first line", L"second line"};
        project->duration = kDuration;

        CLayer& a = *project->layers[0];
        a.instanceName = L"A";
        IldaFile spin;
        spin.path = L"/test/ILDA/spin.ild";
        for (int f = 0; f < 4; ++f) spin.frames.push_back(FrameOf(40 + f * 10, f, true));
        spin.frameCount = 4;
        project->ildaCache.Store(L"spin.ild", spin);
        auto animation = MakeAnimation(0, &a);
        animation->endTime = kDuration;
        auto source = std::make_unique<CIldaSource>();
        source->ildaFileName = L"spin.ild";
        source->lastIldaFrame = 3;
        animation->frameSource = std::move(source);
        auto rotate = std::make_shared<CRotate>();
        rotate->zDegreesPerFrame = 7;
        animation->effects.push_back(rotate);
        a.elements[0] = animation;

        CLayer& b = *project->layers[1];
        b.instanceName = L"B";
        SetBFrame(FrameOf(25, 9, false));
        project->layers[2]->instanceName = L"A";  // a second, empty layer of "A"

        auto ttl = project->AddLayer(LayerType::Ttl, kTwoPinType, L"Wheel");
        for (auto [start, end, value] : {std::tuple{0, 400, 1}, std::tuple{410, 900, 7}}) {
            auto element = std::make_shared<CTtlElement>();
            element->startTime = start;
            element->endTime = end;
            element->ttlValue = value;
            ttl->elements[start] = element;
        }
        auto dmx = project->AddLayer(LayerType::Dmx, kDmxDefinition, L"Spot");
        auto constant = std::make_shared<CDmxElement>(0, dmx.get(), 3);
        constant->endTime = 600;
        constant->channels = {std::make_shared<CDmxConstant>(11), std::make_shared<CDmxConstant>(22), std::make_shared<CDmxConstant>(33)};
        dmx->elements[0] = constant;
        auto ramp = std::make_shared<CDmxElement>(700, dmx.get(), 3);
        ramp->endTime = 1700;
        auto up = std::make_shared<CDmxRamp>();
        up->end = 200;
        ramp->channels = {up, std::make_shared<CDmxConstant>(5), nullptr};
        dmx->elements[700] = ramp;
        project->Bind();
    }

    // Projector "B"'s one ILDA frame, shown from 500 to 1500 ms.
    void SetBFrame(const LaserFrame& frame)
    {
        // A file name of its own: the cache keeps the first file stored under a name.
        const std::wstring name = L"still" + std::to_wstring(++stills) + L".ild";
        IldaFile still;
        still.path = L"/test/ILDA/" + name;
        still.frames.push_back(frame);
        still.frameCount = 1;
        project->ildaCache.Store(name, still);
        CLayer& b = *project->layers[1];
        b.elements.clear();
        auto animation = MakeAnimation(500, &b);
        animation->endTime = 1500;
        auto source = std::make_unique<CIldaSource>();
        source->ildaFileName = name;
        animation->frameSource = std::move(source);
        b.elements[500] = animation;
        project->Bind();
    }

    ShowCompileTarget Target(const fs::path& folder, const std::string& name = "Show") const
    {
        const std::wstring show = PathToWide(folder / (name + ".kvls"));
        return {show, ShowFrameFileFor(show)};
    }

    ShowCompileOutcome Compile(const ShowCompileTarget& target, const ShowCompileProgress& progress = nullptr)
    {
        return CompileProjectToShow(*project, target, progress, cancel);
    }

    static constexpr int32_t kDuration = 2000;

    PlayerMachine machine;  // first: the application-data folder with the DMX definition
    std::unique_ptr<CProject> project;
    std::atomic<bool> cancel{false};
    int stills = 0;
};

TEST_F(ShowCompilerTest, TheShowHoldsWhatTheProjectOutputsAtEveryGridTime)
{
    const ShowCompileTarget target = Target(machine.dir.Path());
    ASSERT_EQ(Compile(target), ShowCompileOutcome::Done);

    const std::unique_ptr<CShowFile> show = ReadShow(target.showPath);
    ASSERT_TRUE(show) << "the document factory reads a show";
    EXPECT_EQ(show->ProjectorNames, (std::vector<std::wstring>{L"A", L"B"}));
    ASSERT_EQ(show->TtlDeviceConfigurations.size(), 1u);
    EXPECT_EQ(show->TtlDeviceConfigurations[0]->id, kTwoPinType);
    EXPECT_EQ(show->TtlDeviceConfigurations[0]->instanceName, L"Wheel");
    ASSERT_EQ(show->DmxDeviceConfigurations.size(), 1u);
    EXPECT_EQ(show->DmxDeviceConfigurations[0].id, kDmxDefinition);
    EXPECT_EQ(show->DmxDeviceConfigurations[0].instanceName, L"Spot");
    EXPECT_EQ(show->frameRate, 30);
    EXPECT_EQ(show->duration, kDuration);
    EXPECT_EQ(show->frameFile, L"Show.kvlf");
    EXPECT_EQ(show->audioFile, L"");
    EXPECT_EQ(show->name, L"Compiled");
    EXPECT_EQ(show->comments, project->comments);
    EXPECT_EQ(show->id.size(), 36u);
    EXPECT_NE(show->id, project->id) << "a show has an id of its own";

    const std::unique_ptr<CShowFrameData> data = LoadShowFrameData(*show);
    const FrameGrid grid(30);
    int changesOfA = 0;
    std::vector<LaserPoint> lastA;
    int64_t frames = 0;
    for (int64_t i = 0; grid.TimeOf(i) <= kDuration; ++i, ++frames) {
        const auto t = int32_t(grid.TimeOf(i));
        for (int32_t p = 0; p < 2; ++p) {
            const std::wstring& name = show->ProjectorNames[size_t(p)];
            const LaserFrame stored = data->GetFrameAt(t, p);
            ASSERT_EQ(stored.points, AsStored(project->GetFrameAt(name, t))) << "projector " << p << " at " << t;
            if (p == 0 && stored.points != lastA) ++changesOfA;
            if (p == 0) lastA = stored.points;
        }
        const ShowTtlEvent* ttl = DueAt(data->ttlEvents[0], t);
        ASSERT_NE(ttl, nullptr) << t;
        EXPECT_EQ(ttl->value, project->GetTtlValueAt(L"Wheel", t)) << "TTL at " << t;
        const ShowDmxEvent* dmx = DueAt(data->dmxEvents[0], t);
        ASSERT_NE(dmx, nullptr) << t;
        EXPECT_EQ(dmx->values, project->GetDmxValuesAt(L"Spot", t, 3)) << "DMX at " << t;
    }
    EXPECT_EQ(frames, 61) << "0 to 2000 ms at 30 fps";
    EXPECT_GT(changesOfA, 10) << "the rotation shows: frames are sampled at their own times";
    EXPECT_TRUE(data->GetFrameAt(int32_t(grid.TimeOf(frames)), 0).isEmpty) << "nothing past the end";
    // Devices keep a value until it changes: one event per change, in time order.
    std::vector<std::pair<int32_t, int32_t>> ttl;
    for (const ShowTtlEvent& e : data->ttlEvents[0]) ttl.emplace_back(e.timeMs, e.value);
    EXPECT_EQ(ttl, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {400, 0}, {433, 7}, {900, 0}}));
    EXPECT_EQ(data->dmxEvents[0].front().timeMs, 0);
    for (size_t e = 1; e < data->dmxEvents[0].size(); ++e)
        EXPECT_NE(data->dmxEvents[0][e].values, data->dmxEvents[0][e - 1].values) << "event " << e;
}

TEST_F(ShowCompilerTest, AtMoreFramesThanMillisecondsEachTimeIsSampledOnce)
{
    // At 2500 frames a second frames fall two or three to a millisecond: the file holds one
    // frame per time, so that the show loads.
    project->frameRate = 2500;
    project->duration = 200;
    const ShowCompileTarget target = Target(machine.dir.Path());
    ASSERT_EQ(Compile(target), ShowCompileOutcome::Done);
    const std::unique_ptr<CShowFile> show = ReadShow(target.showPath);
    ASSERT_TRUE(show);
    const std::unique_ptr<CShowFrameData> data = LoadShowFrameData(*show);
    ASSERT_EQ(data->Index(0).size(), 201u);
    for (int32_t t = 0; t <= 200; t += 7) EXPECT_EQ(data->GetFrameAt(t, 0).points, AsStored(project->GetFrameAt(L"A", t))) << t;
}

TEST_F(ShowCompilerTest, FailuresAndCancelLeaveTheFolderAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(ShowCompilerTest&)> prepare;
        int64_t cancelAt;          // progress step at which cancel is set; -1: never
        std::string error;         // expected message; empty: no error
    };
    const Case cases[] = {
        {"cancelled while sampling", nullptr, 10, ""},
        {"cancelled while compressing (steps past the 61 frames)", nullptr, 62, ""},
        {"a frame over the record limit",
         [](ShowCompilerTest& t) { t.SetBFrame(FrameOf(65536, 3, false)); }, -1,
         "The frame of projector \"B\" at 00:00:00.50 has 65536 points; a show stores at most 65535 points a frame."},
        {"a DMX definition that no folder holds",
         [](ShowCompilerTest& t) { t.project->AddLayer(LayerType::Dmx, L"0F0F0F0F-0000-0000-0000-000000000000", L"Ghost"); }, -1,
         "Unable to find the DMX device definition 0F0F0F0F-0000-0000-0000-000000000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        // An earlier compile of the same show stays as it was.
        WriteBytes(out / "Show.kvls", {1, 2, 3});
        WriteBytes(out / "Show.kvlf", {4, 5});
        cancel.store(false);
        if (c.prepare) c.prepare(*this);
        int64_t calls = 0;
        const auto progress = [&](int64_t done, int64_t total) {
            ++calls;
            EXPECT_LE(done, total);
            if (c.cancelAt >= 0 && done >= c.cancelAt) cancel.store(true);
        };
        if (c.error.empty()) {
            EXPECT_EQ(Compile(Target(out.Path()), progress), ShowCompileOutcome::Cancelled);
        } else {
            EXPECT_EQ(ErrorText([&] { Compile(Target(out.Path()), progress); }), c.error);
        }
        EXPECT_EQ(FolderEntries(out.Path()), (std::set<std::string>{"Show.kvls", "Show.kvlf"})) << "no temporary file stays";
        EXPECT_EQ(ReadBytes(out / "Show.kvls"), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(ReadBytes(out / "Show.kvlf"), (std::vector<uint8_t>{4, 5}));
    }
}

TEST_F(ShowCompilerTest, TheLongestProjectCanBeCancelled)
{
    project->duration = INT32_MAX;
    cancel.store(true);
    EXPECT_EQ(Compile(Target(machine.dir.Path())), ShowCompileOutcome::Cancelled);
}

TEST_F(ShowCompilerTest, AFrameOfExactly65535PointsIsStored)
{
    SetBFrame(FrameOf(65535, 3, false));
    const ShowCompileTarget target = Target(machine.dir.Path());
    ASSERT_EQ(Compile(target), ShowCompileOutcome::Done);
    const auto show = ReadShow(target.showPath);
    ASSERT_TRUE(show);
    EXPECT_EQ(LoadShowFrameData(*show)->GetFrameAt(500, 1).points.size(), 65535u);
}

TEST_F(ShowCompilerTest, TheAudioFileIsTheProjectsOrACopyBesideTheShow)
{
    const std::vector<uint8_t> song{'R', 'I', 'F', 'F', 9, 8, 7};
    WriteBytes(machine.dir / "song.wav", song);
    struct Case {
        const char* what;
        bool hasAudio;
        const char* folder;       // of the show, below the project's folder ("": the same)
        const char* there;        // already in the show's folder as "song.wav": "" nothing, else
                                  // "other" a different file, "pipe" a named pipe, "zero" /dev/zero
        std::wstring audioFile;   // stored; "!" for an error
    };
    const Case cases[] = {
        {"beside the project", true, "", "", L"song.wav"},
        {"in another folder", true, "elsewhere", "", L"song.wav"},
        {"another folder with the same copy", true, "again", "", L"song.wav"},
        {"another folder holding another song.wav", true, "clash", "other", L"!"},
        {"another folder holding a pipe named song.wav", true, "pipe", "pipe", L"!"},
        {"another folder holding /dev/zero as song.wav", true, "zero", "zero", L"!"},
        {"a project on the stopwatch", false, "silent", "", L""},
    };
    fs::create_directories(machine.dir / "again");
    WriteBytes(machine.dir / "again" / "song.wav", song);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project->audioFile = L"song.wav";
        project->hasAudio = c.hasAudio;
        const fs::path folder = machine.dir.Path() / c.folder;
        fs::create_directories(folder);
        const std::string there = c.there;
        if (there == "other") WriteBytes(folder / "song.wav", {0});
        if (there == "pipe") MakeNamedPipe(folder / "song.wav");
        if (there == "zero") fs::create_symlink("/dev/zero", folder / "song.wav");
        const ShowCompileTarget target = Target(folder, std::string("Show-") + (*c.folder ? c.folder : "here"));
        if (c.audioFile == L"!") {
            EXPECT_EQ(CallBesidePipe(folder / "song.wav", [&] { return ErrorText([&] { Compile(target); }); }),
                      "The show's folder already holds a different file named \"song.wav\".");
            EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"song.wav"});
            if (there == "other") EXPECT_EQ(ReadBytes(folder / "song.wav"), std::vector<uint8_t>{0});
            continue;
        }
        ASSERT_EQ(Compile(target), ShowCompileOutcome::Done);
        const auto show = ReadShow(target.showPath);
        ASSERT_TRUE(show);
        EXPECT_EQ(show->audioFile, c.audioFile);
        if (!c.audioFile.empty()) EXPECT_EQ(ReadBytes(folder / "song.wav"), song);
        else EXPECT_FALSE(fs::exists(folder / "song.wav"));
    }
}

// A show saved in another folder copies the project's music beside it: the copy is told as
// progress between the sampling and the compression, and a cancel stops it between two chunks,
// leaving no part of it.
TEST_F(ShowCompilerTest, TheCopyOfTheMusicIsToldAndACancelStopsItPartWay)
{
    const std::vector<uint8_t> song = RandomBytes(3 * kFileCopyChunkBytes + 1000, 5);
    WriteBytes(machine.dir / "song.wav", song);
    project->audioFile = L"song.wav";
    project->hasAudio = true;
    constexpr int64_t kFrames = 61;
    for (const bool cancels : {false, true}) {
        SCOPED_TRACE(cancels ? "cancelled during the copy" : "copied whole");
        const fs::path folder = machine.dir / (cancels ? "stopped" : "copied");
        fs::create_directories(folder);
        cancel.store(false);
        std::vector<std::pair<int64_t, int64_t>> steps;
        const ShowCompileOutcome outcome = Compile(Target(folder), [&](int64_t done, int64_t total) {
            steps.emplace_back(done, total);
            if (cancels && done > kFrames) cancel.store(true);
        });
        ASSERT_FALSE(steps.empty());
        const int64_t total = steps.front().second;
        // Beside the frames and their compression, steps for the copy.
        const int64_t copySteps = total - (kFrames * 7 + 1);
        ASSERT_GT(copySteps, 3);
        const auto copying = [&](const std::pair<int64_t, int64_t>& s) { return s.first > kFrames && s.first < kFrames + copySteps; };
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), copying)) << "the copy is told";
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        if (!cancels) {
            ASSERT_EQ(outcome, ShowCompileOutcome::Done);
            EXPECT_EQ(steps.back(), (std::pair<int64_t, int64_t>{total, total}));
            EXPECT_EQ(ReadBytes(folder / "song.wav"), song);
            EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"Show.kvls", "Show.kvlf", "song.wav"}));
            continue;
        }
        EXPECT_EQ(outcome, ShowCompileOutcome::Cancelled);
        EXPECT_TRUE(copying(steps.back())) << "stopped within the copy: " << steps.back().first;
        EXPECT_TRUE(FolderEntries(folder).empty());
    }
}

TEST_F(ShowCompilerTest, ProgressRisesToTheTotalAndOnlyAShowAndItsFrameFileAreWritten)
{
    std::vector<std::pair<int64_t, int64_t>> steps;
    ASSERT_EQ(Compile(Target(machine.dir.Path()), [&](int64_t done, int64_t total) { steps.emplace_back(done, total); }),
              ShowCompileOutcome::Done);
    ASSERT_GE(steps.size(), 3u);
    // 61 frames sampled, then compressed (six steps each), then the files renamed.
    EXPECT_EQ(steps.front(), (std::pair<int64_t, int64_t>{0, 61 * 7 + 1}));
    EXPECT_EQ(steps.back(), (std::pair<int64_t, int64_t>{61 * 7 + 1, 61 * 7 + 1}));
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](auto s) { return s.first > 61 && s.first < 61 * 7 + 1; }))
        << "the compression reports too";
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));

    // Only a show document and its frame file beside it are written: never the project or its
    // audio under a name typed by mistake.
    WriteBytes(machine.dir / "Song.kvlp", {7});
    const std::wstring show = machine.dir.Wide("Other.kvls");
    fs::create_directories(machine.dir / "sub");
    const std::pair<ShowCompileTarget, std::string> refused[] = {
        {{show, machine.dir.Wide("sub/Other.kvlf")}, "The show frame file must be another file in the show's folder."},
        {{show, show}, "The show frame file must be another file in the show's folder."},
        {{machine.dir.Wide("Song.kvlp"), machine.dir.Wide("Song.kvlf")}, "A show is saved as a \".kvls\" file."},
    };
    for (const auto& refusal : refused) EXPECT_EQ(ErrorText([&] { Compile(refusal.first); }), refusal.second);
    EXPECT_FALSE(fs::exists(machine.dir / "Other.kvls"));
    EXPECT_EQ(ReadBytes(machine.dir / "Song.kvlp"), std::vector<uint8_t>{7});

    const std::pair<std::wstring, std::wstring> extensions[] = {
        {L"/a/Show.kvls", L"/a/Show.kvls"}, {L"/a/Show.KVLS", L"/a/Show.KVLS"}, {L"/a/Song.kvlp", L"/a/Song.kvlp.kvls"},
        {L"/a/Show", L"/a/Show.kvls"}, {L"/a/song.wav", L"/a/song.wav.kvls"}};
    for (const auto& [chosen, written] : extensions) EXPECT_EQ(WithShowExtension(chosen), written);
    EXPECT_EQ(ShowFrameFileFor(L"/a/Show.kvls"), L"/a/Show.kvlf");

    // The save dialog starts beside the project, under its name; a project never saved suggests nothing.
    CProject saved(L"Song", 30, L"/shows/Song.v2.kvlp", L"/shows");
    EXPECT_EQ(SuggestedShowPath(saved), L"/shows/Song.v2.kvls");
    CProject unsaved(L"New", 30, L"", L"");
    EXPECT_EQ(SuggestedShowPath(unsaved), L"");
}

// The compiled show on the show player with the fake driver family: what the projectors, the
// TTL and the DMX device receive is what the project gives at those times.
TEST_F(ShowCompilerTest, TheCompiledShowPlaysOnTheShowPlayer)
{
    const ShowCompileTarget target = Target(machine.dir.Path());
    ASSERT_EQ(Compile(target), ShowCompileOutcome::Done);
    std::unique_ptr<CShowFile> show = ReadShow(target.showPath);
    ASSERT_TRUE(show);
    show->id = kDocumentId;  // the machine's device assignments
    machine.Map({{L"A", L"Laser 1"}, {L"B", L"Laser 2"}});

    FakeClock clock;
    RecordingEvents events;
    CShowPlayer player(false, nullptr, clock);
    player.CreateVideoWindows(&events);
    player.LoadShow(*show);
    player.SetLaserOutput(true);
    player.Start();
    struct StopAtEnd {
        FakeClock& clock;
        CShowPlayer& player;
        ~StopAtEnd() { RunOnClock(clock, [&] { player.Stop(true); }); }
    } stop{clock, player};
    // The clock, both projectors, the DMX walker (its ramp goes on past 1000 ms) and the TTL
    // walker until its fourth and last event.
    const auto threads = [&] { return size_t{4} + (machine.Calls(Kind::Ttl, 4).size() < 4); };
    ASSERT_TRUE(Settle(clock, threads));
    const auto config = CAppConfiguration::Instance();
    for (const int32_t until : {500, 1000}) {
        while (player.CurrentTime() < until) {
            clock.Advance(1ms);
            ASSERT_TRUE(Settle(clock, threads));
        }
        clock.Advance(10ms);  // one projector period at the same frame time
        ASSERT_TRUE(Settle(clock, threads));
        const int32_t t = SnapToFrame(player.CurrentTime());
        for (int32_t device = 1; device <= 2; ++device) {
            const std::wstring name = device == 1 ? L"A" : L"B";
            const auto frames = machine.Calls(Kind::Frame, device);
            ASSERT_FALSE(frames.empty());
            LaserFrame expected;
            expected.isEmpty = false;
            expected.points = AsStored(project->GetFrameAt(name, t));
            const CProjectorConfiguration& projector = *config->FindProjectorConfiguration(L"Laser " + std::to_wstring(device));
            EXPECT_EQ(frames.back().points, projector.TransformFrame(expected)) << "device " << device << " at " << t;
        }
    }
    std::vector<uint16_t> ttl;
    for (const FakeDriverCall& call : machine.Calls(Kind::Ttl, 4)) ttl.push_back(call.ttlState);
    // 7 on a two-pin device is 3.
    EXPECT_EQ(ttl, (std::vector<uint16_t>{1 << kTtlStartBit, 0, 3 << kTtlStartBit, 0}));
    const auto dmx = machine.Calls(Kind::Dmx, 4);
    ASSERT_GE(dmx.size(), 2u);
    EXPECT_EQ(dmx[0].dmx, (std::vector<uint8_t>{11, 22, 33}));
    EXPECT_EQ(dmx[1].dmx, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(dmx[1].firstChannel, kDmxStartChannel);
}

}  // namespace

// A compiled show plays on the hardware its project is assigned to: opening it assigns nothing
// again, except that a show with DMX devices still asks.
TEST_F(ShowCompilerTest, TheShowStartsWithTheProjectsDeviceAssignments)
{
    machine.Map({{L"A", L"Laser 3"}, {L"B", L"Laser 1"}});
    const ShowCompileTarget target = Target(machine.dir.Path());
    ASSERT_EQ(Compile(target), ShowCompileOutcome::Done);
    std::unique_ptr<CShowFile> show = ReadShow(target.showPath);
    ASSERT_TRUE(show);
    ASSERT_NE(show->id, kDocumentId);

    const auto configuration = CAppConfiguration::Instance();
    CShowMap map;
    map.Load(show->id);
    EXPECT_EQ(map.FindProjector(L"A", *configuration), L"Laser 3");
    EXPECT_EQ(map.FindProjector(L"B", *configuration), L"Laser 1");
    ASSERT_EQ(show->TtlDeviceConfigurations.size(), 1u);
    EXPECT_EQ(map.FindTtlDevice(*show->TtlDeviceConfigurations[0], *configuration), &configuration->TtlDeviceConfigs[0]);
    ASSERT_EQ(show->DmxDeviceConfigurations.size(), 1u);
    EXPECT_EQ(map.FindDmxDevice(show->DmxDeviceConfigurations[0], *configuration), &configuration->DmxDeviceConfigs[0]);

    std::vector<CTtlDeviceConfiguration> ttl;
    for (const auto& device : show->TtlDeviceConfigurations) ttl.push_back(*device);
    struct Case {
        const char* name;
        std::vector<CDmxDeviceConfiguration> dmx;
        bool asks;
    };
    const Case cases[] = {
        {"with its DMX device", show->DmxDeviceConfigurations, true},
        {"without DMX devices", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int dialogs = 0;
        const ShowDeviceAssignment assignment =
            AssignShowDevices(show->id, show->ProjectorNames, ttl, c.dmx, *configuration,
                              [&](CShowMap&, const std::wstring&, const std::vector<std::wstring>&,
                                  const std::vector<CTtlDeviceConfiguration>&, const std::vector<CDmxDeviceConfiguration>&) { ++dialogs; });
        EXPECT_EQ(assignment.dialogShown, c.asks);
        EXPECT_EQ(dialogs, c.asks ? 1 : 0);
        CShowMap after;
        after.Load(show->id);
        EXPECT_EQ(after.FindProjector(L"A", *configuration), L"Laser 3") << "the opening keeps the project's choice";
    }
}

namespace {

// Frame i of the grid of rate frames a second: i x 1000 / rate ms, rounded with halves up.
int64_t GridTimeOf(int64_t i, int32_t rate) { return (2000 * i + rate) / (2 * int64_t(rate)); }

LaserFrame OnePoint(int x, uint32_t colour)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {P(x, 0, 0, colour)};
    return frame;
}

// A project of elements placed as the timeline places them (edges snapped) on grid frames,
// each alone on a projector of its own, compiled; each element's grid frames are then read back
// from the show and compared with what frame j of the element is, worked out on its own.
class GridShow {
public:
    GridShow(int32_t rate, PlayerMachine& machine)
        : rate(rate), machine(machine),
          project(std::make_unique<CProject>(L"Grid", rate, machine.dir.Wide("Grid.kvlp"), PathToWide(machine.dir.Path())))
    {
        IldaFile numbered;
        numbered.path = L"/test/ILDA/numbered.ild";
        for (int32_t k = 0; k < kSourceFrames; ++k) numbered.frames.push_back(OnePoint(100 * k, Rgb(255, 0, 0)));
        numbered.frameCount = kSourceFrames;
        project->ildaCache.Store(L"numbered.ild", numbered);
        IldaFile dot;
        dot.path = L"/test/ILDA/dot.ild";
        dot.frames.push_back(OnePoint(20000, Rgb(0, 255, 0)));
        dot.frameCount = 1;
        project->ildaCache.Store(L"dot.ild", dot);
    }

    // What frame j of an element of `frames` grid frames shows.
    using Expected = std::function<LaserFrame(int64_t j, int64_t frames, int32_t length)>;
    struct Element {
        std::string what;
        std::wstring projector;
        int64_t startFrame;
        int64_t frames;
        Expected expected;
        std::shared_ptr<CAnimation> animation;
    };

    std::shared_ptr<CAnimation> Place(const std::string& what, int64_t startFrame, int64_t frames, std::unique_ptr<CFrameSource> source,
                                      Expected expected)
    {
        const std::wstring projector = L"P" + std::to_wstring(elements.size());
        auto layer = project->AddLayer(LayerType::Animation, kProjectorDeviceId, projector);
        auto animation = MakeAnimation(SnapToFrame(int32_t(GridTimeOf(startFrame, rate))), layer.get());
        animation->endTime = SnapToFrame(int32_t(GridTimeOf(startFrame + frames, rate)));
        animation->frameSource = std::move(source);
        layer->elements[animation->startTime] = animation;
        elements.push_back({what, projector, startFrame, frames, std::move(expected), animation});
        lastFrame = std::max(lastFrame, startFrame + frames);
        return animation;
    }

    static std::unique_ptr<CIldaSource> Numbered(AnimationMode mode, int32_t repeat)
    {
        auto source = std::make_unique<CIldaSource>();
        source->ildaFileName = L"numbered.ild";
        source->animationMode = mode;
        source->lastIldaFrame = kSourceFrames - 1;
        source->repeatValue = repeat;
        return source;
    }

    // Compiles and checks the show's grid and every element: the number found wrong.
    int Check()
    {
        project->duration = int32_t(GridTimeOf(lastFrame + 1, rate));
        project->Bind();
        const ShowCompileTarget target{machine.dir.Wide("Grid.kvls"), ShowFrameFileFor(machine.dir.Wide("Grid.kvls"))};
        std::atomic<bool> cancel{false};
        EXPECT_EQ(CompileProjectToShow(*project, target, nullptr, cancel), ShowCompileOutcome::Done);
        const std::unique_ptr<CShowFile> show = ReadShow(target.showPath);
        const std::unique_ptr<CShowFrameData> data = show ? LoadShowFrameData(*show) : nullptr;
        if (!data) return ADD_FAILURE() << "the show does not load", 1;
        int wrong = 0;
        const auto& index = data->Index(0);
        EXPECT_EQ(index.size(), size_t(lastFrame + 2));
        for (size_t i = 0; i < index.size(); ++i)
            if (index[i].first != GridTimeOf(int64_t(i), rate)) {
                ++wrong;
                ADD_FAILURE() << rate << " fps: the show's frame " << i << " lies at " << index[i].first << " ms, not on the grid";
                break;
            }
        for (const Element& element : elements) {
            const auto p = int32_t(std::find(show->ProjectorNames.begin(), show->ProjectorNames.end(), element.projector) -
                                   show->ProjectorNames.begin());
            // The show's frames from the grid frame before the element to the one after it.
            std::vector<std::vector<LaserPoint>> shown;
            const int64_t before = std::max<int64_t>(element.startFrame - 1, 0);
            for (int64_t i = before; i <= element.startFrame + element.frames; ++i)
                shown.push_back(data->GetFrameAt(int32_t(GridTimeOf(i, rate)), p).points);
            const std::vector<LaserPoint> dark = AsStored(LaserFrame{});
            const int32_t length = element.animation->endTime - element.animation->startTime;
            std::string errors;
            if (element.startFrame > 0 && shown.front() != dark) errors += " the grid frame before it is not dark;";
            if (shown.back() != dark) errors += " it shows past its end;";
            for (int64_t j = 0; j < element.frames; ++j)
                if (shown[size_t(element.startFrame - before + j)] != AsStored(element.expected(j, element.frames, length))) {
                    errors += " its frame " + std::to_string(j) + " is wrong;";
                    if (errors.size() > 200) break;
                }
            if (!errors.empty()) {
                ++wrong;
                ADD_FAILURE() << rate << " fps: " << element.what << " on grid frames " << element.startFrame << " to "
                              << element.startFrame + element.frames - 1 << ":" << errors;
            }
        }
        return wrong;
    }

    static constexpr int32_t kSourceFrames = 60;
    int32_t rate;
    PlayerMachine& machine;
    std::unique_ptr<CProject> project;
    std::vector<Element> elements;
    int64_t lastFrame = 0;
};

// FrameBased (x = 100 x the source frame), looping.
LaserFrame FrameBasedFrame(int64_t j, int64_t, int32_t) { return OnePoint(int(100 * (j % GridShow::kSourceFrames)), Rgb(255, 0, 0)); }

}  // namespace

// Frames that count project frames step exactly once per grid frame of the compiled show, at
// every frame rate up to 1000 a second and wherever on the grid the element starts: the
// timeline, the compiler and the elements share the grid.
TEST(ShowCompilerGridTest, EveryGridFrameOfAnElementShowsItsNextProjectFrame)
{
    g_timelineZoom.store(INT32_MAX);  // no strips
    constexpr int64_t kElementFrames = 90;  // FrameBased loops back to the range's start
    for (int32_t rate : {1, 24, 25, 29, 30, 50, 60, 409, 410, 501, 750, 999, 1000}) {
        PlayerMachine machine;
        GridShow grid(rate, machine);
        for (int64_t start : {0, 1, 2, 7, 126, 1001})
            grid.Place("FrameBased", start, kElementFrames, GridShow::Numbered(AnimationMode::FrameBased, 0), FrameBasedFrame);
        // An effect that counts frames: one degree per frame.
        auto dot = std::make_unique<CIldaSource>();
        dot->ildaFileName = L"dot.ild";
        auto rotate = std::make_shared<CRotate>();
        rotate->zDegreesPerFrame = 1;
        grid.Place("Rotate", 7, kElementFrames, std::move(dot), [&](int64_t j, int64_t frames, int32_t) {
                return ApplyEffectChain(OnePoint(20000, Rgb(0, 255, 0)), {rotate}, -1, int32_t(frames), int32_t(j), rate);
            })->effects.push_back(rotate);
        // A scroll over 150 frames: frame j of the element, the source asked for it directly.
        auto text = std::make_unique<CTextSource>();
        text->text = L"Laser Show";
        text->fontName = L"DejaVu Sans";
        text->fitType = TextFitType::Scroll;
        text->xScale = 1.0;
        text->RenderText();
        const std::shared_ptr<CTextSource> scroll(static_cast<CTextSource*>(text->Clone().release()));
        grid.Place("Scroll", 2, 150, std::move(text), [&](int64_t j, int64_t frames, int32_t length) {
            LaserFrame frame;
            scroll->GetFrameInto(ElementTime{0, length, j, frames}, frame);
            return frame;
        });
        EXPECT_EQ(grid.Check(), 0);
    }
}

// A TimeBased element whose frames last a whole number of project frames shows each source frame
// for exactly that many grid frames, wherever it starts; other lengths spread the frames over the
// element by time.
TEST(ShowCompilerGridTest, TimeBasedFramesOfWholeProjectFramesShowForExactlyThatMany)
{
    g_timelineZoom.store(INT32_MAX);
    for (int32_t rate : {24, 25, 30, 50, 60, 1000}) {
        PlayerMachine machine;
        GridShow grid(rate, machine);
        for (int64_t start : {0, 1, 7, 1001}) {
            // 60 frames over 120 project frames: two passes of a frame each, or one of two each.
            grid.Place("TimeBased, repeat 2", start, 120, GridShow::Numbered(AnimationMode::TimeBased, 2), FrameBasedFrame);
            grid.Place("TimeBased, repeat 1", start + 3, 120, GridShow::Numbered(AnimationMode::TimeBased, 1),
                       [](int64_t j, int64_t frames, int32_t length) { return FrameBasedFrame(j / 2, frames, length); });
        }
        // 60 frames over 90 project frames: by the element's time, frame k from k x length / 60 ms.
        const int64_t spreadStart = 126;
        grid.Place("TimeBased over 90 frames", spreadStart, 90, GridShow::Numbered(AnimationMode::TimeBased, 1),
                   [&](int64_t j, int64_t frames, int32_t length) {
                       const int32_t start = SnapToFrame(int32_t(GridTimeOf(spreadStart, rate)));
                       const int64_t t = GridTimeOf(spreadStart + j, rate) - start;
                       return FrameBasedFrame(t * 60 / length, frames, length);
                   });
        EXPECT_EQ(grid.Check(), 0);
    }
}

// Hours into a show the elements' edges snapped on the timeline are the compiler's grid times,
// and the show's index is the grid: at 16 frames a second single precision puts a third of the
// frames a ms early from 2.33 h on; at 3 a second, beyond 2^25 ms, up to 3 ms late.
TEST(ShowCompilerGridTest, ElementsHoursIntoAShowKeepEveryFrame)
{
    g_timelineZoom.store(INT32_MAX);
    const struct {
        int32_t rate;
        int64_t starts[3];  // grid frames that single precision puts off the grid
    } shows[] = {
        {16, {135361, 135365, 135369}},  // 2.35 h
        {3, {101521, 101522, 101524}},   // 9.4 h
    };
    for (const auto& show : shows) {
        PlayerMachine machine;
        GridShow grid(show.rate, machine);
        grid.Place("FrameBased", show.starts[0], 30, GridShow::Numbered(AnimationMode::FrameBased, 0), FrameBasedFrame);
        grid.Place("TimeBased", show.starts[1], 60, GridShow::Numbered(AnimationMode::TimeBased, 1), FrameBasedFrame);
        auto dot = std::make_unique<CIldaSource>();
        dot->ildaFileName = L"dot.ild";
        auto rotate = std::make_shared<CRotate>();
        rotate->zDegreesPerFrame = 1;
        const int32_t rate = show.rate;
        grid.Place("Rotate", show.starts[2], 30, std::move(dot), [rotate, rate](int64_t j, int64_t frames, int32_t) {
                return ApplyEffectChain(OnePoint(20000, Rgb(0, 255, 0)), {rotate}, -1, int32_t(frames), int32_t(j), rate);
            })->effects.push_back(rotate);
        EXPECT_EQ(grid.Check(), 0);
    }
}

namespace {

const std::string kDoesNotMatch = "The show frame file does not match the show's devices. Compile the show again.";
const std::string kPastEnd = "Attempted to read past end of stream.";

// The devices of a compiled show: its projectors, TTL devices and the channel counts of its DMX
// devices' definitions.
struct DeviceSet {
    const char* what;
    int32_t projectors;
    int32_t ttl;
    std::vector<int32_t> channels;
    int32_t duration = 1000;
    uint32_t seed = 0;  // of the contents
    bool dark = false;  // every TTL and DMX value stays 0
};

// The id of a DMX definition of that many channels.
std::wstring DmxDefinitionOf(int32_t channels)
{
    std::wstring id = L"5E6F7081-92A3-4B4C-8D9E-000000000000";
    for (size_t i = id.size(); channels > 0; channels >>= 4) id[--i] = L"0123456789ABCDEF"[channels & 15];
    return id;
}

std::vector<int32_t> WithDevice(std::vector<int32_t> channels, int32_t added)
{
    channels.push_back(added);
    return channels;
}

// The record sizes of the TTL and then the DMX sections, device by device.
std::vector<int32_t> EventRecords(int32_t ttl, const std::vector<int32_t>& channels)
{
    std::vector<int32_t> sizes(size_t(ttl), 8);
    for (int32_t c : channels) sizes.push_back(4 + c);
    return sizes;
}

// The number of frames a compile writes for each projector.
size_t FramesOf(int32_t duration)
{
    size_t frames = 0;
    while (FrameGrid(30).TimeOf(int64_t(frames)) <= duration) ++frames;
    return frames;
}

void WriteDmxDefinition(const std::wstring& id, int32_t channels)
{
    DmxDeviceDef definition;
    definition.id = id;
    definition.name = L"Channels";
    definition.channels.resize(size_t(channels));
    WriteDmxDeviceDefToFolder(definition, PathFromWide(GetAppDataFolder()) / "DMX");
}

// Compiled shows of any set of devices, with contents drawn from a seed: projectors play ILDA
// animations, turning or not; TTL and DMX devices hold values for stretches from a frame to
// most of a second; DMX channels ramp, or hold a value that is often 0.
class CompiledShowTest : public ::testing::Test {
protected:
    CompiledShowTest() { g_timelineZoom.store(INT32_MAX); }

    std::unique_ptr<CShowFile> CompileSet(const DeviceSet& set, const std::string& name)
    {
        std::mt19937 random(set.seed);
        const auto pick = [&](uint32_t n) { return int32_t(random() % n); };
        const auto stretch = [&] { return std::array{33, 34, 67, 100, 300, 700}[size_t(pick(6))]; };
        CProject project(L"Devices", 30, machine.dir.Wide(name + ".kvlp"), PathToWide(machine.dir.Path()));
        project.duration = set.duration;
        IldaFile spin;
        spin.path = L"/test/ILDA/spin.ild";
        for (int f = 0; f < 4; ++f) spin.frames.push_back(FrameOf(1 + pick(60), pick(100), pick(2) == 0));
        spin.frameCount = 4;
        project.ildaCache.Store(L"spin.ild", spin);

        std::vector<std::shared_ptr<CLayer>> animations = project.layersByType.at(LayerType::Animation);
        while (animations.size() < size_t(set.projectors))
            animations.push_back(project.AddLayer(LayerType::Animation, animations[0]->deviceID, L""));
        for (size_t p = 0; p < animations.size(); ++p) {
            CLayer& layer = *animations[p];
            layer.instanceName = p < size_t(set.projectors) ? L"P" + std::to_wstring(p) : L"";
            auto animation = MakeAnimation(0, &layer);
            animation->endTime = set.duration + 1;
            auto source = std::make_unique<CIldaSource>();
            source->ildaFileName = L"spin.ild";
            source->lastIldaFrame = 3;
            animation->frameSource = std::move(source);
            auto rotate = std::make_shared<CRotate>();
            rotate->zDegreesPerFrame = float(pick(10));
            animation->effects.push_back(rotate);
            layer.elements[0] = animation;
        }
        for (int32_t d = 0; d < set.ttl; ++d) {
            auto layer = project.AddLayer(LayerType::Ttl, kTwoPinType, L"T" + std::to_wstring(d));
            for (int32_t start = 0; start <= set.duration;) {
                auto element = std::make_shared<CTtlElement>();
                element->startTime = start;
                element->endTime = start += stretch();
                element->ttlValue = set.dark ? 0 : pick(4);
                layer->elements[element->startTime] = element;
            }
        }
        for (size_t d = 0; d < set.channels.size(); ++d) {
            const int32_t channels = set.channels[d];
            const std::wstring id = DmxDefinitionOf(channels);
            WriteDmxDefinition(id, channels);
            auto layer = project.AddLayer(LayerType::Dmx, id, L"D" + std::to_wstring(d));
            for (int32_t start = 0; start <= set.duration;) {
                auto element = std::make_shared<CDmxElement>(start, layer.get(), channels);
                element->endTime = start += stretch();
                for (int32_t c = 0; c < channels; ++c) {
                    if (set.dark) {
                        element->channels[size_t(c)] = std::make_shared<CDmxConstant>(0);
                    } else if (pick(3) == 0) {
                        auto ramp = std::make_shared<CDmxRamp>();
                        ramp->start = uint8_t(pick(256));
                        ramp->end = uint8_t(pick(256));
                        element->channels[size_t(c)] = ramp;
                    } else {
                        element->channels[size_t(c)] = std::make_shared<CDmxConstant>(uint8_t(pick(4) == 0 ? pick(256) : 0));
                    }
                }
                layer->elements[element->startTime] = element;
            }
        }
        project.Bind();

        const std::wstring showPath = machine.dir.Wide(name + ".kvls");
        EXPECT_EQ(CompileProjectToShow(project, {showPath, ShowFrameFileFor(showPath)}, nullptr, cancel), ShowCompileOutcome::Done);
        return ReadShow(showPath);
    }

    // The show's frame file read with other counts: the text it fails with, "" when it loads.
    static std::string LoadWith(const CShowFile& show, int32_t projectors, int32_t ttl, const std::vector<int32_t>& channels)
    {
        return ErrorText([&] { CShowFrameData(ShowFrameFilePath(show), show.frameRate, show.duration, projectors, ttl, channels); });
    }
    // The same from the file's content, read once.
    static std::string LoadWith(const std::vector<uint8_t>& content, const CShowFile& show, int32_t projectors, int32_t ttl,
                                const std::vector<int32_t>& channels)
    {
        return ErrorText([&] { CShowFrameData(ChunkedBytes(content), show.frameRate, show.duration, projectors, ttl, channels); });
    }

    PlayerMachine machine;
    std::atomic<bool> cancel{false};
};

}  // namespace

TEST_F(CompiledShowTest, AShowWhoseDevicesChangedAfterTheCompileIsRefusedAndNeverPlays)
{
    // Ten frames of one projector, a TTL device and DMX devices of 6 and 1 channels; contents
    // whose sections, read with the changed counts, used to fit together.
    const std::unique_ptr<CShowFile> show = CompileSet({"", 1, 1, {6, 1}, 300, 399}, "Edited");
    ASSERT_TRUE(show);
    const auto compiled = LoadShowFrameData(*show);
    ASSERT_EQ(compiled->Index(0).size(), 10u);

    // The first definition edited to five channels: the index used to read as empty and the
    // second device to get hundreds of events at times such as -2141791764.
    WriteDmxDefinition(show->DmxDeviceConfigurations[0].id, 5);
    EXPECT_EQ(ErrorText([&] { LoadShowFrameData(*show); }), kDoesNotMatch);
    FakeClock clock;
    RecordingEvents events;
    CShowPlayer player(false, nullptr, clock);
    player.CreateVideoWindows(&events);
    EXPECT_EQ(ErrorText([&] { player.LoadShow(*show); }), kDoesNotMatch);
    EXPECT_EQ(ErrorText([&] { player.Start(); }), "No show loaded.") << "nothing of the show reaches a device";
    WriteDmxDefinition(show->DmxDeviceConfigurations[0].id, 6);
    EXPECT_EQ(LoadShowFrameData(*show)->Index(0).size(), 10u);

    // A DMX device of eight channels added to the show (the index read as empty and three DMX
    // events of garbage), or a TTL device (the frames right, the DMX event lost).
    const std::unique_ptr<CShowFile> dmxAdded = CompileSet({"", 1, 1, {6, 1}, 300, 29}, "DmxAdded");
    ASSERT_TRUE(dmxAdded);
    CDmxDeviceConfiguration eight;
    eight.id = DmxDefinitionOf(8);
    eight.instanceName = L"Added";
    WriteDmxDefinition(eight.id, 8);
    dmxAdded->DmxDeviceConfigurations.push_back(eight);
    EXPECT_EQ(ErrorText([&] { LoadShowFrameData(*dmxAdded); }), kDoesNotMatch);

    const std::unique_ptr<CShowFile> ttlAdded = CompileSet({"", 1, 1, {6, 1}, 300, 105}, "TtlAdded");
    ASSERT_TRUE(ttlAdded);
    auto ttl = std::make_unique<CTtlDeviceConfiguration>();
    ttl->id = kTwoPinType;
    ttl->instanceName = L"Added";
    ttlAdded->TtlDeviceConfigurations.push_back(std::move(ttl));
    EXPECT_EQ(ErrorText([&] { LoadShowFrameData(*ttlAdded); }), kDoesNotMatch);
}

TEST_F(CompiledShowTest, EachSetOfDevicesLoadsWithItsOwnCountsAndNoOther)
{
    // Where a seed is given, some wrong count used to load its contents.
    const DeviceSet sets[] = {
        {"one projector alone", 1, 0, {}, 1000, 10},
        {"nothing at all", 0, 0, {}},
        {"one projector, a TTL device, DMX of 6 and 1", 1, 1, {6, 1}, 1000, 16},
        {"two projectors and DMX of 3", 2, 0, {3}},
        {"two TTL devices alone", 0, 2, {}, 1000, 16},
        {"DMX of 4 alone", 0, 0, {4}, 1000, 3},
        {"DMX records as long as TTL records and index entries", 2, 1, {4}},
        {"a DMX device of no channels", 1, 1, {0}, 1000, 16},
        {"four projectors, two TTL devices, DMX of 1, 8 and 512", 4, 2, {1, 8, 512}, 700},
    };
    int n = 0;
    for (const DeviceSet& set : sets) {
        SCOPED_TRACE(set.what);
        const std::unique_ptr<CShowFile> show = CompileSet(set, "Set" + std::to_string(++n));
        ASSERT_TRUE(show);
        const auto data = LoadShowFrameData(*show);
        ASSERT_EQ(data->ProjectorCount(), set.projectors);
        for (int32_t p = 0; p < set.projectors; ++p) EXPECT_EQ(data->Index(p).size(), FramesOf(set.duration)) << p;
        ASSERT_EQ(data->ttlEvents.size(), size_t(set.ttl));
        ASSERT_EQ(data->dmxEvents.size(), set.channels.size());

        struct Wrong {
            std::string what;
            int32_t projectors;
            int32_t ttl;
            std::vector<int32_t> channels;
        };
        std::vector<Wrong> wrong = {
            {"one TTL device more", set.projectors, set.ttl + 1, set.channels},
            {"a DMX device of 1 added", set.projectors, set.ttl, WithDevice(set.channels, 1)},
            {"a DMX device of 8 added", set.projectors, set.ttl, WithDevice(set.channels, 8)},
            {"one projector more", set.projectors + 1, set.ttl, set.channels},
        };
        if (set.ttl > 0) wrong.push_back({"one TTL device fewer", set.projectors, set.ttl - 1, set.channels});
        if (set.projectors > 0) wrong.push_back({"one projector fewer", set.projectors - 1, set.ttl, set.channels});
        if (!set.channels.empty()) {
            wrong.push_back({"the last DMX device removed", set.projectors, set.ttl, {set.channels.begin(), set.channels.end() - 1}});
            wrong.push_back({"the first DMX device removed", set.projectors, set.ttl, {set.channels.begin() + 1, set.channels.end()}});
        }
        for (size_t d = 0; d < set.channels.size(); ++d)
            for (int32_t change : {1, -1}) {
                std::vector<int32_t> channels = set.channels;
                if ((channels[d] += change) < 0) continue;
                wrong.push_back({"DMX device " + std::to_string(d) + (change > 0 ? " one channel more" : " one channel less"),
                                 set.projectors, set.ttl, channels});
            }
        for (const Wrong& w : wrong) {
            const std::string error = LoadWith(*show, w.projectors, w.ttl, w.channels);
            EXPECT_TRUE(error == kDoesNotMatch || error == kPastEnd) << w.what << ": \"" << error << "\"";
        }
    }
}

TEST_F(CompiledShowTest, EveryLoadWithOtherCountsThanCompiledIsRefused)
{
    // Shows of several device sets and contents, each read with every nearby count of
    // projectors and TTL devices and many DMX lists: none of these loads may succeed.
    const DeviceSet sets[] = {
        {"", 1, 1, {6, 1}, 300},  {"", 1, 0, {}, 400},      {"", 2, 1, {4}, 900},    {"", 0, 1, {2}, 500},
        {"", 3, 0, {1, 1}, 600},  {"", 1, 2, {0, 3}, 1000}, {"", 2, 2, {8, 4, 12}, 450}, {"", 0, 0, {5}, 800},
    };
    int n = 0;
    for (const DeviceSet& set : sets) {
        for (uint32_t seed = 0; seed < 4; ++seed) {
            DeviceSet seeded = set;
            seeded.seed = seed;
            const std::unique_ptr<CShowFile> show = CompileSet(seeded, "Shape" + std::to_string(++n));
            ASSERT_TRUE(show);
            ASSERT_EQ(LoadWith(*show, set.projectors, set.ttl, set.channels), "");
            const std::vector<uint8_t> content = ReadCompressedFile(ShowFrameFilePath(*show));

            std::vector<std::vector<int32_t>> lists = {set.channels, {4}, {}};
            for (int32_t added : {0, 1, 2, 4, 8}) lists.push_back(WithDevice(set.channels, added));
            lists.push_back(std::vector<int32_t>{4});
            lists.back().insert(lists.back().end(), set.channels.begin(), set.channels.end());
            for (size_t d = 0; d < set.channels.size(); ++d) {
                std::vector<int32_t> removed = set.channels;
                removed.erase(removed.begin() + ptrdiff_t(d));
                lists.push_back(removed);
                for (int32_t change : {-4, -2, -1, 1, 2, 4}) {
                    std::vector<int32_t> changed = set.channels;
                    if ((changed[d] += change) >= 0) lists.push_back(changed);
                }
            }
            for (int32_t projectors = std::max(0, set.projectors - 1); projectors <= set.projectors + 1; ++projectors)
                for (int32_t ttl = std::max(0, set.ttl - 1); ttl <= set.ttl + 2; ++ttl)
                    for (const std::vector<int32_t>& channels : lists) {
                        // A TTL record is as long as a record of a DMX device of four channels,
                        // and both keep the same times: a reading that only moves the boundary
                        // between the two reads the sections as they were written.
                        if (projectors == set.projectors && EventRecords(ttl, channels) == EventRecords(set.ttl, set.channels)) continue;
                        const std::string error = LoadWith(content, *show, projectors, ttl, channels);
                        ASSERT_TRUE(error == kDoesNotMatch || error == kPastEnd)
                            << "show " << n << " read with " << projectors << " projectors, " << ttl << " TTL, " << channels.size()
                            << " DMX devices: \"" << error << "\"";
                    }
        }
    }
}


TEST_F(CompiledShowTest, NoReadingWithTwoDeviceListsChangedLoads)
{
    // Random shows, each read with every pair of changes to its device lists: a projector, a TTL
    // device or a DMX device more or fewer, a channel count changed. Devices that stay dark and
    // shows of a single frame make sections that look like indexes and records.
    std::mt19937 random(4807);
    const auto pick = [&](uint32_t n) { return int32_t(random() % n); };
    const int32_t channelChoices[] = {0, 1, 2, 3, 4, 5, 6, 8, 12, 13};
    const int32_t durations[] = {0, 10, 33, 40, 100, 300, 1000};
    struct Reading {
        int32_t projectors;
        int32_t ttl;
        std::vector<int32_t> channels;
    };
    using Change = std::function<bool(Reading&)>;
    std::vector<Change> changes = {
        [](Reading& r) { return ++r.projectors, true; },
        [](Reading& r) { return r.projectors > 0 && (--r.projectors, true); },
        [](Reading& r) { return ++r.ttl, true; },
        [](Reading& r) { return r.ttl > 0 && (--r.ttl, true); },
    };
    for (int32_t added : {0, 1, 2, 4, 6, 8, 13}) {
        changes.push_back([added](Reading& r) { return r.channels.push_back(added), true; });
        changes.push_back([added](Reading& r) { return r.channels.insert(r.channels.begin(), added), true; });
    }
    for (size_t d = 0; d < 3; ++d) {
        changes.push_back([d](Reading& r) { return d < r.channels.size() && (r.channels.erase(r.channels.begin() + ptrdiff_t(d)), true); });
        for (int32_t change : {-4, -2, -1, 1, 2, 4})
            changes.push_back([d, change](Reading& r) { return d < r.channels.size() && (r.channels[d] += change) >= 0; });
    }
    int64_t readings = 0;
    std::vector<std::string> loaded;
    std::vector<DeviceSet> sets = {
        {"", 2, 1, {}, 1000, 1, true},  {"", 0, 0, {6}, 10, 2, true},   {"", 0, 0, {6}, 1000, 3, true},
        {"", 0, 0, {13}, 300, 4, true}, {"", 3, 1, {}, 10, 5, false},   {"", 1, 1, {6}, 0, 6, true},
        {"", 0, 1, {4}, 100, 7, true},  {"", 2, 0, {6, 4}, 40, 8, true},
    };
    while (sets.size() < 200) {
        DeviceSet set{"", pick(5), pick(4), {}, durations[size_t(pick(7))], uint32_t(random()), pick(2) == 0};
        for (int32_t d = pick(4); d > 0; --d) set.channels.push_back(channelChoices[size_t(pick(10))]);
        sets.push_back(set);
    }
    for (size_t n = 0; n < sets.size(); ++n) {
        const DeviceSet& set = sets[n];
        const std::unique_ptr<CShowFile> show = CompileSet(set, "Pairs" + std::to_string(n));
        ASSERT_TRUE(show);
        ASSERT_EQ(LoadWith(*show, set.projectors, set.ttl, set.channels), "");
        const std::vector<uint8_t> content = ReadCompressedFile(ShowFrameFilePath(*show));
        for (size_t a = 0; a < changes.size(); ++a)
            for (size_t b = a + 1; b < changes.size(); ++b) {
                Reading r{set.projectors, set.ttl, set.channels};
                if (!changes[a](r) || !changes[b](r)) continue;
                // Not a change, or one that only moves the boundary between TTL records and
                // records of a four-channel DMX device, which read alike.
                if (r.projectors == set.projectors && EventRecords(r.ttl, r.channels) == EventRecords(set.ttl, set.channels)) continue;
                // A show of one frame and one projector holds an index of one entry and one record:
                // read without the projector and with a DMX device added after the others, they
                // are one event of that device, exactly as a compile of such a device writes it.
                const bool projectorAsDmx = FramesOf(set.duration) == 1 && set.projectors == 1 && r.projectors == 0 &&
                                            r.ttl == set.ttl && r.channels.size() == set.channels.size() + 1 &&
                                            std::equal(set.channels.begin(), set.channels.end(), r.channels.begin());
                if (projectorAsDmx) continue;
                ++readings;
                const std::string error = LoadWith(content, *show, r.projectors, r.ttl, r.channels);
                if (error == kDoesNotMatch || error == kPastEnd) continue;
                std::string what = "show of " + std::to_string(set.projectors) + " projectors, " + std::to_string(set.ttl) + " TTL, DMX {";
                for (int32_t c : set.channels) what += std::to_string(c) + " ";
                what += "}, " + std::to_string(set.duration) + " ms" + (set.dark ? ", dark" : "") + " read as " +
                        std::to_string(r.projectors) + " projectors, " + std::to_string(r.ttl) + " TTL, DMX {";
                for (int32_t c : r.channels) what += std::to_string(c) + " ";
                loaded.push_back(what + "}: \"" + error + "\"");
            }
    }
    std::string first;
    for (size_t i = 0; i < loaded.size() && i < 40; ++i) first += "\n  " + loaded[i];
    EXPECT_EQ(loaded.size(), 0u) << "of " << readings << " readings:" << first;
}
