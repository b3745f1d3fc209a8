/*
 * Drives a TimelineController through the calls a window makes for mouse, keys, menus and drops,
 * then reads the outcome from the project, its undo stack and what the test window and owner
 * recorded. The tests start with three animation layers in a 60000 ms project at 30 frames a
 * second and zoom 1000, so x times 10 is the time in ms; y 5 lies in the ruler and PanelY gives a
 * point on a panel. A menu command takes the data of an item in a menu opened before it, where -1
 * means the item cannot be chosen. UndoLast takes back the latest recorded action.
 */
#include <gtest/gtest.h>

#include "model/IldaSource.h"
#include "platform/Xml.h"
#include "timeline/TimelineActions.h"
#include "tests/support/EdgeFrames.h"
#include "tests/support/TempDir.h"
#include "tests/timeline/TimelineTestUtil.h"

using namespace timelinetest;

TEST_F(TimelineTest, BindsOnePanelPerLayerWithItsLabel)
{
    ASSERT_EQ(controller->Panels().size(), 3u);
    EXPECT_EQ(project->timeline, controller.get());
    // Three animation panels of 33 px each.
    EXPECT_EQ(controller->TotalPanelHeight(), 99);
    EXPECT_EQ(controller->Panels()[0]->LabelText(), L"A1: Main Projector");
    EXPECT_EQ(controller->Panels()[1]->LabelText(), L"A2: Main Projector");
    // The layer keeps the id of its panel, not a pointer, which is how the two find each other
    // after binding.
    EXPECT_EQ(Layer(1).panelId, controller->Panels()[1]->Id());
    EXPECT_EQ(controller->PlayStart(), 0);
    EXPECT_EQ(controller->PlayEnd(), 60000);
    EXPECT_EQ(controller->PreviewProjector(), L"Main Projector");
    // The label is worked out from the layer when asked for, so clearing the name shows at once
    // without a new binding. Without a name even the "A3: " prefix goes.
    Layer(2).instanceName.clear();
    EXPECT_EQ(controller->Panels()[2]->LabelText(), L"");
}

TEST_F(TimelineTest, RulerMenuCuesAndPlayRange)
{
    MenuModel menu = controller->ContextMenu(101, 5);
    ASSERT_GE(menu.entries.size(), 6u);
    EXPECT_EQ(menu.entries[0].text, L"Main Projector");
    EXPECT_TRUE(menu.entries[0].checked);
    EXPECT_EQ(menu.entries[1].kind, MenuEntry::Kind::Separator);
    EXPECT_EQ(menu.entries[2].text, L"Insert Cue");
    // There is no cue yet, so there is nothing to delete and the item cannot be chosen.
    EXPECT_EQ(DataOf(menu, tlcmd::DeleteAllCues), -1);
    EXPECT_GE(DataOf(menu, tlcmd::ExportToIlda), 0);
    // 1010 ms snaps to 1000 at 30 frames per second.
    controller->MenuCommand(tlcmd::InsertCue, DataOf(menu, tlcmd::InsertCue));
    ASSERT_EQ(project->cueTimes.size(), 1u);
    EXPECT_EQ(project->cueTimes.at(1000), 0x00FF00u);
    EXPECT_EQ(project->undoStack.size(), 1u);

    // The third entry depends on what lies under the click: x 100 is 1000 ms, where the cue now
    // stands, so the entry that inserted it has become the one that deletes it.
    menu = controller->ContextMenu(100, 5);
    EXPECT_EQ(menu.entries[2].text, L"Delete Cue");
    EXPECT_GE(DataOf(menu, tlcmd::DeleteAllCues), 0);
    controller->MenuCommand(tlcmd::DeleteAllCues, DataOf(menu, tlcmd::DeleteAllCues));
    // The command asks first and goes on only if the window's answer is yes. A single undo then
    // brings the cues back.
    EXPECT_EQ(window.questions.back(), L"Delete all cues?");
    EXPECT_TRUE(project->cueTimes.empty());
    UndoLast();
    EXPECT_EQ(project->cueTimes.size(), 1u);

    // "Set End Time" before the start moves the start; "Set Start Time" after the end the end.
    menu = controller->ContextMenu(300, 5);
    // The start goes to 3000 here. An end set at 1000 would lie before it, so the start is pulled
    // back to 1000 as well and the range is empty rather than reversed.
    controller->MenuCommand(tlcmd::SetStartTime, DataOf(menu, tlcmd::SetStartTime));
    menu = controller->ContextMenu(100, 5);
    controller->MenuCommand(tlcmd::SetEndTime, DataOf(menu, tlcmd::SetEndTime));
    EXPECT_EQ(controller->PlayStart(), 1000);
    EXPECT_EQ(controller->PlayEnd(), 1000);
    menu = controller->ContextMenu(500, 5);
    controller->MenuCommand(tlcmd::SetStartTime, DataOf(menu, tlcmd::SetStartTime));
    EXPECT_EQ(controller->PlayEnd(), 5000);
    controller->LeftButtonDoubleClick(42, 5);
    // On the frame grid 420 ms would become 433, frame 13.
    EXPECT_EQ(controller->PlayStart(), 420);  // not snapped
    menu = controller->ContextMenu(500, 5);
    controller->MenuCommand(tlcmd::ResetStartEnd, DataOf(menu, tlcmd::ResetStartEnd));
    EXPECT_EQ(controller->PlayStart(), 0);
    EXPECT_EQ(controller->PlayEnd(), 60000);
}

