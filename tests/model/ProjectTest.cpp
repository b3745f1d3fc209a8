/*
 * Exercises the show project through its life: creation, writing to XML, reading back, loading
 * ILDA files, binding, evaluating frames and device values, and editing layers. A test builds a
 * project by hand or from an XML string, then checks its fields or what it plays at chosen times
 * in milliseconds. The usual order for a project from XML is read, fill the ILDA cache, bind,
 * evaluate, since binding drops animations whose file is not cached. Projects share process-wide
 * state: the newest one becomes the current project and sets the frame period, so the order in
 * which tests create and destroy them matters. A large group compares saved times on two frame
 * grids, an exact one and an earlier one computed from a single-precision period.
 */
#include "model/Project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <stdexcept>

#include "core/IldaFile.h"
#include "model/DocumentFactory.h"
#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/RemoveElementAction.h"
#include "platform/Text.h"
#include "platform/Uuid.h"
#include "tests/model/EarlierSnapping.h"
#include "tests/model/ProjectTestUtil.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"

using namespace projecttest;

namespace {

// Bound elements draw their placeholder but start no strip rendering: every strip is narrower
// than it is high at this zoom, so these tests run no worker.
class ProjectTest : public ::testing::Test {
protected:
    // The zoom is process-wide, so it is set again before each test body rather than once for the
    // suite.
    void SetUp() override { g_timelineZoom.store(INT32_MAX); }
    // A member is constructed before SetUp runs and destroyed after the test body and its locals
    // are gone, so the guard spans the zoom change above and every project a test creates on its
    // stack.
    ProcessStateGuard guard;
};

// Stands in for the media probe: it gives back a preset answer and records each path it was asked
// about. An empty record therefore proves that the project turned a name down before trying to
// open any media.
class FakeProbe : public IMediaDurationProbe {
public:
    std::optional<int32_t> Probe(const std::filesystem::path& file) override
    {
        asked.push_back(file);
        return answer;
    }
    // Empty by default, which stands for media that does not open.
    std::optional<int32_t> answer;
    std::vector<std::filesystem::path> asked;
};

// Records selection calls as pairs of panel id and element, dropping the effect and the flag. The
// elements are kept as raw pointers, so they may be compared while the test still holds the
// element but do not keep it alive.
class FakeTimeline : public ITimelineView {
public:
    void SelectElement(uint64_t panelId, CEffect*, bool, const std::shared_ptr<CTimedElement>& element) override
    {
        calls.push_back({panelId, element.get()});
    }
    void LayerRemoved(const std::shared_ptr<CLayer>&) override {}
    void LayerInserted(const std::shared_ptr<CLayer>&) override {}
    void RepaintAll() override {}
    std::vector<std::pair<uint64_t, CTimedElement*>> calls;
};

// Writes an ILDA file with a known frame count. Each frame is one two-point line at x = 100 * i,
// so frame 3 stands at x = 300. The cast to 16 bits limits this to 328 frames, because 327 * 100 =
// 32700 is the last multiple of 100 that fits.
void WriteIlda(const std::filesystem::path& path, int frames)
{
    CIldaFileWriter writer(PathToWide(path), 5, frames);
    for (int i = 0; i < frames; ++i) {
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points = {{int16_t(i * 100), 0, 0, 0xFF}, {int16_t(i * 100), 500, 0, 0xFF00}};
        writer.WriteFrame(frame);
    }
    writer.Close();
}

// The element edges of each layer and the cue times of a project: what reading may move.
struct Times {
    // One inner list per layer in layer order, each holding start and end pairs in order of start.
    // An end is exclusive: an element from 0 to 100 no longer plays at 100.
    std::vector<std::vector<std::pair<int64_t, int64_t>>> layers;
    // Ascending and without duplicates, because a project keeps its cues in a map keyed by time.
    // An expected value must be built the same way or the comparison fails.
    std::vector<int64_t> cues;
    bool operator==(const Times&) const = default;
};

// Gives one line for failure messages: a layer with one element from 0 to 100 and a cue at 5 reads
// "layer: [0, 100); cues: 5".
std::string Describe(const Times& times)
{
    std::string text;
    for (const auto& layer : times.layers) {
        text += "layer:";
        for (const auto& [start, end] : layer) text += " [" + std::to_string(start) + ", " + std::to_string(end) + ")";
        text += "; ";
    }
    text += "cues:";
    for (int64_t t : times.cues) text += " " + std::to_string(t);
    return text;
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Times. Without it a failed comparison would print raw bytes instead of the times.
void PrintTo(const Times& times, std::ostream* out) { *out << Describe(times); }

// A project of TTL layers with these times; marked as saved on the exact grid or not.
std::string TimesXml(const Times& times, int32_t rate, bool marked)
{
    // TTL elements need no ILDA file, so a project built here can be read and compared without
    // filling the cache or binding. The edges go out exactly as given, whether or not they lie on
    // a grid.
    std::string body = "<Layers>";
    for (size_t i = 0; i < times.layers.size(); ++i) {
        body += "<Layer deviceID=\"ttl\" layerType=\"Ttl\" instanceName=\"T" + std::to_string(i) + "\"><Elements>";
        for (const auto& [start, end] : times.layers[i])
            body += "<TimedElement startTime=\"" + std::to_string(start) + "\" endTime=\"" + std::to_string(end) +
                    "\" xsi:type=\"TtlElement\" ttlValue=\"5\" ttlElementType=\"SingleValue\"/>";
        body += "</Elements></Layer>";
    }
    body += "</Layers><CueTimes>";
    for (int64_t t : times.cues) body += "<Cue time=\"" + std::to_string(t) + "\" color=\"255\"/>";
    body += "</CueTimes>";
    // The frameGrid attribute is the one difference between a marked and an unmarked file. It
    // decides whether the reader may treat the times as snapped by the single-precision version
    // and move them.
    return ProjectXml(body, "frameRate=\"" + std::to_string(rate) + "\"" + (marked ? " frameGrid=\"exact\"" : ""));
}

// Collects the times in the form that TimesXml takes, so a project can be compared with what was
// written.
Times TimesOf(const CProject& project)
{
    Times times;
    for (const auto& layer : project.layers) {
        auto& edges = times.layers.emplace_back();
        for (const auto& [start, element] : layer->elements) {
            // Elements are filed in a map under their start time. Reading may move a start, and
            // then the key has to move with it, or lookups by time would miss the element. The
            // check is non-fatal because GoogleTest's fatal ones cannot be used in a function that
            // returns a value.
            EXPECT_EQ(start, element->startTime) << "an element filed under another start";
            edges.emplace_back(element->startTime, element->endTime);
        }
    }
    for (const auto& [t, colour] : project.cueTimes) times.cues.push_back(t);
    return times;
}

}  // namespace

// A new project is usable at once: it publishes itself as current, sets the frame period (1000 /
// 25 = 40 ms) and counts as modified before anything is edited.
TEST_F(ProjectTest, NewProjectHasThreeMainProjectorLayersAndBecomesCurrent)
{
    CProject project(L"Show", 25, L"/shows/show.kvlp", L"/shows");
    EXPECT_EQ(g_currentProject.load(), &project);
    EXPECT_FLOAT_EQ(g_framePeriodMs.load(), 40.0f);
    EXPECT_TRUE(project.modified);
    EXPECT_TRUE(IsGuidText(project.id));
    EXPECT_EQ(project.id.size(), 36u);
    ASSERT_EQ(project.layers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const CLayer& layer = *project.layers[size_t(i)];
        EXPECT_EQ(layer.layerType, LayerType::Animation);
        EXPECT_EQ(layer.instanceName, L"Main Projector");
        EXPECT_EQ(layer.deviceID, L"1404E12D-81A6-4b55-A715-A78C7955722A");
        EXPECT_EQ(layer.flatIndex, i);
        EXPECT_EQ(layer.typeIndex, i);
    }
    // There is an entry for each of the four layer types even though just animation layers exist
    // so far.
    EXPECT_EQ(project.layersByType.size(), 4u);
    // Three layers share the name, yet the projector is listed once.
    EXPECT_EQ(project.GetProjectorNames(), std::vector<std::wstring>{L"Main Projector"});

    // With no audio file the project falls back to 600000 ms, ten minutes, and the probe is not
    // consulted.
    FakeProbe probe;
    project.SetAudioFile(L"", probe);
    EXPECT_EQ(project.duration, 600000);
    EXPECT_FALSE(project.hasAudio);
    EXPECT_TRUE(probe.asked.empty());
    EXPECT_NE(CProject(L"Other", 30, L"", L"").id, project.id);
}

// The second project takes over as current while the first still lives. Destroying the first must
// then leave the pointer alone, or the second would lose its place; destroying the second must
// clear it, or it would dangle.
TEST_F(ProjectTest, DestructorClearsTheCurrentProjectOnlyWhenItIsThatProject)
{
    auto first = std::make_unique<CProject>(L"A", 30, L"", L"");
    {
        CProject second(L"B", 30, L"", L"");
        first.reset();
        EXPECT_EQ(g_currentProject.load(), &second);
    }
    EXPECT_EQ(g_currentProject.load(), nullptr);
}

// Each row gives a file name, the probe's answer, whether the probe should be reached, and the
// resulting duration. A named file that cannot be used gives duration 0, unlike an empty name,
// which gives the ten-minute default.
TEST_F(ProjectTest, AudioDurationComesFromTheProbeForAPlainNameInTheFolder)
{
    TempDir dir;
    WriteBytes(dir / "Song.MP3", {1, 2, 3});
    // Names that are there but no regular files: probing them would block or read without end.
    MakeNamedPipe(dir / "Pipe.wav");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.wav");
    std::filesystem::create_directory(dir / "folder.wav");
    struct Case {
        std::wstring name;
        std::optional<int32_t> answer;
        bool probed;
        int32_t duration;
        bool hasAudio;
    };
    const Case cases[] = {
        {L"Song.MP3", 61234, true, 61234, true},
        {L"song.mp3", 5000, true, 5000, true},       // other letter case in the same folder
        {L"Song.MP3", std::nullopt, true, 0, false},  // the media does not open
        {L"Song.MP3", 0, true, 0, false},
        {L"../Song.MP3", 5000, false, 0, false},      // not a plain name: never opened
        {L"sub\\Song.MP3", 5000, false, 0, false},
        {L"missing.wav", 5000, false, 0, false},
        {L"Pipe.wav", 5000, false, 0, false},
        {L"pipe.wav", 5000, false, 0, false},
        {L"zero.wav", 5000, false, 0, false},
        {L"folder.wav", 5000, false, 0, false},
        {L"Song.MP3", -5, true, 0, false},
    };
    // A fresh project and probe per row keep the recorded paths and the duration of one case out
    // of the next.
    for (const Case& c : cases) {
        CProject project(L"P", 30, L"", dir.Wide(""));
        FakeProbe probe;
        probe.answer = c.answer;
        project.SetAudioFile(c.name, probe);
        SCOPED_TRACE(WideToUtf8(c.name));
        // The name is kept as given even when it is refused or cannot be opened, so the project
        // does not lose the reference.
        EXPECT_EQ(project.audioFile, c.name);
        EXPECT_EQ(!probe.asked.empty(), c.probed);
        if (c.probed) {
            // The probe receives the name as it is on disk: asking for song.mp3 must still lead to
            // Song.MP3, since the file system may tell letter cases apart.
            EXPECT_EQ(probe.asked[0], dir / "Song.MP3");
        }
        EXPECT_EQ(project.duration, c.duration);
        EXPECT_EQ(project.hasAudio, c.hasAudio);
    }
}

// Builds a project with each layer type and several kinds of element, writes it, reads it back,
// checks the fields, then binds and writes again. Comparing the two texts catches anything that
// the field checks do not name.
TEST_F(ProjectTest, WholeProjectSurvivesWriteAndRead)
{
    CProject project(L"Round <trip> & co", 24, L"", L"");
    project.comments = {L"first line", L"second"};
    project.audioFile = L"music.wav";
    IldaFile logo;
    logo.path = L"/x/ILDA/logo.ild";
    // The frame count matters here: the cache entry is written as the name and the count,
    // "logo.ild:25", and the source's last frame is 24.
    logo.frames.resize(25);
    project.ildaCache.Store(L"logo.ild", logo);
    project.cueTimes = {{5000, 0xFF}, {100, 0x00FF00}};

    CLayer& animationLayer = *project.layers[0];
    auto animation = MakeAnimation(0, &animationLayer);
    animation->endTime = 2000;
    auto source = std::make_unique<CIldaSource>();
    source->ildaFileName = L"logo.ild";
    source->animationMode = AnimationMode::TimeBased;
    source->lastIldaFrame = 24;
    source->repeatValue = 2;
    animation->frameSource = std::move(source);
    auto rotate = std::make_shared<CRotate>();
    rotate->zDegreesPerFrame = 7;
    animation->AddEffect(rotate);
    animation->AddEffect(std::make_shared<CScaleTranslate>(0.5f, 2.0f, PointF{10, 20}, 1.0f, 1.0f, PointF{0, 0}, false,
                                                           RepeatType::Frames));
    animationLayer.elements[0] = animation;

    auto ttl = project.AddLayer(LayerType::Ttl, L"ttl-type", L"Shutter");
    auto ttlElement = std::make_shared<CTtlElement>();
    ttlElement->startTime = 100;
    ttlElement->endTime = 200;
    // Written as an unsigned 32-bit number: -1 becomes 4294967295, that is 2^32 - 1, and must come
    // back as -1.
    ttlElement->ttlValue = -1;
    ttl->elements[100] = ttlElement;

    auto dmx = project.AddLayer(LayerType::Dmx, L"dmx-def", L"Spot");
    auto dmxElement = std::make_shared<CDmxElement>(300, dmx.get(), 2);
    dmxElement->endTime = 900;
    auto ramp = std::make_shared<CDmxRamp>();
    ramp->start = 10;
    ramp->end = 200;
    dmxElement->channels[1] = ramp;
    dmx->elements[300] = dmxElement;
    // A DMX element without channels is written as a self-closing tag. It is the edge case where
    // the reader has no child elements to step through.
    auto emptyDmx = std::make_shared<CDmxElement>(1000, dmx.get(), 0);
    emptyDmx->endTime = 1100;
    dmx->elements[1000] = emptyDmx;

    // Inserting at 1 moves the later layers down, giving animation, effect, animation, animation,
    // TTL, DMX. So layers[2] below is the projector layer that used to be at 1, and the sources
    // are written as indices 0 and 2.
    auto effects = project.InsertLayer(1, L"", L"Main Projector");
    auto effectElement = std::make_shared<CEffectElement>();
    effectElement->startTime = 50;
    effectElement->endTime = 60;
    effects->elements[50] = effectElement;
    effects->sources = {project.layers[0].get(), project.layers[2].get()};
    // The sources were assigned directly, so the flags that mark layers as sources have to be
    // recomputed by hand.
    project.UpdateSourceLayerFlags();

    const std::string written = WriteProject(project);
    EXPECT_NE(written.find("<string>logo.ild:25</string>"), std::string::npos);
    EXPECT_NE(written.find("ttlValue=\"4294967295\" ttlElementType=\"SingleValue\""), std::string::npos);
    EXPECT_NE(written.find("<TimedElement startTime=\"1000\" endTime=\"1100\" xsi:type=\"DmxElement\"/>"), std::string::npos);
    // Cues come out in order of time although they were given as 5000 and then 100. The search is
    // case-sensitive, so the startTime attributes do not match it.
    EXPECT_LT(written.find("time=\"100\""), written.find("time=\"5000\""));

    auto read = ReadProject(written);
    EXPECT_EQ(g_currentProject.load(), read.get());
    EXPECT_EQ(read->version, L"2.9.1.0");
    EXPECT_EQ(read->name, L"Round <trip> & co");
    EXPECT_EQ(read->id, project.id);
    EXPECT_EQ(read->frameRate, 24);
    EXPECT_FLOAT_EQ(g_framePeriodMs.load(), 1000.0f / 24.0f);
    EXPECT_EQ(read->audioFile, L"music.wav");
    EXPECT_EQ(read->comments, project.comments);
    EXPECT_EQ(read->ildaCacheList, std::vector<std::wstring>{L"logo.ild:25"});
    EXPECT_EQ(read->cueTimes, project.cueTimes);
    ASSERT_EQ(read->layers.size(), 6u);
    // Reading leaves the sources as indices. Bind later turns them into layer pointers, once all
    // layers exist.
    EXPECT_EQ(read->layers[1]->sourceIndices, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(read->layersByType[LayerType::Effect][0], read->layers[1]);
    EXPECT_EQ(read->layers[4]->typeIndex, 0);
    const auto* ttlRead = dynamic_cast<CTtlElement*>(read->layers[4]->elements.at(100).get());
    ASSERT_NE(ttlRead, nullptr);
    EXPECT_EQ(ttlRead->ttlValue, -1);
    const auto* animationRead = dynamic_cast<CAnimation*>(read->layers[0]->elements.at(0).get());
    ASSERT_NE(animationRead, nullptr);
    EXPECT_EQ(animationRead->effects.size(), 2u);
    EXPECT_NE(dynamic_cast<CIldaSource*>(animationRead->frameSource.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<CDmxElement*>(read->layers[5]->elements.at(1000).get())->channels.empty());
    // Everything read writes back the same, byte for byte, once bound.
    read->ildaCache.Store(L"logo.ild", logo);
    // The file has to be in the cache before this call, or binding would remove the animation. The
    // empty undo stack afterwards shows that nothing was removed.
    read->Bind();
    EXPECT_TRUE(read->undoStack.empty());
    EXPECT_EQ(WriteProject(*read), written);
}

// Versions before the exact grid snapped a time to frame i at i x p ms, p = 1000 / rate in single
// precision, in double and rounded: hours into a show up to several ms off the grid time of
// frame i, after it at 24 fps (1 ms from 1.52 h on), before it at 30. A project they saved
// plays each element from the grid frame its edges were snapped to, as they played it; a project
// saved since keeps its edges where they are.
TEST_F(ProjectTest, OlderProjectsPlayEachElementFromTheGridFramesItsEdgesWereSnappedTo)
{
    // Reproduces the earlier snapping. At 24 fps the single-precision period is about 41.666668
    // instead of 41.666667, so frame 131072 lands on 5461333.5 and rounds to 5461334, while its
    // exact time 5461333.33 gives 5461333.
    const auto earlierSnap = [](int32_t rate, int64_t frame) {
        return int64_t(std::round(double(frame) * double(1000.0f / float(rate))));
    };
    const struct {
        int32_t rate;
        int64_t first;  // the element's first grid frame; it covers three
    } cases[] = {
        {24, 131072},   // 1.52 h: its edges 1 ms after the grid times
        {48, 262144},   // 1.52 h, 1 ms after
        {7, 16384},     // 0.65 h, 1 ms after
        {24, 8640000},  // 100 h, 11 ms after
        {30, 10800000}, // 100 h, 14 ms before
        {25, 9000000},  // 100 h, on the grid
    };
    // Each case puts an animation, a TTL element and a cue on the same snapped times, so that
    // frame playback, device values and cues are all seen to move together.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " frames a second, from grid frame " + std::to_string(c.first));
        const FrameGrid grid(c.rate);
        const int64_t start = earlierSnap(c.rate, c.first), end = earlierSnap(c.rate, c.first + 3);
        const std::string edges = "startTime=\"" + std::to_string(start) + "\" endTime=\"" + std::to_string(end) + "\"";
        const std::string body =
            "<Layers><Layer layerType=\"Animation\" instanceName=\"Main Projector\"><Elements><TimedElement " + edges +
            " xsi:type=\"Animation\"><Effects/><FrameSource xsi:type=\"IldaSource\" firstIldaFrame=\"0\" lastIldaFrame=\"7\""
            " ildaFileName=\"n.ild\" repeatValue=\"0\" animationMode=\"FrameBased\"/></TimedElement></Elements></Layer>"
            "<Layer deviceID=\"ttl\" layerType=\"Ttl\" instanceName=\"Shutter\"><Elements><TimedElement " + edges +
            " xsi:type=\"TtlElement\" ttlValue=\"5\" ttlElementType=\"SingleValue\"/></Elements></Layer></Layers>"
            "<CueTimes><Cue time=\"" + std::to_string(start) + "\" color=\"255\"/></CueTimes>";
        const std::string rate = "frameRate=\"" + std::to_string(c.rate) + "\"";
        // The frame of the element and the TTL value at grid frames first - 1 ... first + 3.
        const auto played = [&](CProject& project) {
            // Frame i of this file has its point at x = i, so the x of a played frame tells which
            // ILDA frame was shown.
            IldaFile numbered;
            numbered.frames.resize(8);
            for (int16_t i = 0; i < 8; ++i) {
                numbered.frames[size_t(i)].isEmpty = false;
                numbered.frames[size_t(i)].points = {LaserPoint{i, 0, 0, 0xFF}};
            }
            project.ildaCache.Store(L"n.ild", numbered);
            project.Bind();
            std::vector<std::pair<int, int32_t>> out;
            // Samples one grid frame before the element, its three frames, and the frame at its
            // end. An empty frame is noted as -1, which no frame of the file uses.
            for (int64_t j = -1; j <= 3; ++j) {
                const auto t = int32_t(grid.TimeOf(c.first + j));
                const LaserFrame frame = project.GetFrameAt(L"Main Projector", t);
                out.emplace_back(frame.points.empty() ? -1 : frame.points[0].x, project.GetTtlValueAt(L"Shutter", t));
            }
            return out;
        };
        // The element starts on its own frame 0 and the TTL value 5 lasts exactly three frames. A
        // start left 1 ms late would turn the second pair into -1 and 0.
        const std::vector<std::pair<int, int32_t>> fromItsFirstFrame = {{-1, 0}, {0, 5}, {1, 5}, {2, 5}, {-1, 0}};

        auto older = ReadProject(ProjectXml(body, rate));
        EXPECT_EQ(played(*older), fromItsFirstFrame);
        // Cues are restored as well as edges, so a cue stays on the element start it was placed
        // at.
        EXPECT_EQ(older->cueTimes.count(int32_t(grid.TimeOf(c.first))), 1u);
        // Saved again, it keeps the grid times and plays the same.
        auto resaved = ReadProject(WriteProject(*older));
        EXPECT_EQ(resaved->layers[1]->elements.begin()->second->startTime, grid.TimeOf(c.first));
        EXPECT_EQ(resaved->layers[1]->elements.begin()->second->endTime, grid.TimeOf(c.first + 3));
        EXPECT_EQ(played(*resaved), fromItsFirstFrame);

        // A project saved since plays its edges as they are: an element from 1 ms after a grid
        // time is not there on that grid frame.
        auto current = ReadProject(ProjectXml(body, rate + " frameGrid=\"exact\""));
        EXPECT_EQ(current->layers[1]->elements.begin()->second->startTime, start);
        EXPECT_EQ(current->cueTimes.count(int32_t(start)), 1u);
        // Applies to the cases where the snapped start lies 1 ms late. Entry 1 is the element's
        // first grid frame, which is sampled 1 ms before the unmoved start and so finds nothing.
        if (start == grid.TimeOf(c.first) + 1) EXPECT_EQ(played(*current)[1], (std::pair<int, int32_t>{-1, 0}));
    }
    // Edges that no earlier snapping gave stay where they are.
    auto older = ReadProject(ProjectXml("<Layers><Layer layerType=\"Ttl\" instanceName=\"T\"><Elements>"
                                        "<TimedElement startTime=\"5461335\" endTime=\"5461460\" xsi:type=\"TtlElement\"/>"
                                        "</Elements></Layer></Layers>",
                                        "frameRate=\"24\""));
    // The earlier snapping put frames 131072 and 131075 at 5461334 and 5461459. These edges are 1
    // ms later than that, so they match no snapped frame and must not be pulled to the nearest
    // one.
    EXPECT_EQ(older->layers[0]->elements.begin()->second->startTime, 5461335);
    EXPECT_EQ(older->layers[0]->elements.begin()->second->endTime, 5461460);
}

// Restoring a project of the single-precision version never spoils a layer: where moving its
// snapped times would make an element empty or inside out, or let it overlap the next one (an
// edge put by hand beside a snapped one), that layer keeps its times; the other layers and the
// cues are restored.
TEST_F(ProjectTest, OlderProjectsKeepTheTimesOfALayerThatMovingWouldSpoil)
{
    // At 30 fps frame 10800000 was snapped to 359999986 and its grid time is 360000000. In the
    // first case the end would move from 360000086 to 360000100, past the next start at 360000091.
    // In the second the start would move to 360000000, past the end at 359999991.
    const struct {
        const char* what;
        int32_t rate;
        int64_t frame;                                  // a grid frame at 100 h
        std::vector<std::pair<int64_t, int64_t>> spoilt; // ms from the earlier snap of that frame
    } cases[] = {
        // At 30 frames a second the earlier snaps lie 14 ms before the grid times there.
        {"the next element starts by hand 5 ms after the end", 30, 10800000, {{0, 100}, {105, 200}}},
        {"the end put by hand 5 ms after the start", 30, 10800000, {{0, 5}}},
        // At 24 they lie 11 ms after.
        {"the start put by hand on the end's grid time", 24, 8640000, {{-11, 0}}},
        {"the start put by hand 2 ms after the end's grid time", 24, 8640000, {{-9, 0}}},
    };
    // At 24 fps the snapped time is 360000011 and the grid time 360000000. Moving the end there
    // makes the third case empty, since its start is already 360000000, and turns the fourth
    // inside out, since its start is 360000002.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameGrid grid(c.rate);
        const EarlierSnapping earlier(c.rate);
        const int64_t s = earlier.TimeOfFrame(c.frame);
        // Two layers of snapped elements show where the file comes from.
        std::vector<std::pair<int64_t, int64_t>> spoilt;
        for (const auto& [from, to] : c.spoilt) spoilt.emplace_back(s + from, s + to);
        // Gives three elements of three frames each, end to end, from 10 frames after the case's
        // frame. With false they are at the earlier snapped times, as saved; with true at the grid
        // times they should be restored to.
        const auto snapped = [&](bool restored) {
            std::vector<std::pair<int64_t, int64_t>> edges;
            for (int64_t k = 0; k < 9; k += 3) {
                const int64_t from = c.frame + 10 + k, to = from + 3;
                edges.emplace_back(restored ? grid.TimeOf(from) : earlier.TimeOfFrame(from), restored ? grid.TimeOf(to) : earlier.TimeOfFrame(to));
            }
            return edges;
        };
        const Times saved{{spoilt, snapped(false), snapped(false)}, {s, earlier.TimeOfFrame(c.frame + 13)}};
        // The refusal applies to one layer and not to the file. The first cue has the same saved
        // time as an edge of the spoilt layer in each case, and it still moves to the grid.
        const Times expected{{spoilt, snapped(true), snapped(true)}, {grid.TimeOf(c.frame), grid.TimeOf(c.frame + 13)}};
        EXPECT_EQ(TimesOf(*ReadProject(TimesXml(saved, c.rate, false))), expected);
    }
}

// The version before the grid mark already put edges and cues on the exact grid. Far into a show
// such a time is often also where the single-precision snapping put a neighbouring frame; the
// file still keeps every time, so that it plays as it did, and saved again it says so.
TEST_F(ProjectTest, ProjectsOnTheGridWithoutTheMarkKeepTheirTimes)
{
    const auto at = [](int32_t rate, int64_t frame) { return FrameGrid(rate).TimeOf(frame); };
    // Frame 99635727 at 48 fps has the grid time 2075744313, which is also where the earlier
    // snapping put frame 99635724. That frame's grid time is 2075744250, the element's own start,
    // so a wrong move would leave the element empty.
    const struct {
        const char* what;
        int32_t rate;
        Times times;
    } cases[] = {
        {"24 fps, 371.7 h: the end where the frame before it was snapped", 24,
         {{{{at(24, 32112638), at(24, 32112641)}}}, {at(24, 32112641)}}},
        {"30 fps, 236.7 h", 30, {{{{at(30, 25559040), at(30, 25559042)}}}, {at(30, 25559042)}}},
        {"48 fps, 576.6 h: the element would become empty", 48, {{{{2075744250, 2075744313}}}, {}}},
        {"60 fps, 115.3 h", 60, {{{{at(60, 24903680), at(60, 24903682)}, {at(60, 24903682), at(60, 24903690)}}}, {}}},
        {"240 fps, 23.1 h", 240, {{{{at(240, 19922940), at(240, 19922949)}}}, {at(240, 19922949)}}},
        {"994 fps, 2.2 min", 994,
         {{{{at(994, 128300), at(994, 128309)}, {at(994, 128309), at(994, 128320)}}}, {at(994, 128300), at(994, 128309)}}},
        // An edge put by hand may lie where that snapping put a frame.
        {"30 fps, 555.6 h: a start where a frame was snapped before, an end put by hand: it would turn inside out", 30,
         {{{{2000000057, 2000000077}}}, {}}},
        {"the same beside elements on the grid", 30,
         {{{{2000000057, 2000000077}, {at(30, 60000010), at(30, 60000020)}}}, {at(30, 60000020)}}},
        {"48 fps from 500 h: layers of elements end to end", 48,
         {{{{at(48, 86400000), at(48, 86400007)}, {at(48, 86400007), at(48, 86400012)}, {at(48, 86400012), at(48, 86400100)}},
           {{at(48, 86400003), at(48, 86400050)}}},
          {at(48, 86400000), at(48, 86400012), at(48, 86400013)}}},
    };
    // Each project is read without the mark, compared, and saved. The second read takes the path
    // for marked files and must give the same times, so one save settles the question for good.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = ReadProject(TimesXml(c.times, c.rate, false));
        // In the 30 fps case the start 2000000057 is where frame 60000004 was once snapped. Moving
        // it to that frame's grid time, 2000000133, would put it after the end at 2000000077, so a
        // match on a single edge proves nothing.
        EXPECT_EQ(TimesOf(*read), c.times);
        const std::string saved = WriteProject(*read);
        EXPECT_NE(saved.find("frameGrid=\"exact\""), std::string::npos);
        EXPECT_EQ(TimesOf(*ReadProject(saved)), c.times);
    }
}

