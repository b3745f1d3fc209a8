/*
 * Tests how a layer finds, inserts and removes its timed elements, and how it is written to and
 * read from XML. Elements sit in a map keyed by start time, so lookups by time, displacement by an
 * equal start and removal all depend on that key. Removal also leaves an undo action on the
 * project's stack, which one test drives directly through Undo and Do.
 */
#include "model/Layer.h"

#include <gtest/gtest.h>

#include "model/IldaSource.h"
#include "model/RemoveElementAction.h"
#include "tests/model/ModelTestUtil.h"
#include "tests/model/ProjectTestUtil.h"

using namespace projecttest;

namespace {

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override { g_timelineZoom.store(INT32_MAX); }
    // Declared before project, so it is constructed first and destroyed last; SetUp changes the
    // zoom only once the guard exists.
    ProcessStateGuard guard;
    CProject project{L"P", 30, L"", L""};
    // Refers to the layer object and not to its slot in the vector, so it stays valid when
    // AddLayer makes the vector grow.
    CLayer& layer = *project.layers[0];
};

// The full layer list is needed because source layers are written as their indexes in it.
std::string WrittenLayer(const CLayer& layer, const std::vector<std::shared_ptr<CLayer>>& all)
{
    return modeltest::Body(modeltest::Written([&](XmlWriter& w) { layer.WriteXml(w, all); }));
}

}  // namespace