TEST_F(TimelineTest, NoAnimationLayersMeansNoProjectorItems)
{
    // The loop runs over a copy of the list because RemoveLayer takes entries out of
    // project->layers, which would upset iterators into it.
    for (const auto& layer : std::vector(project->layers)) project->RemoveLayer(layer);
    TimelineController bare(window, nullptr);
    bare.SetClientSize(1000, 300, 15);
    bare.SetProject(project.get());
    EXPECT_EQ(bare.PreviewProjector(), L"");
    const MenuModel menu = bare.ContextMenu(100, 5);
    // With no projector to name, the projector items and their separator are left out, and the cue
    // item moves up from the third place to the first.
    EXPECT_EQ(menu.entries[0].text, L"Insert Cue");
    EXPECT_EQ(DataOf(menu, tlcmd::ExportToIlda), -1);
}

TEST_F(TimelineTest, CuesAreHitOnlyAtSnappedTimesAndMoveByDrop)
{
    project->cueTimes[1010] = 0xFF;  // not on a frame: never under the pointer
    // These positions are 990 to 1040 ms and snap to 1000 or 1033. The pointer's snapped time is
    // looked up exactly among the cues, so the one at 1010 is not found even at x 101, right on
    // top of it.
    for (int x = 99; x <= 104; ++x) {
        controller->MouseMove(x, 5, true);
        EXPECT_EQ(controller->HoveredCue(), -1) << x;
    }
    controller->LeftButtonDown(101, 5);
    EXPECT_FALSE(window.draggedCue.has_value());
    controller->InsertCue(1000, 0xFF00);
    controller->MouseMove(100, 5, true);
    EXPECT_EQ(controller->HoveredCue(), 1000);
    // The same press as before now starts a drag, because 1010 snaps to 1000 and a cue stands
    // there.
    controller->LeftButtonDown(101, 5);
    EXPECT_EQ(window.draggedCue, 1000);

    // A cue dropped on a panel area still moves, to the snapped time under the drop.
    DropData cue;
    cue.kind = DragKind::CueTime;
    cue.cueTime = 1000;
    // x 251 is 2510 ms, which snaps to frame 75 at 2500.
    EXPECT_EQ(controller->DragOver(cue, 0, 251, PanelY(1)), DropEffect::Move);
    EXPECT_TRUE(controller->Drop(cue, DropEffect::Move, 251, PanelY(1)));
    EXPECT_EQ(project->cueTimes.count(1000), 0u);
    // The colour moves along with the cue, since the map entry is taken from the old time and put
    // in under the new one.
    EXPECT_EQ(project->cueTimes.at(2500), 0xFF00u);
    UndoLast();
    EXPECT_EQ(project->cueTimes.at(1000), 0xFF00u);
    // A cue that has gone meanwhile is not dropped.
    cue.cueTime = 4444;
    EXPECT_FALSE(controller->Drop(cue, DropEffect::Move, 300, 5));
}

TEST_F(TimelineTest, ElementDragOverFollowsTheKeysAndDropMoves)
{
    auto a = Element(0, 1000, 2000);
    Element(0, 3000, 4000);
    DropData data;
    data.kind = DragKind::AnimationElement;
    data.element = a;
    const int y0 = PanelY(0);
    // The element is 1000 ms long, so from 2000 it ends at 3000. Touching the next element is no
    // overlap.
    EXPECT_EQ(controller->DragOver(data, 0, 200, y0), DropEffect::Move);   // ends where the next starts
    EXPECT_EQ(controller->DragOver(data, 0, 250, y0), DropEffect::None);   // would overlap it
    // Control and Shift both accept the place at 2500 to 3500 that a plain drag refuses. Shift
    // still refuses a start that falls inside another element, as at 3500.
    EXPECT_EQ(controller->DragOver(data, keys::Control, 250, y0), DropEffect::Move);
    EXPECT_EQ(controller->DragOver(data, keys::Shift, 350, y0), DropEffect::None);  // inside the next
    EXPECT_EQ(controller->DragOver(data, keys::Shift, 250, y0), DropEffect::Move);
    EXPECT_EQ(controller->DragOver(data, keys::RightButton, 200, y0), DropEffect::Copy);
    // A span of 1100 to 2100 overlaps only the dragged element itself, which is left out of the
    // check. Otherwise no element could be moved by less than its own length.
    EXPECT_EQ(controller->DragOver(data, 0, 110, y0), DropEffect::Move);  // within its own span
    EXPECT_EQ(controller->DragOver(data, 0, 250, 5), DropEffect::None);   // the ruler takes no element
    DropData other = data;
    other.kind = DragKind::DmxElement;
    // The place at 5000 is free, so it is the kind of the element that does not suit an animation
    // layer.
    EXPECT_EQ(controller->DragOver(other, 0, 500, y0), DropEffect::None);

    EXPECT_EQ(controller->DragOver(data, 0, 251, PanelY(1)), DropEffect::Move);
    EXPECT_TRUE(controller->Drop(data, DropEffect::Copy, 251, PanelY(1)));  // a copy drop moves too
    EXPECT_EQ(Layer(0).elements.count(1000), 0u);
    ASSERT_EQ(Layer(1).elements.count(2500), 1u);
    // The very same object changes layers and is stored under its new start time. Its length is
    // kept: 2500 + 1000 gives the end at 3500.
    EXPECT_EQ(Layer(1).elements.at(2500), a);
    EXPECT_EQ(a->endTime, 3500);
    EXPECT_TRUE(project->modified);
    UndoLast();
    EXPECT_EQ(Layer(0).elements.at(1000), a);
    // Undo has to restore the times as well as the layer, because the move changed both.
    EXPECT_EQ(a->endTime, 2000);
}

