/*
 * Runs layer and cue actions through Do and Undo and checks the project after each step. The layer
 * tests take a ModelState snapshot beforehand and expect Undo to reproduce it, while the cue test
 * compares the cue map directly. A timeline object passed to the actions records removed and
 * inserted layers and counts repaints, which shows that the display was told about the change.
 */
#include "model/CueActions.h"
#include "model/LayerActions.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/model/ActionTestUtil.h"

using namespace actiontest;

namespace {

class LayerCueActionsTest : public ActionTest {};

}  // namespace

TEST_F(LayerCueActionsTest, DeletingALayerAndUndoingRestoresItsPlaceSourceLinksAndFlags)
{
    // Two effect layers draw through layer 1: one lists it second, the other first.
    auto third = project.layers[2];
    auto effectsA = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    auto effectsB = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    // The sources are assigned directly, so UpdateSourceLayerFlags has to run before the snapshot
    // for isSourceLayer to match the links.
    effectsA->sources = {third.get(), other.get()};
    effectsB->sources = {other.get(), third.get(), layer.get()};
    project.UpdateSourceLayerFlags();
    auto element = Placed(*other, 0, 1000);
    project.SelectElement(other.get(), element, false);
    const std::string before = ModelState(project);
    // Set after the snapshot, so the comparison following Undo does not ask for the copied element
    // to return to the clipboard.
    project.clipboardElement = element.get();  // copied from the layer: cleared with it

    CDeleteLayerAction remove(other, &timeline);
    remove.Do(false);
    EXPECT_EQ(project.layers.size(), 4u);
    EXPECT_EQ(effectsA->sources, (std::vector<CLayer*>{third.get()}));
    EXPECT_EQ(effectsB->sources, (std::vector<CLayer*>{third.get(), layer.get()}));
    EXPECT_EQ(project.clipboardElement, nullptr);
    EXPECT_EQ(project.selectedLayer, nullptr);
    EXPECT_EQ(timeline.removed, std::vector<CLayer*>{other.get()});
    EXPECT_TRUE(project.modified);

    remove.Undo(false);
    EXPECT_EQ(ModelState(project), before);
    // The link must return to its old index, 0 here and 1 in effectsA; appending it would give
    // third, layer, other.
    EXPECT_EQ(effectsB->sources, (std::vector<CLayer*>{other.get(), third.get(), layer.get()}));
    EXPECT_TRUE(other->isSourceLayer);
    EXPECT_EQ(timeline.inserted, std::vector<CLayer*>{other.get()});
}

TEST_F(LayerCueActionsTest, UndoingAnAddedLayerTakesItOutAndItsPanelOff)
{
    const std::string before = ModelState(project);
    auto added = project.InsertLayer(1, L"", L"Main Projector");
    auto element = Placed(*added, 0, 500);
    project.SelectElement(added.get(), element, false);
    // InsertLayer has already put the layer into the project, so Do must not add it again: the
    // count stays at four.
    CAddLayerAction add(added, &timeline);
    add.Do(false);
    EXPECT_EQ(project.layers.size(), 4u);
    add.Undo(false);
    // The snapshot predates the element, so the use count is put back by hand before the states
    // are compared.
    project.ildaCache.Find(L"logo.ild")->useCount = 0;  // the element went with its layer
    EXPECT_EQ(ModelState(project), before);
    EXPECT_EQ(project.selectedLayer, nullptr);
    EXPECT_EQ(project.selectedElement, nullptr);
    EXPECT_EQ(timeline.removed, std::vector<CLayer*>{added.get()});
}

TEST_F(LayerCueActionsTest, CueActionsDoAndUndo)
{
    using Cues = std::map<int32_t, uint32_t>;
    using Make = std::function<std::unique_ptr<CAction>()>;
    struct Case {
        const char* name;
        Make make;
        Cues done;
    };
    const Cues start{{1000, 0xFF}, {2000, 0xFF00}};
    // Each row gives the cues expected after Do. Moving 1000 onto 2000 leaves only {2000, 0xFF},
    // so Undo has to restore both the moved cue and the overwritten 0xFF00.
    const Case cases[] = {
        {"insert", [&] { return std::make_unique<CInsertCueAction>(1500, 7u, &timeline); }, {{1000, 0xFF}, {1500, 7}, {2000, 0xFF00}}},
        {"insert over a cue", [&] { return std::make_unique<CInsertCueAction>(1000, 7u, &timeline); }, {{1000, 7}, {2000, 0xFF00}}},
        {"delete", [&] { return std::make_unique<CDeleteCueAction>(1000, &timeline); }, {{2000, 0xFF00}}},
        {"delete where there is none", [&] { return std::make_unique<CDeleteCueAction>(1500, &timeline); }, start},
        {"delete all", [&] { return std::make_unique<CDeleteAllCuesAction>(&timeline); }, {}},
        {"move", [&] { return std::make_unique<CMoveCueAction>(1000, 3000, &timeline); }, {{2000, 0xFF00}, {3000, 0xFF}}},
        {"move onto a cue", [&] { return std::make_unique<CMoveCueAction>(1000, 2000, &timeline); }, {{2000, 0xFF}}},
        {"move from no cue", [&] { return std::make_unique<CMoveCueAction>(1500, 2000, &timeline); }, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.cueTimes = start;
        // Cleared for each case, so the check after Do proves that the action sets it, even when
        // there was no cue to delete or move.
        project.modified = false;
        // The counter runs on across the cases, so only the difference counts: two repaints for Do
        // and Undo together.
        const int repaints = timeline.repaints;
        auto action = c.make();
        action->Do(false);
        EXPECT_EQ(project.cueTimes, c.done);
        EXPECT_TRUE(project.modified);
        action->Undo(false);
        EXPECT_EQ(project.cueTimes, start);
        EXPECT_EQ(timeline.repaints, repaints + 2);
    }
}
