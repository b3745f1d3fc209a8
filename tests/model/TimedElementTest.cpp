/*
 * Checks how a timeline element turns a time into a frame, into effect timing and into strip
 * pixels, and how it is written, read and copied. Most tests place a probe animation on the
 * fixture's layer, ask for a frame or a strip, and compare what the probe was given or what was
 * drawn. The zoom is process-wide state: the fixture sets it so high that ordinary strips shrink
 * to nothing, and tests about strips store their own value before they render. Strips are rendered
 * here with StartThumbnailRender(false), which finishes before it returns, so the results can be
 * read at once.
 */
#include "model/TimedElement.h"

#include <gtest/gtest.h>

#include <system_error>

#include "model/GeometricEffects.h"
#include "tests/model/ModelTestUtil.h"
#include "tests/model/ProjectTestUtil.h"

using namespace projecttest;

namespace {

// Passes the path through and remembers the timing it was given.
class TimingProbe : public CEffect {
public:
    std::wstring GetName() const override { return L"Timing"; }
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override
    {
        output = input;
        total = totalFrames;
        index = frameIndex;
        rate = frameRate;
    }
    int32_t GetImageIndex() const override { return 0; }
    // A clone starts with fresh timing fields. The tests keep a pointer to the very probe they
    // added and read that one.
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<TimingProbe>(); }
    void WriteXml(XmlWriter& writer) const override { writer.XsiTypeAttribute(L"Timing"); }
    void CopyFrom(const CEffect&) override {}
    // Mutable because ApplyInto is const. No case expects -99, so a field that still holds it
    // shows that the effect was not called.
    mutable int32_t total = -99, index = -99, rate = -99;
};

class TimedElementTest : public ::testing::Test {
protected:
    // Width is milliseconds x 100 / zoom, so at this zoom an element of a few seconds is less than
    // a pixel wide and has no strip to render.
    void SetUp() override { g_timelineZoom.store(INT32_MAX); }
    ProcessStateGuard guard;
    CProject project{L"P", 30, L"", L""};
    CLayer& layer = *project.layers[0];
};

// The element as written, without the writer's line breaks and indentation.
std::string WrittenElement(const CTimedElement& element)
{
    const std::string text = modeltest::Body(modeltest::Written([&](XmlWriter& w) {
        // The caller opens and closes the element, because WriteXml adds just the attributes and
        // the content to the one that is open.
        w.StartElement(L"TimedElement");
        element.WriteXml(w);
        w.EndElement();
    }));
    std::string out;
    bool lineStart = false;
    // A line break is dropped and starts the skipping of spaces, which the first other character
    // ends. Spaces inside a line, such as those between attributes, are kept.
    for (char ch : text) {
        if (ch == '\n') {
            lineStart = true;
        } else if (!(lineStart && ch == ' ')) {
            lineStart = false;
            out += ch;
        }
    }
    return out;
}

}  // namespace