TEST_F(TimelineTest, IldaFileDropMakesAFrameBasedAnimation)
{
    // 90 frames at 30 a second last 3000 ms, the length that the drag checks below use.
    ASSERT_TRUE(project->ildaCache.Store(L"show.ild", FileOfFrames(L"/tmp/ILDA/show.ild", 90)));
    IldaCacheEntry* entry = project->ildaCache.Find(L"show.ild");
    DropData data;
    data.kind = DragKind::IldaControl;
    data.ildaFile = &entry->file;
    Element(0, 4000, 5000);
    EXPECT_EQ(controller->DragOver(data, 0, 100, PanelY(0)), DropEffect::Link);   // 1000 + 3000 fits
    // x 104 is 1040 ms and snaps to frame 31 at 1033, so the animation would end at 4033, past the
    // start of the element at 4000.
    EXPECT_EQ(controller->DragOver(data, 0, 104, PanelY(0)), DropEffect::None);   // 1033 + 3000 does not
    // This file bears the same name but does not belong to the project's cache. Its 5 frames would
    // fit before 4000, so the refusal does not come from a lack of room.
    IldaFile stranger = FileOfFrames(L"/elsewhere/show.ild", 5);
    DropData foreign = data;
    foreign.ildaFile = &stranger;
    EXPECT_EQ(controller->DragOver(foreign, 0, 100, PanelY(0)), DropEffect::None);

    ASSERT_TRUE(controller->Drop(data, DropEffect::Link, 100, PanelY(0)));
    ASSERT_EQ(Layer(0).elements.count(1000), 1u);
    auto* animation = dynamic_cast<CAnimation*>(Layer(0).elements.at(1000).get());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->endTime, 4000);
    auto* source = dynamic_cast<CIldaSource*>(animation->frameSource.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->animationMode, AnimationMode::FrameBased);
    // The source points at the cache's own file rather than at a copy, so the cache entry has to
    // outlive the element.
    EXPECT_EQ(source->ildaFile, &entry->file);
    // Frames count from 0, so the last of 90 is 89.
    EXPECT_EQ(source->lastIldaFrame, 89);
}

TEST_F(TimelineTest, DraggingAnEndEdgeChangesTheEndThroughAnAction)
{
    auto a = Element(0, 1000, 2000);
    Element(0, 3000, 4000);
    const int y = PanelY(0);
    // DragMode is 2 while the end edge is held, 1 for the start edge and 0 when nothing is being
    // resized.
    controller->LeftButtonDown(199, y);  // the end edge's grip
    EXPECT_EQ(controller->CurrentPanel()->DragMode(), 2);
    EXPECT_FALSE(window.draggedElement);
    controller->MouseMove(262, y, true);
    // 2620 ms is nearest to frame 79, which lies at 2633.
    EXPECT_EQ(controller->CurrentPanel()->NewEnd(), 2633);
    controller->MouseMove(400, y, true);  // stops at the next element
    EXPECT_EQ(controller->CurrentPanel()->NewEnd(), 3000);
    controller->MouseMove(50, y, true);  // before the start: one frame
    // The end cannot reach the start, because at least one frame has to remain: 1000 + 33.
    EXPECT_EQ(controller->CurrentPanel()->NewEnd(), 1033);
    // The moves so far changed only the panel's NewEnd. The element gets its new end, and the undo
    // stack its one entry, when the button is released.
    const size_t before = project->undoStack.size();
    controller->LeftButtonUp(50, y);
    EXPECT_EQ(a->endTime, 1033);
    EXPECT_EQ(project->undoStack.size(), before + 1);
    EXPECT_EQ(controller->CurrentPanel()->DragMode(), 0);
    UndoLast();
    EXPECT_EQ(a->endTime, 2000);

    // The start edge stops at the previous element's end; a right press cancels the resize.
    auto b = Element(0, 5000, 6000);
    controller->LeftButtonDown(501, y);
    EXPECT_EQ(controller->CurrentPanel()->DragMode(), 1);
    controller->MouseMove(300, y, true);
    EXPECT_EQ(controller->CurrentPanel()->NewStart(), 4000);
    // After the cancel the release of the left button finds no resize to finish, so neither the
    // element nor the undo stack changes.
    controller->RightButtonDown(300, y);
    EXPECT_EQ(controller->CurrentPanel()->DragMode(), 0);
    controller->LeftButtonUp(300, y);
    EXPECT_EQ(b->startTime, 5000);
    EXPECT_EQ(project->undoStack.size(), before);

    // A press inside the element starts a drag of it.
    controller->LeftButtonDown(550, y);
    EXPECT_EQ(window.draggedElement, b);
    EXPECT_EQ(window.draggedKind, 513u);
}