// Random projects of the version that wrote no mark, at 1 to 1000 frames a second and up to the
// end of the time range (596 h): edges and cues on the grid, elements of 1 to 200 frames end to
// end or apart. None of their times moves.
TEST_F(ProjectTest, ProjectsOnTheGridWithoutTheMarkKeepTheirTimesAtAnyRateAndLength)
{
    // A fixed seed gives the same projects in each run. The numbers are reduced with a remainder
    // rather than a standard distribution, whose results may differ between library
    // implementations.
    std::mt19937_64 rng(0x6b76);
    int moved = 0;
    std::string firstMoved;
    for (int i = 0; i < 3000; ++i) {
        const auto rate = static_cast<int32_t>(1 + rng() % 1000);
        const FrameGrid grid(rate);
        // Every other show within its first 10 hours, where most shows end.
        const int64_t last = grid.FrameAt(i % 2 ? int64_t(36000000) : int64_t(INT32_MAX)) - 2500;
        // The 2500 frames held back leave room for what follows: the last element ends at most 996
        // frames after this one and a cue lies at most 999 after it. Even at 1 fps the first ten
        // hours hold 36000 frames, so the divisor stays positive.
        int64_t frame = static_cast<int64_t>(rng() % static_cast<uint64_t>(last));
        Times times;
        for (int layer = 0; layer < 2; ++layer) {
            auto& edges = times.layers.emplace_back();
            int64_t f = frame + static_cast<int64_t>(rng() % 50);
            for (int e = 0; e < 4; ++e) {
                const int64_t end = f + 1 + static_cast<int64_t>(rng() % 200);
                edges.emplace_back(grid.TimeOf(f), grid.TimeOf(end));
                // About half of the elements start exactly where the one before ended. Such a
                // shared edge must come back as the same time on both sides, or a gap or an
                // overlap appears.
                f = end + (rng() % 2 ? 0 : static_cast<int64_t>(rng() % 50));
            }
        }
        for (int cue = 0; cue < 3; ++cue) times.cues.push_back(grid.TimeOf(frame + static_cast<int64_t>(rng() % 1000)));
        // Two cues may fall on the same frame. A project holds one cue per time in ascending
        // order, so the expected list is brought into that form.
        std::sort(times.cues.begin(), times.cues.end());
        times.cues.erase(std::unique(times.cues.begin(), times.cues.end()), times.cues.end());

        auto read = ReadProject(TimesXml(times, rate, false));
        // The count goes up just for a project whose times changed, since the right side of the
        // condition runs only then. The text is kept for the first of them, and the loop goes on
        // so that the final message can give the total.
        if (TimesOf(*read) != times && moved++ == 0)
            firstMoved = std::to_string(rate) + " fps: " + Describe(times) + " read as " + Describe(TimesOf(*read));
    }
    EXPECT_EQ(moved, 0) << "of 3000, the first: " << firstMoved;
}