TEST_F(LayerTest, ElementAtIsTheLatestStartNotAfterTWhileTIsBeforeItsEnd)
{
    auto first = ProbeAnimation(layer, 0, 1000);
    auto second = ProbeAnimation(layer, 2000, 3000);
    auto overlapping = ProbeAnimation(layer, 2500, 2600);
    struct Case {
        int32_t t;
        CTimedElement* element;
    };
    // A start belongs to its element and an end does not: 999 finds first, 1000 finds nothing.
    // Only the latest start is considered, so 2600 gives null although second runs to 3000.
    const Case cases[] = {{-1, nullptr},          {0, first.get()},      {999, first.get()},
                          {1000, nullptr},        {1500, nullptr},       {2000, second.get()},
                          {2499, second.get()},   {2500, overlapping.get()}, {2600, nullptr},  // the later start wins, to its end
                          {INT32_MAX, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(layer.GetElementAt(c.t).get(), c.element) << c.t;
        EXPECT_EQ(layer.ElementAt(c.t), c.element) << c.t;
    }
    // The search is strictly after the given time: 0 skips first, which starts there, while -5
    // finds it.
    EXPECT_EQ(layer.GetElementAfter(0), second);
    EXPECT_EQ(layer.GetElementAfter(-5), first);
    EXPECT_EQ(layer.GetElementAfter(2500), nullptr);
}

TEST_F(LayerTest, ElementsInRangeStartWithTheOneBefore)
{
    EXPECT_TRUE(layer.GetElementsInRange(0, 100).empty());
    auto a = ProbeAnimation(layer, 0, 1000);
    auto b = ProbeAnimation(layer, 2000, 3000);
    auto c = ProbeAnimation(layer, 4000, 5000);
    using V = std::vector<CTimedElement*>;
    // The second argument is a length, not an end time: 500 plus 2000 reaches 2500, which takes in
    // b at 2000, and a is included as the element before the range.
    EXPECT_EQ(layer.GetElementsInRange(500, 2000), (V{a.get(), b.get()}));
    EXPECT_EQ(layer.GetElementsInRange(0, 4001), (V{a.get(), b.get(), c.get()}));
    EXPECT_EQ(layer.GetElementsInRange(2500, 100), V{b.get()});  // the one before; c starts after the range
    EXPECT_EQ(layer.GetElementsInRange(4500, 100), V{c.get()});              // nothing starts after: the covering one
    EXPECT_TRUE(layer.GetElementsInRange(6000, 100).empty());
    // The range ends at 2147483547, still within int32_t, and takes in all three starts.
    EXPECT_EQ(layer.GetElementsInRange(-100, INT32_MAX), (V{a.get(), b.get(), c.get()}));
}

TEST_F(LayerTest, RemoveElementAtErasesByKeyAndRecordsTheRemoval)
{
    auto a = ProbeAnimation(layer, 0, 1000);
    auto b = ProbeAnimation(layer, 2000, 3000);
    project.clipboardElement = b.get();
    // Cleared so that the later check shows that the removal itself marks the project as modified.
    project.modified = false;
    layer.RemoveElementAt(500);  // covered by a, but no element starts there
    EXPECT_EQ(layer.elements.size(), 2u);
    EXPECT_TRUE(project.undoStack.empty());

    layer.RemoveElementAt(2000);
    EXPECT_EQ(layer.elements.count(2000), 0u);
    EXPECT_EQ(project.clipboardElement, nullptr);
    EXPECT_EQ(b->layer, nullptr);
    EXPECT_TRUE(project.modified);
    ASSERT_EQ(project.undoStack.size(), 1u);
    // The undo stack keeps ownership; this pointer is good only while the action stays there. Undo
    // and Do are called on it directly, so the stack is not popped.
    auto* removal = dynamic_cast<CRemoveElementAction*>(project.undoStack.back().get());
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(removal->layer.get(), &layer);
    EXPECT_EQ(removal->element, b);

    // A stray element placed at the same start is set aside by the undo and comes back on redo.
    auto stray = ProbeAnimation(layer, 2000, 2100);
    removal->Undo(true);
    EXPECT_EQ(layer.elements.at(2000), b);
    EXPECT_EQ(b->layer, &layer);
    removal->Do(true);
    // Redo is therefore more than erasing b: the action has to hold on to the stray element from
    // Undo and put it back at 2000.
    EXPECT_EQ(layer.elements.at(2000), stray);
}

TEST_F(LayerTest, InsertElementHandsBackTheElementItDisplacesAndCountsIldaUse)
{
    auto a = MakeAnimation(100, &layer);
    auto source = std::make_unique<CIldaSource>();
    source->ildaFileName = L"Logo.ild";
    // The source is attached before the insert, because InsertElement is what counts its use of
    // the file.
    a->frameSource = std::move(source);
    EXPECT_EQ(layer.InsertElement(a), nullptr);
    // The file name was given as Logo.ild and is found as logo.ild, so the lookup does not depend
    // on the case used by the source.
    ASSERT_NE(project.ildaCache.Find(L"logo.ild"), nullptr);
    EXPECT_EQ(project.ildaCache.Find(L"logo.ild")->useCount, 1);
    auto b = MakeAnimation(100, &layer);
    EXPECT_EQ(layer.InsertElement(b), a);
    EXPECT_EQ(layer.elements.at(100), b);
    // The displaced element gives up its use, taking the count from 1 to 0, but the cache entry
    // itself remains.
    EXPECT_EQ(project.ildaCache.Find(L"logo.ild")->useCount, 0);
}

TEST_F(LayerTest, LayerXmlAttributesAndSourceLayers)
{
    auto effects = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    // Belongs to no project list, so it has no index and is left out of the written sources.
    CLayer gone(LayerType::Animation, L"", L"x");
    effects->sources = {project.layers[2].get(), &gone, project.layers[0].get()};
    const std::string written = WrittenLayer(*effects, project.layers);
    EXPECT_NE(written.find("<Layer layerType=\"Effect\" instanceName=\"Main Projector\">"), std::string::npos) << written;
    EXPECT_NE(written.find("<SourceLayers>"), std::string::npos);
    EXPECT_NE(written.find("<int>2</int>"), std::string::npos);
    // Indexes keep the order of the sources list, 2 before 0, and are not sorted.
    EXPECT_LT(written.find("<int>2</int>"), written.find("<int>0</int>"));
    EXPECT_EQ(written.find("<int>3</int>"), std::string::npos);

    struct Case {
        std::string xml;
        LayerType type;
        std::wstring instance;
        std::wstring device;
    };
    // Missing attributes fall back to an Animation layer on Main Projector. Type names are
    // case-sensitive, so "effect" is not recognised and also gives Animation.
    const Case cases[] = {
        {"<Layer/>", LayerType::Animation, L"Main Projector", L""},
        {"<Layer layerType=\"Dmx\" instanceName=\"Spot\" deviceID=\"d\"/>", LayerType::Dmx, L"Spot", L"d"},
        {"<Layer layerType=\"Ttl\"/>", LayerType::Ttl, L"Main Projector", L""},
        {"<Layer layerType=\"effect\"/>", LayerType::Animation, L"Main Projector", L""},
    };
    for (const Case& c : cases) {
        auto reader = modeltest::ReaderOn(c.xml, L"Layer");
        CLayer read(*reader);
        EXPECT_EQ(read.layerType, c.type) << c.xml;
        EXPECT_EQ(read.instanceName, c.instance);
        EXPECT_EQ(read.deviceID, c.device);
    }
    CLayer plain(LayerType::Ttl, L"", L"T");
    const std::string plainText = WrittenLayer(plain, {});
    EXPECT_EQ(plainText.find("deviceID"), std::string::npos);
    EXPECT_NE(plainText.find("<Elements/>"), std::string::npos);
    EXPECT_EQ(plainText.find("SourceLayers"), std::string::npos);
    // Writing has a different fallback from reading: the value 9 comes out as Effect, whereas an
    // unknown name is read as Animation.
    CLayer odd(static_cast<LayerType>(9), L"dev", L"T");
    EXPECT_NE(WrittenLayer(odd, {}).find("deviceID=\"dev\" layerType=\"Effect\""), std::string::npos);
}