TEST_F(TimelineTest, PointerOnAnEdgeShowsTheSizeCursor)
{
    Element(0, 1000, 2000);
    // The element covers x 100 to 199, and the grips reach a little way inside it: 101 and 198 are
    // on an edge, 150 is not.
    controller->MouseMove(101, PanelY(0), true);
    EXPECT_EQ(controller->CursorMode(), 5);
    EXPECT_EQ(window.cursor, 5);
    controller->MouseMove(150, PanelY(0), true);
    EXPECT_EQ(controller->CursorMode(), 0);
    controller->MouseMove(198, PanelY(0), true);
    EXPECT_EQ(controller->CursorMode(), 5);
    controller->MouseMove(150, 5, true);  // the ruler: arrow
    EXPECT_EQ(controller->CursorMode(), 0);
}

TEST_F(TimelineTest, ArrowKeysMoveByOneFrameWithinLimits)
{
    auto a = Element(0, 33, 1033);
    project->SelectElement(&Layer(0), a, false);
    // Keys go to the current panel, so an element that is only selected would not receive them.
    controller->LeftButtonDown(50, PanelY(0));  // makes the panel current (and drags)
    controller->KeyDown(static_cast<int>(PanelKey::Left));
    EXPECT_EQ(a->startTime, 0);
    // The layer's map is keyed by start time, so a move has to put the element under its new key
    // too.
    EXPECT_EQ(Layer(0).elements.at(0), a);
    controller->KeyDown(static_cast<int>(PanelKey::Left));  // at 0: nothing
    EXPECT_EQ(a->startTime, 0);
    auto last = Element(1, 59000, 60000);
    project->SelectElement(&Layer(1), last, false);
    // x 5950 is 59500 ms, inside the last element.
    controller->LeftButtonDown(5950, PanelY(1));
    const size_t before = project->undoStack.size();
    controller->KeyDown(static_cast<int>(PanelKey::Right));  // ends at the duration: nothing
    EXPECT_EQ(last->startTime, 59000);
    // A key press that moves nothing must leave no entry behind, or the next undo would seem to do
    // nothing.
    EXPECT_EQ(project->undoStack.size(), before);
    controller->KeyDown(static_cast<int>(PanelKey::Delete));
    EXPECT_EQ(Layer(1).elements.count(59000), 0u);
}

TEST_F(TimelineTest, ArrowKeysMoveAnElementOneGridFrame)
{
    // At 30 frames a second the grid lies at 0, 33, 67, 100, 133: a step of 33 ms from 33 would
    // end a ms before frame 2, which the element would then never show at its start.
    auto a = Element(0, 33, 100);
    project->SelectElement(&Layer(0), a, false);
    controller->LeftButtonDown(5, PanelY(0));
    // Frame n lies at n * 1000 / 30 rounded to whole ms, so the steps from 33 are 34, 33 and 33 ms
    // long. The move goes to the neighbouring frame's time instead of adding a fixed period.
    for (int32_t expected : {67, 100, 133}) {
        controller->KeyDown(static_cast<int>(PanelKey::Right));
        EXPECT_EQ(a->startTime, expected);
    }
    // The end is moved by the same amount as the start, so the length of 67 ms stays as it was and
    // no rounding builds up in it.
    EXPECT_EQ(a->endTime - a->startTime, 67);
    // The way back meets the same grid times, and the last step reaches 0 exactly.
    for (int32_t expected : {100, 67, 33, 0}) {
        controller->KeyDown(static_cast<int>(PanelKey::Left));
        EXPECT_EQ(a->startTime, expected);
    }
}

