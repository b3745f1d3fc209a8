/*
 * Checks the undoable actions that add, move, retime and remove elements on a layer. Most tests
 * take a text or value snapshot with ModelState, run Do, check times, layer links, file use counts
 * and selection, then run Undo and expect the same snapshot again. Values that belong to an
 * element outside the model, such as a dropped element's own times, are checked separately. The
 * last test checks that the actions take the element's render lock.
 */
#include "model/ElementActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <system_error>

#include "model/ColorChange.h"
#include "tests/model/ActionTestUtil.h"

using namespace actiontest;

namespace {

class ElementActionsTest : public ActionTest {};

}  // namespace

TEST_F(ElementActionsTest, AddPlacesByTheDropKeysAndUndoPutsTheModelBack)
{
    // The neighbour that the Shift and Alt rows run into: an element dropped at 1000 with length
    // 2000 would end at 3000, so those rows cut it to 2500. Drops at 6000 have nothing after them.
    auto next = Placed(*layer, 2500, 4500);
    struct Case {
        int32_t placement;
        int32_t time;
        int32_t start, end;
    };
    const Case cases[] = {
        {0, 1000, 1000, 3000},             // keeps its length, overlapping the next one
        {kPlaceShift, 1000, 1000, 2500},   // cut where the next one starts
        {kPlaceShift | kPlaceCtrl, 1000, 1000, 3000},  // two keys: the length is kept
        {kPlaceAlt, 1000, 1000, 2500},     // stretched or cut to the next start
        {kPlaceAlt, 6000, 6000, 10000},    // after the last one: to the project's end
        {kPlaceShift, 6000, 6000, 8000},
        {kPlaceCtrl, 6000, 6000, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.placement << " at " << c.time);
        const std::string before = ModelState(project);
        // A new element for each row, not yet in the model. Its own times, 0 to 2000, give the
        // length, and the action supplies the start.
        auto element = IldaAnimation(0, 2000);
        CAddElementAction add(c.time, c.placement, element, layer);
        add.Do(false);
        EXPECT_EQ(element->startTime, c.start);
        EXPECT_EQ(element->endTime, c.end);
        // Layers key their elements by start time, so the drop time is also the lookup key.
        EXPECT_EQ(layer->elements.at(c.time), element);
        EXPECT_EQ(element->layer, layer.get());
        // One use for the neighbour and one for the added element. It is 2 in every row because
        // each undo gives its use back.
        EXPECT_EQ(Uses(L"logo.ild"), 2);
        EXPECT_EQ(project.selectedElement, element);
        EXPECT_TRUE(project.modified);

        project.clipboardElement = element.get();
        add.Undo(false);
        EXPECT_EQ(ModelState(project), before);
        // The undone element gets back the times it had before the drop, not those it had on the
        // layer, so the action must remember them.
        EXPECT_EQ(element->startTime, 0);
        EXPECT_EQ(element->endTime, 2000);
        EXPECT_EQ(element->layer, nullptr);
        EXPECT_EQ(project.selectedElement, nullptr);
    }
}

TEST_F(ElementActionsTest, CtrlDropCutsTheCoveredElementAndUndoRestoresItsEnd)
{
    auto covered = Placed(*layer, 0, 3000);
    const std::string before = ModelState(project);
    auto element = IldaAnimation(0, 1000);
    CAddElementAction add(1000, kPlaceCtrl, element, layer);
    add.Do(true);
    // The drop at 1000 falls inside the element running from 0 to 3000, which is shortened to end
    // at 1000. The action keeps a reference to it, since undo has to restore the old end.
    EXPECT_EQ(add.cutElement, covered);
    EXPECT_EQ(covered->endTime, 1000);
    EXPECT_EQ(element->endTime, 2000);
    add.Undo(true);
    EXPECT_EQ(ModelState(project), before);
    EXPECT_EQ(covered->endTime, 3000);
}