TEST_F(TimedElementTest, EffectTimingRoundsTotalFramesAndCountsTheIndexOnTheFrameGrid)
{
    struct Case {
        int32_t start, end, t;
        // The end is exclusive. 0..1017 holds frame 0 up to frame 30 at 1000 ms, hence 31, since
        // frame 31 would be at 1033. Time 965 comes before frame 29 at 967, so its index is 28.
        // For -200..100 the grid frames run from -6 to 2, which makes 9, and -100 is frame -3,
        // thus index 3. The widest case has a length of 4294967295 ms, which a 32-bit subtraction
        // cannot hold.
        int32_t total, index;
    };
    // 30 frames per second: frame k of the grid at k x 33.33 ms rounded (0, 33, 67, 100 ...).
    // The element's frames are the grid frames within it; a time is in the last grid frame at
    // or before it, so the compiler's sample of each frame finds that frame.
    const Case cases[] = {
        {0, 1000, 0, 30, 0},       {0, 1000, 999, 30, 29},    {0, 1017, 31, 31, 0},   {0, 1017, 33, 31, 1},
        {0, 1017, 34, 31, 1},      {0, 1000, 965, 30, 28},    {0, 1000, 967, 30, 29},
        {0, 50, 49, 2, 1},         // 0 and 33 lie within
        {0, 49, 0, 2, 0},          {1000, 1016, 1000, 1, 0},  {-200, 100, -100, 9, 3},
        {-200, 100, 99, 9, 8},     // a length off the grid: its last ms keeps the frame it lies in
        {1010, 1100, 1020, 2, 0},  // before its first grid frame (1033), an element shows its first
        {INT32_MIN, INT32_MAX, 0, 128849019, 64424509},  // counted over the whole element
    };
    for (const Case& c : cases) {
        auto animation = ProbeAnimation(layer, c.start, c.end);
        auto probe = std::make_shared<TimingProbe>();
        animation->AddEffect(probe);
        // With -1 the effect runs on the source's frame. The returned frame is not needed, as the
        // probe keeps the timing.
        animation->GetFrameAt(c.t, -1);
        EXPECT_EQ(probe->total, c.total) << c.start << ".." << c.end;
        EXPECT_EQ(probe->index, c.index) << c.t;
        EXPECT_EQ(probe->rate, 30);
        // n = 0 leaves the source's frame unchanged and calls no effect.
        probe->total = -99;
        const LaserFrame raw = animation->GetFrameAt(c.t, 0);
        EXPECT_EQ(probe->total, -99);
        EXPECT_EQ(raw.points.size(), 1u);
    }
}

TEST_F(TimedElementTest, AnimationFrameIsTheSourceAtElementTimeOnlyInside)
{
    auto animation = ProbeAnimation(layer, 1000, 3000);
    // An element covers its start but not its end: 999 is one ms too early and 3000 is the end
    // itself.
    EXPECT_TRUE(animation->GetFrameAt(999, -1).isEmpty);
    EXPECT_TRUE(animation->GetFrameAt(3000, -1).isEmpty);
    const LaserFrame frame = animation->GetFrameAt(1500, -1);
    ASSERT_EQ(frame.points.size(), 1u);
    // The x of 500 is the time since the start, 1500 - 1000, and the y of 2000 equals the
    // element's length, 3000 - 1000.
    EXPECT_EQ(frame.points[0], (LaserPoint{500, 2000, 0, 0xFF}));
    // An animation that has lost its source answers with an empty frame, even inside its time
    // range.
    animation->frameSource.reset();
    EXPECT_TRUE(animation->GetFrameAt(1500, -1).isEmpty);
    EXPECT_EQ(animation->GetTypeName(), L"Animation");
}