TEST_F(TimelineTest, ExportToIldaWritesEveryGridFrameOfThePlayRangeOnce)
{
    // At 41 frames a second grid frame 16 lies at 390 ms, a third of a ms before 16 periods: a
    // step of a period from there falls a ms before frame 17 (415 ms). A FrameBased element from
    // 0 shows source frame k at grid frame k; from 390 to 700 ms grid frames 16 to 28 show.
    SetFramePeriodFromRate(41);
    project->frameRate = 41;
    IldaFile numbered;
    numbered.path = L"/test/ILDA/numbered.ild";
    for (int k = 0; k < 40; ++k) {
        LaserFrame frame;
        frame.isEmpty = false;
        // The x of the single point tells which source frame it came from: frame 16 has 1600. The
        // largest, 3900, fits the 16-bit coordinate.
        frame.points = {LaserPoint{int16_t(100 * k), 0, 0, 0xFFFFFF}};
        numbered.frames.push_back(frame);
    }
    numbered.frameCount = 40;
    project->ildaCache.Store(L"numbered.ild", numbered);
    auto element = Element(0, 0, 60000);
    auto source = std::make_unique<CIldaSource>();
    source->SetIldaFile(*project->ildaCache.Find(L"numbered.ild"));
    element->frameSource = std::move(source);

    MenuModel menu = controller->ContextMenu(39, 5);
    controller->MenuCommand(tlcmd::SetStartTime, DataOf(menu, tlcmd::SetStartTime));
    menu = controller->ContextMenu(70, 5);
    controller->MenuCommand(tlcmd::SetEndTime, DataOf(menu, tlcmd::SetEndTime));
    ASSERT_EQ(controller->PlayStart(), 390);
    // 700 ms lies between frame 28 at 683 and frame 29 at 707, so 28 is the last frame to show,
    // and 16 to 28 makes 13.
    ASSERT_EQ(controller->PlayEnd(), 700);
    TempDir dir;
    // The window hands this path to the export command in place of asking the user for one.
    window.exportPath = dir.Wide("export.ild");
    menu = controller->ContextMenu(70, 5);
    controller->MenuCommand(tlcmd::ExportToIlda, DataOf(menu, tlcmd::ExportToIlda));
    const IldaFile exported = ReadIldaFile(dir.Wide("export.ild"));
    ASSERT_EQ(exported.frames.size(), 13u);
    // A frame written twice or left out would shift the numbers after it, so each exported frame
    // is compared with its own source frame and not just counted.
    for (size_t i = 0; i < exported.frames.size(); ++i) {
        ASSERT_FALSE(exported.frames[i].points.empty()) << i;
        EXPECT_EQ(exported.frames[i].points[0].x, 100 * int(16 + i)) << "exported frame " << i;
    }
}

TEST_F(TimelineTest, AddTextAndPasteAreCutAtTheirNeighbours)
{
    Element(0, 1050, 2000);
    MenuModel menu = controller->ContextMenu(100, PanelY(0));
    const int add = DataOf(menu, tlcmd::AddTextElement);
    ASSERT_GE(add, 0);
    EXPECT_EQ(DataOf(menu, tlcmd::Paste), -1);  // nothing copied
    controller->MenuCommand(tlcmd::AddTextElement, add);
    ASSERT_EQ(Layer(0).elements.count(1000), 1u);
    // The text was put in at 1000, where only 50 ms are free before the next element.
    EXPECT_EQ(Layer(0).elements.at(1000)->endTime, 1050);

    auto copied = Element(1, 0, 2000);
    menu = controller->ContextMenu(10, PanelY(1));
    // x 10 is 100 ms, inside the element from 0 to 2000, so the menu begins with the entries for
    // that element.
    EXPECT_EQ(menu.entries[0].text, L"Copy Animation");
    controller->MenuCommand(tlcmd::Copy, DataOf(menu, tlcmd::Copy));
    // Copying only remembers a pointer to the original. The new element is made when it is pasted.
    EXPECT_EQ(project->clipboardElement, copied.get());
    menu = controller->ContextMenu(5900, PanelY(2));
    ASSERT_GE(DataOf(menu, tlcmd::Paste), 0);
    controller->MenuCommand(tlcmd::Paste, DataOf(menu, tlcmd::Paste));
    ASSERT_EQ(Layer(2).elements.count(59000), 1u);
    // The copied length of 2000 would lead to 61000.
    EXPECT_EQ(Layer(2).elements.at(59000)->endTime, 60000);  // cut at the project's end
}

TEST_F(TimelineTest, DeletingALayerEmptiesTheCopyBufferAndUndoBringsItBack)
{
    auto copied = Element(2, 0, 1000);
    // The copy buffer points at an element of the layer that is about to go. It has to be emptied
    // with the layer, or a later paste would use an element that is no longer in the project.
    project->clipboardElement = copied.get();
    const auto layer = project->layers[2];
    MenuModel menu = controller->ContextMenu(500, PanelY(2));
    window.answer = false;
    controller->MenuCommand(tlcmd::DeleteLayer, DataOf(menu, tlcmd::DeleteLayer));
    EXPECT_EQ(window.questions.back(), L"Are you sure you want to delete this layer?");
    // With the answer no, the panels stay as they were.
    EXPECT_EQ(controller->Panels().size(), 3u);
    window.answer = true;
    menu = controller->ContextMenu(500, PanelY(2));
    controller->MenuCommand(tlcmd::DeleteLayer, DataOf(menu, tlcmd::DeleteLayer));
    EXPECT_EQ(controller->Panels().size(), 2u);
    EXPECT_EQ(project->layers.size(), 2u);
    EXPECT_EQ(project->clipboardElement, nullptr);
    EXPECT_EQ(controller->TotalPanelHeight(), 66);
    EXPECT_GE(owner.assignments, 1);
    UndoLast();
    ASSERT_EQ(controller->Panels().size(), 3u);
    // Undo puts back the same layer object at its old index, not a copy of it.
    EXPECT_EQ(controller->Panels()[2]->Layer(), layer);
}