TEST_F(ElementActionsTest, CtrlDropFitsAFrameBasedRepeatAndUndoRestoresItWithOrWithoutACutElement)
{
    // Ten frames at 30 fps: a pass lasts 333.3 ms; three passes make the element 1000 ms long.
    for (const bool withCovered : {false, true}) {
        SCOPED_TRACE(withCovered ? "covering element" : "no covering element");
        // The previous pass left its elements on the layer, because undo restores the state from
        // before the drop and not an empty layer.
        layer->elements.clear();
        Placed(*layer, 1700, 2000);
        if (withCovered) Placed(*layer, 500, 1500);
        const std::string before = ModelState(project);
        auto element = IldaAnimation(0, 1000, AnimationMode::FrameBased, 3);
        CAddElementAction add(1000, kPlaceCtrl, element, layer);
        add.Do(true);
        EXPECT_EQ(element->endTime, 1700);  // the Shift rule's end stays
        // The next element starts at 1700, which leaves 700 ms. At 333.3 ms a pass, two passes
        // take 666.7 ms and fit, while three need 1000 ms and don't.
        EXPECT_EQ(Source(*element).repeatValue, 2);  // two whole passes end at 1667
        // The old repeat is saved whether or not another element was cut, so undo must not depend
        // on cutElement being set.
        EXPECT_EQ(add.savedRepeat, 3);
        EXPECT_EQ(add.cutElement != nullptr, withCovered);
        add.Undo(true);
        EXPECT_EQ(Source(*element).repeatValue, 3);
        EXPECT_EQ(ModelState(project), before);
    }
}