TEST_F(TimedElementTest, ElementsWriteAndReadTheirKinds)
{
    CTtlElement ttl;
    ttl.ttlValue = 255;
    // Start and end are both 0 here and are left out of the XML. Reading fits this: in the cases
    // below a missing time comes back as 0.
    EXPECT_EQ(WrittenElement(ttl), "<TimedElement xsi:type=\"TtlElement\" ttlValue=\"255\" ttlElementType=\"SingleValue\"/>");

    struct Case {
        std::string xml;
        std::wstring kind;
        int32_t start, end;
    };
    const Case cases[] = {
        {"<TimedElement xsi:type=\"TtlElement\" startTime=\"5\" endTime=\"9\" ttlValue=\"4294967295\"/>", L"TTL Element", 5, 9},
        {"<TimedElement xsi:type=\"DmxElement\" startTime=\"1\" endTime=\"2\"><DmxChannels><DmxChannel xsi:type=\"DmxConstant\" value=\"9\"/>"
         "<DmxChannel/></DmxChannels></TimedElement>",
         L"DMX Element", 1, 2},
        {"<TimedElement xsi:type=\"EffectElement\" endTime=\"70\"><Effects><Effect xsi:type=\"Rotate\"/><Effect xsi:type=\"Perspective\"/>"
         "</Effects></TimedElement>",
         L"Effect Element", 0, 70},
        {"<TimedElement xsi:type=\"Animation\" startTime=\"3\"><Effects/><FrameSource xsi:type=\"IldaSource\" ildaFileName=\"a.ild\"/>"
         "<FrameSource xsi:type=\"Unknown\"><Morph/></FrameSource></TimedElement>",
         L"Animation", 3, 0},
    };
    for (const Case& c : cases) {
        // The element after it shows where the reader stops. Creating an element must use up its
        // whole subtree, nested parts included, so that the next read lands on After.
        auto reader = modeltest::ReaderOn(c.xml + "<After/>", L"TimedElement");
        auto element = CreateTimedElementFromXml(*reader);
        ASSERT_NE(element, nullptr) << c.xml;
        EXPECT_EQ(element->GetTypeName(), c.kind);
        EXPECT_EQ(element->startTime, c.start);
        EXPECT_EQ(element->endTime, c.end);
        reader->ReadOrThrow();
        EXPECT_TRUE(reader->IsStart(L"After")) << c.xml;  // the element was consumed
    }
    auto reader = modeltest::ReaderOn(cases[0].xml, L"TimedElement");
    // The text is read as an unsigned 32-bit number and kept in a signed field, so 4294967295
    // becomes -1. One more no longer fits in 32 bits and throws, as checked further down.
    EXPECT_EQ(dynamic_cast<CTtlElement&>(*CreateTimedElementFromXml(*reader)).ttlValue, -1);
    reader = modeltest::ReaderOn(cases[1].xml, L"TimedElement");
    // The channel without a type still takes its place in the list.
    EXPECT_EQ(dynamic_cast<CDmxElement&>(*CreateTimedElementFromXml(*reader)).channels.size(), 2u);
    reader = modeltest::ReaderOn(cases[3].xml, L"TimedElement");
    EXPECT_EQ(dynamic_cast<CAnimation&>(*CreateTimedElementFromXml(*reader)).frameSource, nullptr);  // the later unknown one replaced it

    // An unknown type and a missing type both give null, but the reader must still pass the whole
    // element. The first text nests an element of the same name, so the skip must not take the
    // inner one for the end of the outer.
    for (const char* bad : {"<TimedElement xsi:type=\"Ttl\"><TimedElement xsi:type=\"TtlElement\"/></TimedElement><After/>",
                            "<TimedElement startTime=\"1\"/><After/>"}) {
        reader = modeltest::ReaderOn(bad, L"TimedElement");
        EXPECT_EQ(CreateTimedElementFromXml(*reader), nullptr);
        reader->ReadOrThrow();
        EXPECT_TRUE(reader->IsStart(L"After")) << bad;
    }
    reader = modeltest::ReaderOn("<TimedElement xsi:type=\"TtlElement\" ttlValue=\"4294967296\"/>", L"TimedElement");
    EXPECT_THROW(CreateTimedElementFromXml(*reader), std::out_of_range);

    // Without channels no DmxChannels element is written, whereas an effect element writes an
    // empty Effects element.
    CDmxElement empty(0, nullptr, 0);
    EXPECT_EQ(WrittenElement(empty), "<TimedElement xsi:type=\"DmxElement\"/>");
    CEffectElement noEffects;
    EXPECT_EQ(WrittenElement(noEffects), "<TimedElement xsi:type=\"EffectElement\"><Effects/></TimedElement>");
}