TEST_F(TimelineTest, AddingLayersRecordsThemAndAsksForDevices)
{
    MenuModel menu = controller->ContextMenu(500, PanelY(0));
    // The window has no device to return yet, which counts as cancelling: the question was asked,
    // but no layer is made.
    controller->MenuCommand(tlcmd::AddTtlLayer, DataOf(menu, tlcmd::AddTtlLayer));  // cancelled
    EXPECT_EQ(window.askedTtl, true);
    EXPECT_EQ(project->layers.size(), 3u);
    window.device = DeviceChoice{L"TTL-ID", L"Smoke"};
    menu = controller->ContextMenu(500, PanelY(0));
    controller->MenuCommand(tlcmd::AddTtlLayer, DataOf(menu, tlcmd::AddTtlLayer));
    ASSERT_EQ(project->layers.size(), 4u);
    // The new layer goes to the end of the list although the click was on the first panel.
    EXPECT_EQ(project->layers[3]->deviceID, L"TTL-ID");
    EXPECT_EQ(controller->Panels()[3]->Height(), 17);
    menu = controller->ContextMenu(500, PanelY(0));
    controller->MenuCommand(tlcmd::AddEffectLayer, DataOf(menu, tlcmd::AddEffectLayer));
    ASSERT_EQ(project->layers.size(), 5u);
    EXPECT_EQ(project->layers[1]->layerType, LayerType::Effect);  // right below the clicked layer
    EXPECT_EQ(controller->Panels()[1]->Layer(), project->layers[1]);
    EXPECT_EQ(controller->Panels()[1]->Height(), 20);
    UndoLast();
    // Each added layer is an action of its own, so this takes back the effect layer and leaves the
    // TTL layer in place.
    EXPECT_EQ(project->layers.size(), 4u);
    EXPECT_EQ(controller->Panels().size(), 4u);
}

TEST_F(TimelineTest, SourceLayerMenuOffersNoCycle)
{
    auto e1 = project->InsertLayer(3, L"", L"Main Projector");
    // The layer is put into the project first. The controller then makes the panel for it at the
    // same index.
    controller->InsertLayerAt(3, e1);
    auto e2 = project->InsertLayer(4, L"", L"Main Projector");
    controller->InsertLayerAt(4, e2);
    // E2 now draws on E1. If E1 could choose E2 as well, the two would depend on each other
    // without end, so E1's menu must leave out E2 and also E1 itself.
    e2->sources.push_back(e1.get());
    const MenuModel menu = controller->ContextMenu(500, PanelY(3));
    const MenuEntry* sources = nullptr;
    for (const auto& e : menu.entries)
        if (e.text == L"Source Layer(s)") sources = &e;
    // This points into the entries of menu, so that menu has to stay alive and unchanged while its
    // items are read.
    ASSERT_NE(sources, nullptr);
    std::vector<std::wstring> offered;
    for (const auto& item : sources->items) offered.push_back(item.text);
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"A1", L"A2", L"A3"}));
    // E2 offers E1 (checked) and the animation layers.
    const MenuModel second = controller->ContextMenu(500, PanelY(4));
    for (const auto& e : second.entries)
        if (e.text == L"Source Layer(s)") {
            // Three animation layers come first, which puts E1 at index 3.
            ASSERT_EQ(e.items.size(), 4u);
            EXPECT_EQ(e.items[3].text, L"E1");
            EXPECT_TRUE(e.items[3].checked);
        }
}

TEST_F(TimelineTest, PreviewGoesToTheOwnerAndEndsWhenThePointerLeaves)
{
    controller->MouseMove(100, 5, true);
    ASSERT_EQ(owner.previewNames.size(), 1u);
    EXPECT_EQ(owner.previewNames[0], L"Main Projector");
    controller->MouseMove(100, 5, true);  // the same time: not sent again
    // A preview is sent only when the time changes, so a mouse that reports the same place again
    // causes no new work.
    EXPECT_EQ(owner.previews.size(), 1u);
    EXPECT_EQ(controller->PointerX(), 100);
    EXPECT_EQ(controller->PointerLabel(), L"00:00:01.00");
    // The last argument says that the pointer is outside and the coordinates no longer count: the
    // line goes to -1, not to 0. The empty frame that follows clears what the projector was
    // showing as a preview.
    controller->MouseMove(0, 0, false);
    EXPECT_EQ(controller->PointerX(), -1);
    EXPECT_TRUE(owner.previews.back().points.empty());
}