// Random projects of the single-precision version, at 1 to 1000 frames a second and up to the end
// of the time range: edges and cues where its snapping put the times a user picked. A time off
// the grid shows where such a file comes from: then each time moves to the grid time of the frame
// it was snapped to. A file with every time on the grid (far into a show, where that snapping
// lands on other frames' grid times) cannot be told from one of the version after it and keeps
// its times.
TEST_F(ProjectTest, OlderProjectsAreRestoredOntoTheGridAtAnyRateAndLength)
{
    // Another fixed seed, so that a failing project can be reproduced, and so that the counts
    // checked at the end are the same in each run.
    std::mt19937_64 rng(0x6b77);
    int shown = 0, onTheGrid = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto rate = static_cast<int32_t>(1 + rng() % 1000);
        const FrameGrid grid(rate);
        const EarlierSnapping earlier(rate);
        // An hour of a show, every other one within its first 10 hours.
        const int64_t from = static_cast<int64_t>(rng() % uint64_t(i % 2 ? 36000000 : INT32_MAX - 3700000));
        // Each entry pairs the saved time with the frame it was snapped to. The frame is kept
        // because it cannot always be recovered from the time: far into a show the same time may
        // be the grid time of another frame. The starting point leaves 3700000 ms below the limit,
        // so a pick up to an hour later still fits in 32 bits.
        std::vector<std::pair<int64_t, int64_t>> snapped;  // time, frame
        for (int k = 0; k < 14; ++k) {
            const auto t = static_cast<int32_t>(from + static_cast<int64_t>(rng() % 3600000));
            snapped.emplace_back(earlier.Snap(t), earlier.Frame(t));
        }
        // Fourteen picks are drawn because some may snap to the same frame. Sorting and removing
        // duplicates leaves strictly ordered times, and eight of them are needed for the layout
        // below.
        std::sort(snapped.begin(), snapped.end());
        snapped.erase(std::unique(snapped.begin(), snapped.end()), snapped.end());
        ASSERT_GE(snapped.size(), 8u);
        snapped.resize(8);
        // Lays eight ordered times out as two layers and three cues, using each time at least
        // once. The first layer has two elements end to end and then a gap; the second starts at
        // an edge of the first. The argument maps an index to a time, so the saved and the
        // expected project get the same shape.
        const auto build = [&](auto time) {
            return Times{{{{time(0), time(1)}, {time(1), time(2)}, {time(3), time(4)}}, {{time(2), time(5)}, {time(6), time(7)}}},
                         {time(0), time(4), time(7)}};
        };
        const Times saved = build([&](size_t k) { return snapped[k].first; });
        // A time is on the grid when converting it to a frame and back returns it unchanged. One
        // time that fails this is enough to show which version wrote the file, and then the times
        // that happen to lie on the grid move too.
        const bool offTheGrid = std::any_of(snapped.begin(), snapped.end(), [&](const auto& s) { return grid.TimeOf(grid.FrameAt(s.first)) != s.first; });
        const Times expected = offTheGrid ? build([&](size_t k) { return grid.TimeOf(snapped[k].second); }) : saved;
        // Counts which of the two expectations applied, so the test can show at the end that it
        // tried both.
        ++(offTheGrid ? shown : onTheGrid);

        auto read = ReadProject(TimesXml(saved, rate, false));
        ASSERT_EQ(TimesOf(*read), expected) << rate << " fps, saved " << Describe(saved);
    }
    // Both kinds are common enough to be tried.
    EXPECT_GT(shown, 1000);
    EXPECT_GT(onTheGrid, 100);
}