TEST_F(TimedElementTest, CopiesAreDeep)
{
    CDmxElement source(100, &layer, 2);
    source.endTime = 150;
    source.channels[1] = std::make_shared<CDmxConstant>(40);
    source.thumbnail = RgbaRaster(3, 2);
    // One marked pixel is enough to tell a copied strip from a newly drawn one.
    source.thumbnail.SetPixel(1, 1, 0xFF112233);
    auto copy = CDmxElement::CopyAtTime(source, 1000, &layer);
    EXPECT_EQ(copy->startTime, 1000);
    // The length of 50 ms is kept first, 1000 + 50. That is 31.5 grid frames and goes up to frame
    // 32 at 1067.
    EXPECT_EQ(copy->endTime, 1067);  // 1050 snapped to the 30 fps grid
    EXPECT_EQ(copy->layer, &layer);
    ASSERT_EQ(copy->channels.size(), 2u);
    // A different pointer with the same value shows that the channel was cloned. A shared one
    // would let edits of the copy reach the source.
    EXPECT_NE(copy->channels[1], source.channels[1]);
    EXPECT_EQ(dynamic_cast<CDmxConstant&>(*copy->channels[1]).value, 40);
    EXPECT_EQ(copy->CopyThumbnail().Pixel(1, 1), 0xFF112233u);

    CAnimation animation;
    auto rotate = std::make_shared<CRotate>();
    rotate->xDegreesOffset = 33;
    animation.AddEffect(rotate);
    animation.AddEffect(std::make_shared<CPerspective>());
    // The chain already holds an effect, and CloneEffects appends to it: 1 + 2 gives 3, with the
    // clones at index 1 and 2 in their old order.
    EffectChain chain{std::make_shared<CPerspective>()};
    animation.CloneEffects(chain);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_NE(chain[1], rotate);
    EXPECT_EQ(dynamic_cast<CRotate&>(*chain[1]).xDegreesOffset, 33);
    EXPECT_NE(dynamic_cast<CPerspective*>(chain[2].get()), nullptr);
}

TEST_F(TimedElementTest, StripWidthFollowsTheZoomAndIsCapped)
{
    CTtlElement element;
    struct Case {
        int32_t start, end, zoom, width;
    };
    // 5000 ms x 100 / 1000 gives 500 pixels. Two hours at zoom 1 would give 720000000 and are cut
    // to the cap. The full int32 range needs more than 32 bits for its length, an end before the
    // start gives 0, and a zoom of 0 gives the cap instead of a division by zero.
    const Case cases[] = {{0, 5000, 1000, 500}, {0, 100, 1000, 10}, {0, 7200000, 1, kMaxStripWidth},
                          {INT32_MIN, INT32_MAX, 1, kMaxStripWidth}, {500, 0, 1000, 0}, {0, 5000, 0, kMaxStripWidth}};
    for (const Case& c : cases) {
        element.startTime = c.start;
        element.endTime = c.end;
        g_timelineZoom.store(c.zoom);
        EXPECT_EQ(element.ThumbnailWidth(), c.width) << c.end << " at " << c.zoom;
    }
}

TEST_F(TimedElementTest, PlaceholderIsAnOutlinedBoxAndNarrowElementsRenderNothing)
{
    g_timelineZoom.store(1000);
    CTtlElement element;  // thumbnailHeight 17: a 13-pixel strip
    element.endTime = 100;  // 10 pixels wide
    element.DrawPlaceholderThumbnail(true);
    RgbaRaster strip = element.CopyThumbnail();
    EXPECT_EQ(strip.Width(), 10);
    EXPECT_EQ(strip.Height(), 13);
    EXPECT_TRUE(element.thumbnailIsPlaceholder);
    EXPECT_EQ(strip.Pixel(0, 5), kThumbnailOutline | kOpaqueBlack);
    // The bottom right corner, at width - 1 and height - 1: the outline lies inside the strip, not
    // around it.
    EXPECT_EQ(strip.Pixel(9, 12), kThumbnailOutline | kOpaqueBlack);
    EXPECT_EQ(strip.Pixel(4, 5), kOpaqueBlack);
    // At 10 pixels the strip is narrower than one 13-pixel square, so there is nothing to render.
    // Doubling the time below makes it 20 pixels, which holds one.
    element.StartThumbnailRender(false);
    EXPECT_TRUE(element.thumbnailIsPlaceholder);  // too narrow: still the placeholder

    element.endTime = 200;
    element.StartThumbnailRender(false);
    EXPECT_FALSE(element.thumbnailIsPlaceholder);
    EXPECT_EQ(element.CopyThumbnail().Width(), 20);
}