// Two elements can't share a start time on a layer, so whichever action puts one at 2000 has to
// take the resident out first and keep it for undo. Add, move and a change of start are all run
// through the same checks.
TEST_F(ElementActionsTest, AnElementPutOnAnotherOnesStartDisplacesItAndUndoBringsItBack)
{
    using Make = std::function<std::unique_ptr<CAction>(std::shared_ptr<CAnimation>)>;
    struct Case {
        const char* name;
        Make make;
    };
    const Case cases[] = {
        {"add", [&](auto mover) { return std::make_unique<CAddElementAction>(2000, 0, mover, layer); }},
        {"move", [&](auto mover) { return std::make_unique<CMoveElementAction>(2000, 0, mover, layer); }},
        {"start", [&](auto mover) { return std::make_unique<CChangeStartEndTimeAction>(mover, 2000, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer->elements.clear();
        other->elements.clear();
        // The use counts are reset by hand, because the undo of an earlier pass leaves end.ild at
        // 1 and every pass has to start from the same numbers.
        project.ildaCache.Find(L"logo.ild")->useCount = 0;
        project.ildaCache.Find(L"end.ild")->useCount = 0;
        // The resident plays another file, so that its use count shows alone.
        auto resident = IldaAnimation(2000, 2500);
        Source(*resident).SetIldaFile(*project.ildaCache.Find(L"end.ild"));
        resident->layer = layer.get();
        layer->InsertElement(resident);
        // The mover stands on the other layer (move), on this layer (start) or nowhere (add).
        std::shared_ptr<CAnimation> mover;
        // Converted to std::string because == on two char pointers would compare addresses instead
        // of text.
        if (std::string(c.name) == "move")
            mover = Placed(*other, 0, 1000);
        else if (std::string(c.name) == "start")
            mover = Placed(*layer, 0, 1000);
        else
            mover = IldaAnimation(0, 1000);
        const std::string before = ModelState(project);

        auto action = c.make(mover);
        action->Do(true);
        EXPECT_EQ(layer->elements.at(2000), mover);
        // A displaced element must not keep pointing at a layer that no longer holds it. The
        // action must still keep it reachable, as undo puts this same object back.
        EXPECT_EQ(resident->layer, nullptr);
        EXPECT_EQ(Uses(L"end.ild"), 0);  // the displaced element no longer uses its file
        action->Undo(true);
        EXPECT_EQ(ModelState(project), before);
        EXPECT_EQ(layer->elements.at(2000), resident);
        EXPECT_EQ(resident->layer, layer.get());
        EXPECT_EQ(Uses(L"end.ild"), 1);
    }
}

TEST_F(ElementActionsTest, MoveBetweenLayersAndUndoPutsItBackAtItsOldTimes)
{
    auto element = Placed(*layer, 500, 1500);
    const std::string before = ModelState(project);
    CMoveElementAction move(3000, 0, element, other);
    move.Do(false);
    EXPECT_EQ(layer->elements.count(500), 0u);
    EXPECT_EQ(other->elements.at(3000), element);
    EXPECT_EQ(element->layer, other.get());
    // The length of 1000 ms is kept, so a start at 3000 gives an end at 4000.
    EXPECT_EQ(element->endTime, 4000);
    // A move takes the element off one layer and puts it on another, so the file's use count must
    // end up unchanged.
    EXPECT_EQ(Uses(L"logo.ild"), 1);
    move.Undo(false);
    EXPECT_EQ(ModelState(project), before);
    EXPECT_EQ(project.selectedElement, element);
    EXPECT_EQ(project.selectedLayer, layer.get());
}

TEST_F(ElementActionsTest, ChangingStartOrEndZeroesAFrameBasedRepeatAndUndoRestoresTimesRepeatAndEffects)
{
    for (const bool isStart : {true, false}) {
        SCOPED_TRACE(isStart ? "start" : "end");
        layer->elements.clear();
        auto element = Placed(*layer, 1000, 2000, AnimationMode::FrameBased, 3);
        auto colours = std::make_shared<CColorChange>();
        // Set to false so that the switch made by the action is visible. The value 0.25 is exact
        // in a float, so it can be compared for equality after undo.
        colours->displayByCount = false;
        colours->displayValue = 0.25f;
        element->AddEffect(colours);
        const std::string before = ModelState(project);

        CChangeStartEndTimeAction change(element, isStart ? 1200 : 2400, isStart);
        change.Do(false);
        EXPECT_EQ(isStart ? element->startTime : element->endTime, isStart ? 1200 : 2400);
        // Only a new start changes the element's key in the layer, here from 1000 to 1200; a new
        // end leaves the key alone.
        if (isStart) {
            EXPECT_EQ(layer->elements.at(1200), element);
        }
        EXPECT_EQ(Source(*element).repeatValue, 0);
        EXPECT_TRUE(colours->displayByCount);  // told of the new length
        change.Undo(false);
        EXPECT_EQ(ModelState(project), before);
        EXPECT_EQ(Source(*element).repeatValue, 3);
        // The length change altered the effect as well, so undo has to restore the effect's
        // settings along with the element's times and repeat.
        EXPECT_FALSE(colours->displayByCount);
        EXPECT_EQ(colours->displayValue, 0.25f);
        EXPECT_EQ(project.selectedElement, element);
    }
}

TEST_F(ElementActionsTest, TimeChangesTakeTheElementsRenderLock)
{
    auto element = Placed(*layer, 0, 1000);
    using Make = std::function<std::unique_ptr<CAction>()>;
    // A change of end, a move to another layer and a removal, each built only when its turn comes.
    const Make makers[] = {
        [&] { return std::make_unique<CChangeStartEndTimeAction>(element, 500, false); },
        [&] { return std::make_unique<CMoveElementAction>(3000, 0, element, other); },
        [&] { return std::unique_ptr<CAction>(CRemoveElementAction::Create(element, layer)); },
    };
    for (const Make& make : makers) {
        // Built before the lock is taken, so the exception expected below can come only from Do
        // and not from the constructor.
        auto action = make();
        // Held by this thread already: taking it again is refused, so the action must take it.
        element->LockRender(true);
        EXPECT_THROW(action->Do(true), std::system_error);
        // Released before the next pass, which locks the same element again from this thread.
        element->LockRender(false);
    }
}