// A project under construction must not publish itself before the whole document is read. Most
// cases give a valid rate of 60 and fail later, so publishing early would leave a period of about
// 16.7 ms instead of the current project's 40.
TEST_F(ProjectTest, ReadingFailuresKeepTheCurrentProjectAndPeriod)
{
    CProject current(L"Current", 25, L"", L"");
    struct Case {
        std::string attributes;
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {"frameRate=\"60\"", "<CueTimes><Cue time=\"5\"/></CueTimes>", "Unable to load cue."},
        {"frameRate=\"60\"", "<CueTimes><Cue color=\"5\"/></CueTimes>", "Unable to load cue."},
        {"frameRate=\"x\"", "", "invalid stoi argument"},
        {"frameRate=\"99999999999\"", "", "stoi argument out of range"},
        {"frameRate=\"60\"", "<Layers><Layer><int>1</int></Layer></Layers>", "Invalid layer."},
        {"frameRate=\"60\"", "<Layers><Layer><SourceLayers><int>x</int></SourceLayers></Layer></Layers>", "invalid stol argument"},
        {"frameRate=\"60\"", "<Layers><Layer><Elements><TimedElement xsi:type=\"TtlElement\" startTime=\"q\"/></Elements></Layer></Layers>",
         "invalid stoi argument"},
        {"frameRate=\"60\"", "<Layers><Layer><Elements><TimedElement xsi:type=\"Animation\"><Effects><Effect/></Effects></TimedElement>"
                             "</Elements></Layer></Layers>",
         "Incomplete effect element."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The exact message is compared and not just the exception type, so a case cannot pass by
        // failing somewhere other than intended.
        try {
            ReadProject(ProjectXml(c.body, c.attributes));
            ADD_FAILURE() << "read";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // Checked after each case, because one failed read that replaced the current project would
        // otherwise spoil the cases after it unnoticed.
        EXPECT_EQ(g_currentProject.load(), &current);
        EXPECT_FLOAT_EQ(g_framePeriodMs.load(), 40.0f);
    }
}

TEST_F(ProjectTest, HostileValuesReadAsUsableOnes)
{
    struct Case {
        std::string attributes;
        int32_t rate;
    };
    // A missing, zero or negative rate becomes 30, which keeps the period finite and positive.
    // Leading blanks and trailing text are ignored, so " 50x" reads as 50; text without any
    // leading number is an error instead, as the test of reading failures shows.
    for (const Case& c : {Case{"", 30}, Case{"frameRate=\"0\"", 30}, Case{"frameRate=\"-5\"", 30}, Case{"frameRate=\" 50x\"", 50}}) {
        auto project = ReadProject(ProjectXml("", c.attributes));
        EXPECT_EQ(project->frameRate, c.rate) << c.attributes;
        EXPECT_FLOAT_EQ(g_framePeriodMs.load(), 1000.0f / float(c.rate));
    }
    // Cue numbers are read leniently; a later cue at the same time wins.
    auto project = ReadProject(ProjectXml("<CueTimes><Cue time=\"12ms\" color=\"red\"/><Cue time=\" -3\" color=\"7\"/>"
                                          "<Cue time=\"12\" color=\"255\"/><Cue time=\"99999999999\" color=\"1\"/></CueTimes>"));
    // "12ms" reads as 12, and its colour is replaced by the later cue at 12. The time 99999999999
    // is capped at INT32_MAX, whereas the same number as a frame rate makes the read fail.
    EXPECT_EQ(project->cueTimes, (std::map<int32_t, uint32_t>{{-3, 7}, {12, 255}, {INT32_MAX, 1}}));
}

// The first element has an unknown type and carries nested children, so the reader has to step
// over its whole subtree to find the next sibling. The last has no type at all and is dropped the
// same way. What lies between them must still be read and play.
TEST_F(ProjectTest, UnknownElementsAreSkippedAndTheLayerReadsOn)
{
    auto project = ReadProject(ProjectXml(
        "<Layers><Layer layerType=\"Ttl\" instanceName=\"T\"><Elements>"
        "<TimedElement startTime=\"0\" endTime=\"10\" xsi:type=\"Laserium\"><Effects><Effect xsi:type=\"Rotate\"/></Effects></TimedElement>"
        "<TimedElement startTime=\"20\" endTime=\"30\" xsi:type=\"TtlElement\" ttlValue=\"3\"/>"
        "<TimedElement startTime=\"40\" endTime=\"50\"/>"
        "</Elements></Layer></Layers>"));
    ASSERT_EQ(project->layers.size(), 1u);
    EXPECT_EQ(project->layers[0]->elements.size(), 1u);
    EXPECT_EQ(project->GetTtlValueAt(L"T", 25), 3);
}

TEST_F(ProjectTest, LoadIldaFilesReadsPlainNamesAndListsTheRest)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "ILDA");
    WriteIlda(dir / "ILDA" / "logo.ild", 4);
    WriteIlda(dir / "ILDA" / "Beam.ILD", 2);
    WriteIlda(dir / "outside.ild", 1);

    auto ok = ReadProject(ProjectXml("<IldaFileCache><string>logo.ild</string><string>beam.ild:2</string></IldaFileCache>"));
    // The folder has to be set before loading, because the listed names are looked up in its ILDA
    // subfolder.
    ok->folder = dir.Wide("");
    ok->LoadIldaFiles();
    // Files are cached under the name in the project's list and not the name on disk: beam.ild
    // stands for Beam.ILD. The paths come back sorted, not in the order of the list.
    EXPECT_EQ(ok->GetIldaFilePaths(), (std::vector<std::wstring>{L"beam.ild", L"logo.ild"}));
    // Lookups ignore letter case, and each acquisition raises the use count. The two calls here
    // account for the count of 2 below.
    ASSERT_NE(ok->AcquireIldaFile(L"LOGO.ILD"), nullptr);
    EXPECT_EQ(ok->AcquireIldaFile(L"LOGO.ILD")->frames.size(), 4u);
    EXPECT_EQ(ok->ildaCache.Find(L"logo.ild")->useCount, 2);

    const auto pipe = MakeNamedPipe(dir / "ILDA" / "pipe.ild");
    std::filesystem::create_symlink("/dev/zero", dir / "ILDA" / "zero.ild");
    auto bad = ReadProject(ProjectXml("<IldaFileCache><string>logo.ild:3</string><string>logo.ild:x</string>"
                                      "<string>gone.ild</string><string>../outside.ild</string><string>ILDA\\logo.ild</string>"
                                      "<string>" + PathToUtf8(dir / "outside.ild") + "</string><string>beam.ild:2</string>"
                                      "<string>pipe.ild</string><string>Zero.ild</string></IldaFileCache>"));
    bad->folder = dir.Wide("");
    // Turns either outcome into a string, so that a load that succeeds by mistake shows up as
    // "loaded" in the comparison.
    const std::string error = CallBesidePipe(pipe, [&] {
        try {
            bad->LoadIldaFiles();
            return std::string("loaded");
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
    });
    // Names are reported in list order without their frame count, so logo.ild appears twice: once
    // for a count of 3 where the file has 4 frames, once for a count that is no number. The good
    // entry beam.ild:2 is left out, and one bad entry does not end the check of the rest.
    EXPECT_EQ(error, "The following files are corrupt or missing.\r\nlogo.ild\r\nlogo.ild\r\ngone.ild\r\n"
                     "../outside.ild\r\nILDA\\logo.ild\r\n" + PathToUtf8(dir / "outside.ild") + "\r\npipe.ild\r\nZero.ild\r\n");
}

TEST_F(ProjectTest, BindDropsElementsWithoutTheirFilesBadSourceIndicesAndCycles)
{
    auto project = ReadProject(ProjectXml(
        "<Layers>"
        "<Layer layerType=\"Animation\"><Elements>"
        "<TimedElement startTime=\"0\" endTime=\"100\" xsi:type=\"Animation\"><Effects/><FrameSource xsi:type=\"IldaSource\" ildaFileName=\"gone.ild\"/></TimedElement>"
        "<TimedElement startTime=\"100\" endTime=\"200\" xsi:type=\"Animation\"><Effects/></TimedElement>"
        "</Elements></Layer>"
        "<Layer layerType=\"Effect\"><SourceLayers><int>0</int><int>1</int><int>2</int><int>-1</int><int>9</int><int>0</int></SourceLayers></Layer>"
        "<Layer layerType=\"Effect\"><SourceLayers><int>1</int></SourceLayers></Layer>"
        "</Layers>"));
    // Nothing was put in the cache, so the first animation's file cannot be found and the element
    // is removed. The second has no frame source, refers to no file and stays.
    project->Bind();
    const auto& layers = project->layers;
    EXPECT_EQ(layers[0]->elements.size(), 1u);
    EXPECT_EQ(layers[0]->elements.count(100), 1u);
    // The removal goes onto the undo stack as an ordinary action, which lets the user bring the
    // element back.
    ASSERT_EQ(project->undoStack.size(), 1u);
    auto* removal = dynamic_cast<CRemoveElementAction*>(project->undoStack.back().get());
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(removal->layer, layers[0]);
    EXPECT_EQ(removal->element->startTime, 0);
    // Layer 1 keeps 0 and 2 (itself, out-of-range and repeated indices dropped); layer 2 would
    // close a cycle through layer 1 and keeps nothing.
    EXPECT_EQ(layers[1]->sources, (std::vector<CLayer*>{layers[0].get(), layers[2].get()}));
    EXPECT_TRUE(layers[2]->sources.empty());
    // The flags follow the sources that were kept: layer 1 draws layers 0 and 2, and since layer 2
    // lost its link to layer 1, layer 1 is a source of nothing.
    EXPECT_TRUE(layers[0]->isSourceLayer);
    EXPECT_FALSE(layers[1]->isSourceLayer);
    EXPECT_TRUE(layers[2]->isSourceLayer);
    // An unbound frame source gives an empty frame; evaluation of the rest ends.
    EXPECT_TRUE(project->GetFrameAt(L"Main Projector", 150).isEmpty);

    removal->Undo(true);
    EXPECT_EQ(layers[0]->elements.count(0), 1u);
}

// The probe animation draws a single point: x is the time since the element began and y its length
// in milliseconds. At 600 the element from 500 to 1000 gives (100, 500), so a point tells which
// element it came from and when it was evaluated.
TEST_F(ProjectTest, FrameOfAProjectorJoinsItsLayersWithBlankedTravel)
{
    CProject project(L"P", 30, L"", L"");
    auto& layers = project.layers;
    ProbeAnimation(*layers[0], 0, 1000, 0x0000FF);
    ProbeAnimation(*layers[1], 500, 1000, 0x00FF00);
    layers[2]->instanceName = L"Side";
    ProbeAnimation(*layers[2], 0, 1000, 0xFF0000);

    // An unknown projector gives an empty frame rather than an error. Projector names are compared
    // with letter case, and an element is no longer drawn at its end time, 1000.
    const LaserFrame none = project.GetFrameAt(L"Nobody", 600);
    EXPECT_TRUE(none.isEmpty);
    EXPECT_TRUE(none.points.empty());
    EXPECT_TRUE(project.GetFrameAt(L"main projector", 600).isEmpty);
    EXPECT_TRUE(project.GetFrameAt(L"Main Projector", 1000).isEmpty);

    const LaserFrame one = project.GetFrameAt(L"Main Projector", 100);
    ASSERT_EQ(one.points.size(), 1u);
    EXPECT_EQ(one.points[0], (LaserPoint{100, 1000, 0, 0x0000FF}));

    // Upper layer first, then blanked travel, then the lower layer's points.
    const LaserFrame both = project.GetFrameAt(L"Main Projector", 600);
    EXPECT_FALSE(both.isEmpty);
    ASSERT_GE(both.points.size(), 3u);
    EXPECT_EQ(both.points.front(), (LaserPoint{600, 1000, 0, 0x0000FF}));
    EXPECT_EQ(both.points.back(), (LaserPoint{100, 500, 0, 0x00FF00}));
    // The points between the first and the last are travel from one layer's figure to the next.
    // They have to be dark, or the beam would draw a visible line between the two.
    for (size_t i = 1; i + 1 < both.points.size(); ++i) EXPECT_EQ(both.points[i].colour, 0u);

    const LaserFrame side = project.GetFrameAt(L"Side", 600);
    ASSERT_EQ(side.points.size(), 1u);
    EXPECT_EQ(side.points[0].colour, 0xFF0000u);
}

// A layer used as a source is left out when the projector's layers are joined and appears through
// the effect layer instead. Otherwise its figure would be drawn twice, once plain and once with
// the effects.
TEST_F(ProjectTest, SourceLayersDrawOnlyThroughTheirEffectLayer)
{
    CProject project(L"P", 30, L"", L"");
    ProbeAnimation(*project.layers[0], 0, 3000, 0x0000FF);
    ProbeAnimation(*project.layers[1], 0, 3000, 0x00FF00);
    auto effects = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    effects->sources = {project.layers[0].get()};
    // Without this call layer 0 would not be flagged as a source and would still draw by itself.
    project.UpdateSourceLayerFlags();
    auto element = std::make_shared<CEffectElement>();
    element->startTime = 1000;
    element->endTime = 2000;
    element->layer = effects.get();
    auto rotate = std::make_shared<CRotate>();
    rotate->zDegreesOffset = 180;
    element->AddEffect(rotate);
    effects->elements[1000] = element;

    // Between effect elements the source passes through unchanged, after layer 1's frame.
    LaserFrame frame = project.GetFrameAt(L"Main Projector", 500);
    EXPECT_EQ(frame.points.front(), (LaserPoint{500, 3000, 0, 0x00FF00}));
    EXPECT_EQ(frame.points.back(), (LaserPoint{500, 3000, 0, 0x0000FF}));
    // Inside the effect element the source goes through its chain (turned half a circle).
    frame = project.GetFrameAt(L"Main Projector", 1500);
    const LaserPoint turned = frame.points.back();
    EXPECT_EQ(turned.colour, 0x0000FFu);
    // Half a turn takes (1500, 3000) to (-1500, -3000). The tolerance of 1 allows for rounding in
    // the rotation.
    EXPECT_NEAR(turned.x, -1500, 1);
    EXPECT_NEAR(turned.y, -3000, 1);
    // Without sources an effect element gives an empty frame, and so does the layer between.
    effects->sources.clear();
    project.UpdateSourceLayerFlags();
    frame = project.GetFrameAt(L"Main Projector", 1500);
    EXPECT_EQ(frame.points.front().colour, 0x0000FFu);  // layer 0 draws by itself again
    EXPECT_TRUE(effects->GetFrameAt(1500).isEmpty);
    EXPECT_TRUE(effects->GetFrameAt(500).isEmpty);
}

TEST_F(ProjectTest, SourcesSharedAlongManyPathsAreEvaluatedABoundedNumberOfTimes)
{
    // Layer k draws layers k - 1 and k - 2: the paths double with every layer (a file can say so).
    CProject project(L"P", 30, L"", L"");
    // Casting to a reference throws if the frame source is of another type, so the call count read
    // below is surely that of the probe.
    auto& probe = dynamic_cast<ProbeSource&>(*ProbeAnimation(*project.layers[0], 0, 1000)->frameSource);
    for (int k = 3; k < 60; ++k) {
        auto layer = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
        // Layer 3 draws layers 2 and 0, layer 4 draws 3 and 1, and so on. Layer 6 reaches the
        // probe in layer 0 by 2 paths, layer 7 by 3, layer 8 by 4 and layer 9 by 6. The growth is
        // exponential, so without a limit on visits the evaluation would not end in useful time.
        layer->sources = {project.layers[size_t(k - 1)].get(), project.layers[size_t(k - 3)].get()};
    }
    project.UpdateSourceLayerFlags();
    const LaserFrame frame = project.GetFrameAt(L"Main Projector", 10);
    EXPECT_FALSE(frame.isEmpty);
    // Both the work and the size of the result have to stay within a multiple of the same limit,
    // while the frame still shows something.
    EXPECT_LE(probe.calls.load(), kMaxLayerVisits);
    EXPECT_LE(frame.points.size(), size_t(2 * kMaxLayerVisits));
}

// Frames are evaluated repeatedly during playback, so a caller keeps its output frame and scratch
// buffers from call to call. The first call may allocate; the second must find enough room.
TEST_F(ProjectTest, WarmFrameEvaluationReusesItsBuffers)
{
    CProject project(L"P", 30, L"", L"");
    ProbeAnimation(*project.layers[0], 0, 3000);
    ProbeAnimation(*project.layers[1], 0, 3000);
    EvalScratch scratch;
    LaserFrame out;
    project.GetFrameInto(L"Main Projector", 10, out, scratch);
    const LaserPoint* storage = out.points.data();
    const size_t capacity = out.points.capacity();
    project.GetFrameInto(L"Main Projector", 20, out, scratch);
    // The same address and capacity show that the point buffer was not reallocated. The x of 20
    // shows that it was filled anew rather than left from the call before.
    EXPECT_EQ(out.points.data(), storage);
    EXPECT_EQ(out.points.capacity(), capacity);
    EXPECT_EQ(out.points.front().x, 20);
}

// Two layers name the same device and the upper one decides alone. At 50 it has no element, and
// the value is 0 although the lower layer holds 9 there.
TEST_F(ProjectTest, TtlAndDmxValuesComeFromTheFirstLayerOfTheDevice)
{
    CProject project(L"P", 30, L"", L"");
    auto ttl = project.AddLayer(LayerType::Ttl, L"type", L"Shutter");
    auto later = project.AddLayer(LayerType::Ttl, L"type", L"Shutter");
    auto value = std::make_shared<CTtlElement>();
    value->startTime = 100;
    value->endTime = 200;
    value->ttlValue = 5;
    ttl->elements[100] = value;
    auto other = std::make_shared<CTtlElement>();
    other->endTime = 1000;
    other->ttlValue = 9;
    later->elements[0] = other;
    auto dmx = project.AddLayer(LayerType::Dmx, L"def", L"Spot");
    auto element = std::make_shared<CDmxElement>(0, dmx.get(), 3);
    element->endTime = 1000;
    element->channels[0] = std::make_shared<CDmxConstant>(77);
    auto ramp = std::make_shared<CDmxRamp>();
    ramp->end = 200;
    element->channels[2] = ramp;
    dmx->elements[0] = element;

    struct TtlCase {
        std::wstring device;
        int32_t t;
        int32_t value;
    };
    for (const TtlCase& c : {TtlCase{L"Shutter", 150, 5}, TtlCase{L"Shutter", 50, 0}, TtlCase{L"Shutter", 200, 0},
                             TtlCase{L"shutter", 150, 0}, TtlCase{L"Spot", 150, 0}})
        EXPECT_EQ(project.GetTtlValueAt(c.device, c.t), c.value) << c.t;

    // 512 values are asked for but the element has three channels, so three come back: the
    // constant 77, 0 for the channel without a value, and the ramp from 0 to 200 halfway through,
    // 100.
    EXPECT_EQ(project.GetDmxValuesAt(L"Spot", 500, 512), (std::vector<uint8_t>{77, 0, 100}));
    // Where no element plays, or the device is unknown, the result is as many zeros as were asked
    // for. A negative count gives an empty list instead of an enormous one.
    EXPECT_EQ(project.GetDmxValuesAt(L"Spot", 1000, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(project.GetDmxValuesAt(L"Nobody", 500, 6), std::vector<uint8_t>(6, 0));
    EXPECT_TRUE(project.GetDmxValuesAt(L"Nobody", 500, -1).empty());
}

TEST_F(ProjectTest, LayerOperationsKeepIndicesAndSourcesInStep)
{
    CProject project(L"P", 30, L"", L"");
    auto ttl = project.AddLayer(LayerType::Ttl, L"t", L"T");
    EXPECT_EQ(ttl->flatIndex, 3);
    EXPECT_EQ(ttl->typeIndex, 0);
    auto lower = project.InsertLayer(4, L"", L"Main Projector");  // at the end
    auto upper = project.InsertLayer(1, L"", L"Main Projector");
    // A negative position is clamped to the front. The order is now clamped, animation, upper,
    // animation, animation, TTL, lower.
    auto clamped = project.InsertLayer(-7, L"", L"X");
    ASSERT_EQ(project.layers.size(), 7u);
    EXPECT_EQ(project.layers[0], clamped);
    EXPECT_EQ(project.layers[2], upper);
    for (size_t i = 0; i < project.layers.size(); ++i) EXPECT_EQ(project.layers[i]->flatIndex, int32_t(i));
    const auto& effects = project.layersByType[LayerType::Effect];
    // The list per type follows the order in the project and not the order of creation, in which
    // lower came first. The type index is the position in this list.
    ASSERT_EQ(effects, (std::vector<std::shared_ptr<CLayer>>{clamped, upper, lower}));
    for (size_t i = 0; i < effects.size(); ++i) EXPECT_EQ(effects[i]->typeIndex, int32_t(i));

    CLayer* source = project.layers[1].get();
    upper->sources = {source, project.layers[3].get()};
    lower->sources = {source};
    project.UpdateSourceLayerFlags();
    EXPECT_TRUE(source->isSourceLayer);
    // Removing an effect layer must refresh the flags of what it drew. Its other source has no
    // user left, moves up to index 2 and becomes an ordinary layer.
    project.RemoveLayer(upper);
    EXPECT_TRUE(source->isSourceLayer);  // lower still uses it
    EXPECT_FALSE(project.layers[2]->isSourceLayer);
    // This copy keeps the layer alive after its removal, so that it can be passed in a second time
    // below.
    auto removedSource = project.layers[1];
    project.RemoveLayer(removedSource);
    // Sources are raw pointers, so a removed layer has to be taken out of the lists of others, or
    // they would point to freed memory.
    EXPECT_TRUE(lower->sources.empty());
    ASSERT_EQ(project.layers.size(), 5u);
    for (size_t i = 0; i < project.layers.size(); ++i) EXPECT_EQ(project.layers[i]->flatIndex, int32_t(i));
    EXPECT_EQ(project.layersByType[LayerType::Animation].size(), 2u);
    EXPECT_EQ(project.layersByType[LayerType::Animation][1]->typeIndex, 1);
    project.RemoveLayer(removedSource);  // no longer there: nothing
    EXPECT_EQ(project.layers.size(), 5u);
}

// The three kinds of list follow different rules. Projector names come from animation layers,
// without duplicates or empty names. The TTL and DMX lists have one entry per layer, so a repeated
// or empty name stays in.
TEST_F(ProjectTest, NameAndDeviceLists)
{
    CProject project(L"P", 30, L"", L"");
    project.layers[1]->instanceName = L"Left";
    project.layers[2]->instanceName = L"";
    project.AddLayer(LayerType::Effect, L"", L"Effects only");
    project.AddLayer(LayerType::Ttl, L"u401", L"Fog");
    project.AddLayer(LayerType::Ttl, L"u401", L"Fog");
    project.AddLayer(LayerType::Dmx, L"spot-def", L"");
    EXPECT_EQ(project.GetProjectorNames(), (std::vector<std::wstring>{L"Main Projector", L"Left"}));
    EXPECT_EQ(project.GetTtlDeviceNames(), (std::vector<std::wstring>{L"Fog", L"Fog"}));
    EXPECT_EQ(project.GetDmxDeviceNames(), std::vector<std::wstring>{L""});
    const auto ttl = project.GetTtlDeviceConfigurations();
    ASSERT_EQ(ttl.size(), 2u);
    EXPECT_EQ(ttl[1]->id, L"u401");
    EXPECT_EQ(ttl[1]->instanceName, L"Fog");
    const auto dmx = project.GetDmxDeviceConfigurations();
    ASSERT_EQ(dmx.size(), 1u);
    EXPECT_EQ(dmx[0].id, L"spot-def");
}

// Four selections lead to three calls. The second repeats the current selection without forcing
// and is silent; the third repeats it with force and is reported again.
TEST_F(ProjectTest, SelectionTellsTheTimelineWhenItChangesOrIsForced)
{
    CProject project(L"P", 30, L"", L"");
    FakeTimeline timeline;
    project.timeline = &timeline;
    CLayer& layer = *project.layers[0];
    layer.panelId = 42;
    auto element = ProbeAnimation(layer, 0, 100);
    EXPECT_EQ(layer.SelectElement(element, false), element);
    EXPECT_EQ(project.SelectElement(&layer, element, false), element);
    project.SelectElement(&layer, element, true);
    project.SelectElement(nullptr, nullptr, false);
    ASSERT_EQ(timeline.calls.size(), 3u);
    EXPECT_EQ(timeline.calls[0], (std::pair<uint64_t, CTimedElement*>{42, element.get()}));
    EXPECT_EQ(timeline.calls[1].second, element.get());
    // Clearing the selection is reported too, with panel 0 and no element, so the timeline can
    // remove its highlight.
    EXPECT_EQ(timeline.calls[2], (std::pair<uint64_t, CTimedElement*>{0, nullptr}));
    EXPECT_EQ(project.selectedLayer, nullptr);
}

TEST_F(ProjectTest, ActionsAreOwnedNewestLast)
{
    // Each recorder writes its number when destroyed, which makes both the ownership and the order
    // of destruction visible.
    struct Recorder : CAction {
        Recorder(std::vector<int>& log, int n) : log(log), n(n) {}
        ~Recorder() override { log.push_back(n); }
        void Do(bool) override {}
        void Undo(bool) override {}
        std::vector<int>& log;
        int n;
    };
    // Declared outside the block, because the recorders hold a reference to it and write to it
    // while the project is being destroyed.
    std::vector<int> log;
    {
        CProject project(L"P", 30, L"", L"");
        project.PushAction(std::make_unique<Recorder>(log, 1));
        // A null action is ignored and takes no place on the stack, so code that undoes the last
        // entry need not check for one.
        project.PushAction(nullptr);
        project.PushAction(std::make_unique<Recorder>(log, 2));
        EXPECT_EQ(project.undoStack.size(), 2u);
    }
    // The newest action goes first. A later action may depend on what an earlier one holds, so the
    // stack is taken down in reverse.
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

// Registration files a reader function under the XML type name, which is matched with letter case.
// The function expects a reader standing on the root element and returns a general document, so
// the test casts it back to a project.
TEST_F(ProjectTest, TheDocumentKindsReadProjects)
{
    CDocumentKinds kinds;
    RegisterProjectDocument(kinds);
    const DocumentXmlReader* read = kinds.FindByXmlType(L"Project");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(kinds.FindByXmlType(L"project"), nullptr);
    auto reader = ReaderOnRoot(ProjectXml("<Name>Read by kind</Name>"));
    auto document = (*read)(*reader);
    auto* project = dynamic_cast<CProject*>(document.get());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->name, L"Read by kind");
}