// The time label beside the pointer line follows the mouse: a line that only a play position
// drew (a new or opened project, a stop) has none, where the mouse was last would cover a
// layer's name.
TEST_F(TimelineTest, ThePointerLabelShowsOnlyWhileTheMouseIsOverTheTimeline)
{
    controller->SetPlayPosition(0);
    EXPECT_EQ(controller->PointerX(), 0);
    EXPECT_FALSE(controller->PointerLabelShown());
    controller->MouseMove(100, PanelY(0), true);
    EXPECT_TRUE(controller->PointerLabelShown());
    controller->SetPlayPosition(2000);  // stopped with the space bar, the mouse still there
    // The play position moves the line but does not touch the note that the mouse is over the
    // timeline, so the label stays until the mouse leaves.
    EXPECT_TRUE(controller->PointerLabelShown());
    controller->MouseMove(-1, -1, false);
    controller->SetPlayPosition(0);
    EXPECT_FALSE(controller->PointerLabelShown());
}

TEST_F(TimelineTest, NotificationsOfGonePanelsAndOldWaveformsChangeNothing)
{
    CTimelinePanel* panel = controller->Panels()[0].get();
    // Painting builds the strip that the panel then keeps, so there is something to lose below.
    panel->Paint(100);
    ASSERT_TRUE(panel->HasStrip());
    const int repaints = window.repaints;
    // Notifications carry an id, not a pointer, so one that arrives after its panel has gone finds
    // no match and is dropped without a repaint.
    controller->OnStripChanged(987654321);
    controller->OnWaveformReady(987654321);
    EXPECT_TRUE(panel->HasStrip());
    EXPECT_EQ(window.repaints, repaints);
    controller->OnStripChanged(panel->Id());
    // The strip is only thrown away here. The next Paint draws it again.
    EXPECT_FALSE(panel->HasStrip());
}

TEST_F(TimelineTest, ZoomChangesTheSharedZoomAndItsFlags)
{
    EXPECT_TRUE(controller->Zoom().zoomInDisabled);
    controller->ZoomOut();
    // The zoom itself is a global atomic, while the flags are read from the controller. Both have
    // to follow each step.
    EXPECT_EQ(g_timelineZoom.load(), 2000);
    EXPECT_FALSE(controller->Zoom().zoomInDisabled);
    controller->ZoomIn();
    EXPECT_EQ(g_timelineZoom.load(), 1000);
    EXPECT_TRUE(controller->Zoom().zoomInDisabled);
}

TEST_F(TimelineTest, StripShowsSelectionFrameAndResizeOutline)
{
    auto a = Element(0, 1000, 2000);
    {
        // The thumbnail is guarded by this mutex. It is 100 px wide for 1000 ms, and its 29 rows
        // lie at 1 to 29 of the strip.
        std::lock_guard lock(a->bitmapMutex);
        a->thumbnail = RgbaRaster(100, 29);
        a->thumbnail.Fill(0xFF00FF00u);
    }
    CTimelinePanel* panel = controller->Panels()[0].get();
    // Paint returns a reference to the panel's raster, so these pixels are checked before the next
    // Paint can change them.
    const RgbaRaster& plain = panel->Paint(400);
    EXPECT_EQ(plain.Pixel(150, 10), 0xFF00FF00u);  // the thumbnail, copied at (x, 1)
    EXPECT_EQ(plain.Pixel(150, 0), kLayerBackground);
    EXPECT_EQ(plain.Pixel(50, 10), kLayerBackground);
    controller->LeftButtonDown(199, PanelY(0));  // selects it and grips the end
    controller->MouseMove(300, PanelY(0), true);
    const RgbaRaster& selected = panel->Paint(400);
    EXPECT_EQ(selected.Pixel(50, 10), kSelectedLayerBackground);
    // The resize is not finished, so the selection frame still marks the old extent while the
    // outline already reaches to the new end.
    EXPECT_EQ(selected.Pixel(199, 10), kSelectionFrame);  // the element's right edge
    EXPECT_EQ(selected.Pixel(100, 10), kResizeOutline);   // the new extent, drawn over it
    EXPECT_EQ(selected.Pixel(299, 10), kResizeOutline);   // the new end at 3000
    // The end is exclusive: an end of 3000 ms is x 300, and 299 is the last column of the outline.
    EXPECT_EQ(selected.Pixel(300, 10), kSelectedLayerBackground);
}

namespace {

// The same frame at every time.
class StillSource : public CFrameSource {
public:
    explicit StillSource(LaserFrame frame) : m_frame(std::move(frame)) {}
    void Load(IIldaFileProvider&) override {}
    // The clone holds its own copy of the frame and so does not depend on the life of this source.
    std::unique_ptr<CFrameSource> Clone() const override { return std::make_unique<StillSource>(m_frame); }
    // The time is ignored, and the whole frame is copied into the caller's, replacing what was
    // there.
    void GetFrameInto(const ElementTime&, LaserFrame& out) const override { out = m_frame; }
    int32_t GetFrameCount() const override { return 1; }
    int32_t GetImageIndex() const override { return 0; }
    std::wstring GetName() const override { return L"Still"; }
    void WriteAttributes(XmlWriter& writer) const override { writer.XsiTypeAttribute(L"Still"); }
    void CopyFrom(const CFrameSource&) override {}

private:
    LaserFrame m_frame;
};

}  // namespace