TEST_F(TimedElementTest, AnimationStripShowsOneSquarePerSideOfTime)
{
    g_timelineZoom.store(1000);
    auto animation = ProbeAnimation(layer, 2000, 7000);  // 500 pixels, squares of 29
    // Points into the source the animation owns, so it must not be used after the source is
    // replaced further down.
    auto* probe = static_cast<ProbeSource*>(animation->frameSource.get());
    animation->StartThumbnailRender(false);
    // 500 / 29 is 17.2, so 17 whole squares are drawn. The 7 pixels left over ask for no frame.
    EXPECT_EQ(probe->calls.load(), 17);
    const RgbaRaster strip = animation->CopyThumbnail();
    EXPECT_EQ(strip.Width(), 500);
    EXPECT_EQ(strip.Height(), 29);
    EXPECT_EQ(strip.Pixel(29, 10), kThumbnailOutline | kOpaqueBlack);  // left edge of the second square
    EXPECT_EQ(strip.Pixel(499, 10), kThumbnailOutline | kOpaqueBlack);

    // The n-th square shows start + n x 290 ms.
    std::vector<int32_t> times;
    struct Recorder : CFrameSource {
        explicit Recorder(std::vector<int32_t>& t) : times(t) {}
        void Load(IIldaFileProvider&) override {}
        std::unique_ptr<CFrameSource> Clone() const override { return nullptr; }
        void GetFrameInto(const ElementTime& at, LaserFrame& out) const override
        {
            // The vector needs no lock, because this strip renders on the test's own thread.
            times.push_back(at.t);
            ClearFrame(out);
        }
        int32_t GetFrameCount() const override { return 0; }
        int32_t GetImageIndex() const override { return 0; }
        std::wstring GetName() const override { return L""; }
        void WriteAttributes(XmlWriter&) const override {}
        void CopyFrom(const CFrameSource&) override {}
        std::vector<int32_t>& times;
    };
    animation->frameSource = std::make_unique<Recorder>(times);
    animation->StartThumbnailRender(false);
    ASSERT_EQ(times.size(), 17u);
    // The recorded time counts from the element's start. A square of 29 pixels at 10 ms each is
    // 290 ms, so the list runs 0, 290 and on to 4640, although the element begins at 2000.
    for (size_t n = 0; n < times.size(); ++n) EXPECT_EQ(times[n], int32_t(n) * 290) << n;
}

TEST_F(TimedElementTest, RelockingTheRenderLockOnItsThreadThrows)
{
    CTtlElement element;
    element.LockRender(true);
    // Caught by hand because EXPECT_THROW would not show the error code, and the code is what
    // tells a refused relock from another system error.
    try {
        element.LockRender(true);
        FAIL() << "locked twice";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_deadlock_would_occur);
    }
    // Drawing the placeholder takes the same lock, so it must not be called by a thread that
    // already holds it.
    EXPECT_THROW(element.DrawPlaceholderThumbnail(true), std::system_error);
    // The refused attempts added nothing to the lock, so one unlock is enough to free it.
    element.LockRender(false);
    element.LockRender(false);  // not held: nothing
    element.LockRender(true);
    element.LockRender(false);

    // An element that goes while its own thread holds its lock goes quietly.
    auto held = std::make_unique<CAnimation>();
    held->LockRender(true);
    // A destructor is noexcept by default, so a relock error that left it would end the whole
    // process.
    held.reset();
}