// The strip of an element as its panel shows it, selected or not: each square's outline lies
// around the frame's picture, and every edge and corner of the field shows inside it.
TEST_F(TimelineTest, StripSquaresShowTheFieldsEdgesInsideTheirOutlines)
{
    // Opaque black has only its alpha bits set, so joining it to the colour gives the opaque pixel
    // that the strip should hold.
    constexpr uint32_t kGreen = edgeframes::kColour | kOpaqueBlack;
    constexpr int kSquare = 29;  // an animation's strip height
    for (const edgeframes::EdgeFrame& e : edgeframes::Frames())
        for (bool selected : {false, true}) {
            const std::string where = std::string(e.what) + (selected ? ", selected" : "");
            auto element = Element(0, 1000, 2000);  // x 100 to 199: squares at 0, 29 and 58
            element->frameSource = std::make_unique<StillSource>(e.frame);
            element->StartThumbnailRender(false);
            if (selected) {
                controller->LeftButtonDown(150, PanelY(0));
                controller->LeftButtonUp(150, PanelY(0));
            }
            CTimelinePanel* panel = controller->Panels()[0].get();
            // A strip kept from an earlier pass would show the former frame, so it is dropped to
            // make Paint draw the new thumbnail.
            panel->DropStrip();
            const RgbaRaster& strip = panel->Paint(400);
            ASSERT_EQ(strip.Height(), 33);
            for (int square = 0; square < 3; ++square) {
                const int left = 100 + square * kSquare, top = 1;  // the thumbnail lies at (x, 1)
                edgeframes::Pixels lit;
                int outline = 0;
                for (int y = top; y < top + kSquare; ++y)
                    for (int x = left; x < left + kSquare; ++x) {
                        // The ring is the square's outermost row or column on each side. The 27 by
                        // 27 pixels inside it are the picture.
                        const bool ring = x == left || y == top || x == left + kSquare - 1 || y == top + kSquare - 1;
                        const uint32_t p = strip.Pixel(x, y);
                        // The selection frame may lie over parts of the outline, so for a selected
                        // element its colour counts as outline too. Inside the ring each pixel
                        // that is not black is gathered as lit.
                        if (ring)
                            outline += p == (kThumbnailOutline | kOpaqueBlack) || (selected && p == kSelectionFrame);
                        else if (p != kOpaqueBlack)
                            lit.insert({x, y});
                        if (!ring && p != kOpaqueBlack) EXPECT_EQ(p, kGreen) << where << " at " << x << ", " << y;
                    }
                EXPECT_EQ(lit, edgeframes::Expected(e, left + 1, top + 1, kSquare - 2)) << where << ", square " << square;
                // A border one pixel wide around 29 by 29 has 4 * 28 = 112 pixels, with each
                // corner counted once.
                EXPECT_EQ(outline, 4 * (kSquare - 1)) << where << ", square " << square << ": its outline";
            }
            // The next pass puts its element at the same times and may need it unselected, so both
            // the element and the selection have to go.
            Layer(0).elements.clear();
            project->SelectElement(nullptr, nullptr, false);
        }
}

TEST_F(TimelineTest, PlayPositionScrollsEveryPanel)
{
    // Within the first half of the view the strips stay as drawn: only the line moves.
    for (const auto& p : controller->Panels()) p->Paint(1000);
    // The view shows 10000 ms, so its middle is reached at 5000, which still needs no scrolling.
    for (int32_t t : {0, 100, 2500, 5000}) controller->SetPlayPosition(t);
    EXPECT_EQ(controller->ScrollTime(), 0);
    for (const auto& p : controller->Panels()) EXPECT_TRUE(p->HasStrip());

    controller->SetPlayPosition(20000);
    // 20000 less half a view of 5000 puts the line in the middle, at x 500.
    EXPECT_EQ(controller->ScrollTime(), 15000);
    EXPECT_EQ(controller->PointerX(), 500);
    for (const auto& p : controller->Panels()) {
        EXPECT_EQ(p->Scroll(), 15000);
        EXPECT_FALSE(p->HasStrip()) << "a strip drawn for another scroll";
    }
    controller->HorizontalScroll(timescale::ScrollCode::Thumb, 70000);
    // The maximum is 60000 / 10 + 1000, and each unit stands for 10 ms here. The thumb position
    // 70000 is cut to it, and the view may thus begin after the end of the project.
    EXPECT_EQ(controller->HorizontalPosition(), 7000);  // the maximum of a 60-s project
    EXPECT_EQ(controller->ScrollTime(), 70000);
}
