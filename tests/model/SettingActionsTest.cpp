/*
 * Exercises undoable edits to ILDA and text sources, DMX channels, TTL values and effect chains. A
 * test places an element, runs one action on it, checks the model, then undoes the action and
 * compares with what was there before. Two kinds of action appear: some wait for Do, others apply
 * while being constructed, so for those the tests check the result without calling Do. Where
 * objects are shared or owned, the checks compare pointers as well as values, because an undo has
 * to bring back the same object and not an equal copy. The effect tests also change what the list
 * shows or selects between an action and its undo, so an undo that trusts the current row fails.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "model/ControlActions.h"
#include "model/DrawFadeStrobe.h"
#include "model/EffectActions.h"
#include "model/GeometricEffects.h"
#include "model/SourceActions.h"
#include "model/TextSource.h"
#include "tests/model/ActionTestUtil.h"

using namespace actiontest;

namespace {

class SettingActionsTest : public ActionTest {};

// Everything of an ILDA source that an undo must give back, the morph by identity.
std::string SourceState(const CIldaSource& source)
{
    // The morph's address is part of the text, so a rebuilt morph with equal numbers still gives a
    // different string. Snapshots can therefore be compared only within one run.
    std::ostringstream out;
    out << NarrowString(source.ildaFileName) << " file " << source.ildaFile << " mode " << static_cast<int>(source.animationMode)
        << " range " << source.firstIldaFrame << "-" << source.lastIldaFrame << " repeat " << source.repeatValue
        << " morph " << source.morph.get();
    // Without a morph the text ends at the null pointer, so an undo that leaves a morph behind, or
    // loses one, changes the string.
    if (source.morph)
        out << " from " << source.morph->startFrameIndex << " to " << NarrowString(source.morph->ildaFileName) << ":"
            << source.morph->endFrameNumber << " prepared " << source.morph->IsPrepared();
    return out.str();
}

// A morph from the source's first frame to frame end of end.ild.
void GiveMorph(CProject& project, CIldaSource& source, int32_t end)
{
    // The start frame is copied from the source's current file and first frame, so a caller that
    // wants another range must set it before calling. The project's cache must already hold
    // end.ild, since the result of Find is dereferenced unchecked.
    source.animationMode = AnimationMode::Morph;
    source.morph = std::make_unique<IldaMorph>();
    source.morph->SetStartFrame(source.ildaFile, source.firstIldaFrame);
    source.morph->SetIldaFile(*project.ildaCache.Find(L"end.ild"));
    source.morph->endFrameNumber = end;
    source.morph->Prepare();
}

}  // namespace

TEST_F(SettingActionsTest, AFrameRangeMovesTheEndOnlyOfAFrameBasedRepeatingSource)
{
    // newEnd is the end time handed to the action, with -1 for none; end is what the element must
    // have after Do, starting from 667. In the first row 667 becomes 333, while the same 333
    // leaves a time-based element at 667.
    struct Case {
        AnimationMode mode;
        int32_t repeat;
        int32_t newEnd;
        int32_t end;  // after Do
    };
    const Case cases[] = {
        {AnimationMode::FrameBased, 2, 333, 333},
        {AnimationMode::FrameBased, 0, 333, 667},       // a free length stays
        {AnimationMode::FrameBased, 2, -1, 667},        // no end computed
        {AnimationMode::TimeBased, 2, -1, 667},         // not the end of a time-based element
        {AnimationMode::TimeBased, 2, 333, 667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " repeat " << c.repeat << " end " << c.newEnd);
        auto element = Placed(*layer, 0, 667, c.mode, c.repeat);
        CIldaSource& source = Source(*element);
        const std::string before = SourceState(source);
        // The edit is made on a clone whose ownership passes to the action, while the action also
        // gets a pointer to the live source, which stays in the element and is the object checked
        // below.
        auto edited = source.Clone();
        dynamic_cast<CIldaSource&>(*edited).lastIldaFrame = 4;
        CChangeIldaSourceFrameAction change(false, &source, element, std::move(edited), c.newEnd);
        change.Do(true);
        EXPECT_EQ(source.lastIldaFrame, 4);
        EXPECT_EQ(element->endTime, c.end);
        EXPECT_TRUE(project.modified);
        change.Undo(false);
        EXPECT_EQ(SourceState(source), before);
        EXPECT_EQ(element->endTime, 667);
        EXPECT_EQ(project.selectedElement, element);
    }
}

TEST_F(SettingActionsTest, AFrameRangeOfAMorphSourceMovesTheMorphAndUndoRestoresItsOwnFrames)
{
    auto element = Placed(*layer, 0, 1000, AnimationMode::Morph, 1);
    CIldaSource& source = Source(*element);
    GiveMorph(project, source, 2);  // the target frame differs from the range's last frame (9)
    const IldaMorph* morph = source.morph.get();
    const std::string before = SourceState(source);
    // Both rounds use the same source and the same snapshot, so the second round also depends on
    // the first undo having restored everything. The flag picks the edge: true edits the first
    // frame and the morph's start, false the last frame and the morph's end.
    for (const bool first : {true, false}) {
        auto edited = source.Clone();
        (first ? dynamic_cast<CIldaSource&>(*edited).firstIldaFrame : dynamic_cast<CIldaSource&>(*edited).lastIldaFrame) = 3;
        CChangeIldaSourceFrameAction change(first, &source, element, std::move(edited), -1);
        change.Do(true);
        // In the second round the morph's end goes from 2 to 3. An undo that derived it from the
        // restored range would give 9, and the snapshot would differ.
        EXPECT_EQ(first ? source.morph->startFrameIndex : source.morph->endFrameNumber, 3);
        EXPECT_TRUE(source.morph->IsPrepared());
        change.Undo(true);
        EXPECT_EQ(SourceState(source), before);
        EXPECT_EQ(source.morph.get(), morph);
    }
}

TEST_F(SettingActionsTest, ModeChangesAndUndoGiveTheSourceBackItsSettingsAndMorph)
{
    // The expected repeat follows from the target mode: going to FrameBased gives 0, leaving
    // FrameBased with 0 gives 1, and a change among the other modes keeps the count, as 3 does
    // from Morph to MultiMorph.
    struct Case {
        AnimationMode from;
        int32_t repeat;
        bool morph;
        AnimationMode to;
        int32_t repeatAfter;
    };
    const Case cases[] = {
        {AnimationMode::TimeBased, 2, false, AnimationMode::FrameBased, 0},
        {AnimationMode::FrameBased, 0, false, AnimationMode::TimeBased, 1},
        {AnimationMode::FrameBased, 0, false, AnimationMode::Morph, 1},
        {AnimationMode::Morph, 3, true, AnimationMode::TimeBased, 3},
        {AnimationMode::Morph, 3, true, AnimationMode::FrameBased, 0},
        {AnimationMode::Morph, 3, true, AnimationMode::MultiMorph, 3},
        {AnimationMode::Morph, 3, true, AnimationMode::Morph, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " to " << static_cast<int>(c.to));
        auto element = Placed(*layer, 0, 1000, c.from, c.repeat);
        CIldaSource& source = Source(*element);
        // The range 1 to 5 is narrower than the file and differs from the old morph's target 2. A
        // new morph ending at 5 thus shows that its end came from the range, and a last frame of 9
        // can only come from the file.
        source.firstIldaFrame = 1;
        source.lastIldaFrame = 5;
        if (c.morph) GiveMorph(project, source, 2);
        const IldaMorph* morph = source.morph.get();
        const std::string before = SourceState(source);

        CChangeIldaSourceModeAction change(&source, element, c.to);
        change.Do(false);
        EXPECT_EQ(source.animationMode, c.to);
        EXPECT_EQ(source.repeatValue, c.repeatAfter);
        if (c.to == AnimationMode::Morph) {
            ASSERT_NE(source.morph, nullptr);
            // Even Morph to Morph must build a new morph, aimed at the source's own file instead
            // of end.ild. The address comparison is sound only while the action keeps the old
            // morph alive, which the identity check after Undo also needs.
            EXPECT_NE(source.morph.get(), morph);
            EXPECT_EQ(source.morph->endFrameNumber, 5);
            EXPECT_EQ(NarrowString(source.morph->ildaFileName), "logo.ild");
        } else {
            EXPECT_EQ(source.morph, nullptr);
        }
        if (c.morph && (c.to == AnimationMode::TimeBased || c.to == AnimationMode::FrameBased)) {
            EXPECT_EQ(source.lastIldaFrame, 9);  // leaving Morph plays to the file's end
        }
        change.Undo(false);
        EXPECT_EQ(SourceState(source), before);
        EXPECT_EQ(source.morph.get(), morph);
        EXPECT_EQ(project.selectedElement, element);
    }
}

TEST_F(SettingActionsTest, RepeatChangesMoveAFrameBasedEndAndUndoRestoresBoth)
{
    for (const AnimationMode mode : {AnimationMode::FrameBased, AnimationMode::TimeBased}) {
        auto element = Placed(*layer, 0, 667, mode, 2);
        // The new end is passed in along with the new repeat. A time-based element takes the
        // repeat 4 but keeps its end at 667, so 1333 is ignored there.
        CChangeIldaSourceRepeatAction change(&Source(*element), element, 4, 1333);
        change.Do(true);
        EXPECT_EQ(Source(*element).repeatValue, 4);
        EXPECT_EQ(element->endTime, mode == AnimationMode::FrameBased ? 1333 : 667);
        change.Undo(false);
        EXPECT_EQ(Source(*element).repeatValue, 2);
        EXPECT_EQ(element->endTime, 667);
    }
}

TEST_F(SettingActionsTest, TextSettingsAndTextApplyWhenBuiltAndUndoRestoresThem)
{
    auto element = MakeAnimation(0, layer.get());
    element->endTime = 1000;
    auto text = std::make_unique<CTextSource>();
    // The raw pointer is taken before the move and stays usable because the element then owns the
    // same object.
    CTextSource* source = text.get();
    element->frameSource = std::move(text);
    layer->elements[0] = element;

    auto edited = std::make_unique<CTextSource>(*source);
    edited->fitType = TextFitType::FitWidth;
    edited->color = 0xFF;
    edited->xScale = 0.5;
    CChangeTextSourceAction settings(source, std::move(edited), element);
    EXPECT_EQ(source->fitType, TextFitType::FitWidth);
    EXPECT_EQ(source->color, 0xFFu);
    // The settings are copied into the existing source and the object is not swapped. This matters
    // because the next action and the undo still hold this pointer.
    EXPECT_EQ(element->frameSource.get(), source);
    EXPECT_TRUE(project.modified);

    FakeTextBox box;
    // Text made only of white space must arrive unchanged, neither trimmed nor treated as empty.
    box.text = L" \t";
    CChangeTextSourceTextAction typed(element, source, &box);
    EXPECT_EQ(source->text, L" \t");
    EXPECT_EQ(typed.previousText, L"");
    // The two actions are undone in reverse order, text first and settings second, and each undo
    // must touch only its own part.
    typed.Undo(false);
    EXPECT_EQ(source->text, L"");
    EXPECT_EQ(box.focused, 1);
    settings.Undo(false);
    // These are the values a default-constructed CTextSource started with, before the edit.
    EXPECT_EQ(source->fitType, TextFitType::Scroll);
    EXPECT_EQ(source->color, 0x00FFFFFFu);
    EXPECT_EQ(source->xScale, 0.8);
    EXPECT_EQ(project.selectedElement, element);
}

TEST_F(SettingActionsTest, DmxAndTtlActionsPutTheVeryOldValueBack)
{
    auto dmxLayer = project.AddLayer(LayerType::Dmx, L"dev", L"Dimmer");
    // Three channels give the valid indices 0 to 2, so index 3 further down is the first one
    // outside.
    auto dmx = std::make_shared<CDmxElement>(0, dmxLayer.get(), 3);
    dmx->endTime = 1000;
    dmxLayer->elements[0] = dmx;
    // A copy of the shared pointer keeps the old channel alive and allows the check after Undo to
    // ask for the same object, not just an equal one.
    const auto old = dmx->channels[1];

    CChangeDmxChannelModeAction mode(dmx, 1, 1);  // applied when built, with selection
    auto* ramp = dynamic_cast<CDmxRamp*>(dmx->channels[1].get());
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->start, 0);
    EXPECT_EQ(ramp->end, 255);
    EXPECT_EQ(dmx->selectedIndex, 1);
    EXPECT_EQ(project.selectedElement, dmx);
    mode.Undo(false);
    EXPECT_EQ(dmx->channels[1], old);

    auto wave = std::make_shared<CDmxWave>();
    CChangeDmxValueAction value(dmx, 2, wave);
    value.Do(true);
    EXPECT_EQ(dmx->channels[2], wave);
    // Read before Undo, so the check does not depend on what the action holds afterwards.
    const auto replaced = value.oldChannel;
    value.Undo(true);
    EXPECT_EQ(dmx->channels[2], replaced);

    CChangeDmxValueAction outside(dmx, 3, wave);  // no channel 3: nothing changes
    outside.Do(true);
    EXPECT_EQ(dmx->channels.size(), 3u);

    auto ttl = std::make_shared<CTtlElement>();
    ttl->ttlValue = 5;
    CChangeTtlValueAction ttlValue(ttl, 9);
    ttlValue.Do(true);
    EXPECT_EQ(ttl->ttlValue, 9);
    ttlValue.Undo(true);
    EXPECT_EQ(ttl->ttlValue, 5);
}

TEST_F(SettingActionsTest, AddEffectUndoFindsItsEffectByIdentityAndShowsItsElementAgain)
{
    auto element = Placed(*layer, 0, 1000);
    auto rotate = std::make_shared<CRotate>();
    element->AddEffect(rotate);
    FakeEffectsList list;
    list.ShowElement(*element, nullptr);

    auto fade = std::make_shared<CFade>();
    CAddEffectAction add(fade, element, &list);
    EXPECT_EQ(element->effects, (EffectChain{rotate, fade}));
    // Row 0 belongs to the frame source, so a row is the chain index plus one: fade is chain entry
    // 1 and sits in row 2.
    EXPECT_EQ(add.row, 2);
    EXPECT_EQ(list.selectedRow, 2);

    // Meanwhile the list shows another element whose rows mean something else.
    auto another = Placed(*other, 0, 1000);
    another->AddEffect(std::make_shared<CStrobe>());
    list.ShowElement(*another, nullptr);
    add.Undo(false);
    EXPECT_EQ(element->effects, EffectChain{rotate});
    EXPECT_EQ(another->effects.size(), 1u);
    // Undo has to switch the list back to its own element and select the effect above the removed
    // one, here rotate.
    EXPECT_EQ(list.shownFor, element.get());
    EXPECT_EQ(list.RowData(list.selectedRow), rotate.get());
}

TEST_F(SettingActionsTest, DeleteEffectIsAppliedOnceByItsBuilderAndUndoReinsertsTheSameEffect)
{
    auto element = Placed(*layer, 0, 1000);
    auto rotate = std::make_shared<CRotate>();
    auto fade = std::make_shared<CFade>();
    auto strobe = std::make_shared<CStrobe>();
    element->effects = {rotate, fade, strobe};
    FakeEffectsList list;
    list.ShowElement(*element, fade.get());  // row 2: chain entry 1
    ASSERT_EQ(list.selectedRow, 2);

    CDeleteEffectAction remove(element, &list);
    EXPECT_EQ(element->effects.size(), 3u);  // building it changes nothing
    remove.Do(true);
    EXPECT_EQ(element->effects, (EffectChain{rotate, strobe}));
    EXPECT_EQ(remove.chainIndex, 1);
    EXPECT_EQ(remove.row, 2);
    // The source's row and two effects remain. The selection moves from row 2 to the row above it,
    // which holds rotate.
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.selectedRow, 1);

    // Selecting strobe first makes sure that Undo reinserts at the stored chain index 1 and does
    // not use the current selection.
    list.ShowElement(*element, strobe.get());
    remove.Undo(false);
    EXPECT_EQ(element->effects, (EffectChain{rotate, fade, strobe}));
    EXPECT_EQ(list.RowData(list.selectedRow), fade.get());

    // The frame source's row holds no effect: nothing is deleted.
    list.SelectRow(0);
    CDeleteEffectAction sourceRow(element, &list);
    sourceRow.Do(true);
    EXPECT_EQ(element->effects.size(), 3u);
}

TEST_F(SettingActionsTest, MoveEffectUndoMovesTheSameEffectBack)
{
    // An effect element has no frame source row, so here row and chain index are equal, unlike in
    // the two tests above.
    auto element = std::make_shared<CEffectElement>();
    element->endTime = 1000;
    auto effectLayer = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    element->layer = effectLayer.get();
    effectLayer->elements[0] = element;
    auto a = std::make_shared<CRotate>();
    auto b = std::make_shared<CFade>();
    auto c = std::make_shared<CStrobe>();
    element->effects = {a, b, c};
    FakeEffectsList list;
    list.ShowElement(*element, a.get());

    // False moves the selected effect towards the end: a goes from index 0 to 1, and the selection
    // follows it.
    CMoveEffectAction down(element, false, &list);  // applied when built
    EXPECT_EQ(element->effects, (EffectChain{b, a, c}));
    EXPECT_EQ(list.rows, (std::vector<CConfigurable*>{b.get(), a.get(), c.get()}));
    EXPECT_EQ(list.selectedRow, 1);

    list.ShowElement(*element, c.get());
    down.Undo(false);
    EXPECT_EQ(element->effects, (EffectChain{a, b, c}));
    EXPECT_EQ(list.RowData(list.selectedRow), a.get());

    list.ShowElement(*element, c.get());
    // The selected effect c is already last, so a move down has no neighbour to swap with and must
    // leave the chain as it is.
    CMoveEffectAction pastTheEnd(element, false, &list);
    EXPECT_EQ(element->effects, (EffectChain{a, b, c}));
}

TEST_F(SettingActionsTest, ChangeEffectAppliesWhenBuiltAndUndoRestoresTheParameters)
{
    auto element = Placed(*layer, 0, 1000);
    auto rotate = std::make_shared<CRotate>();
    rotate->zDegreesPerFrame = 2;
    element->AddEffect(rotate);
    auto edited = std::make_unique<CRotate>(*rotate);
    edited->zDegreesPerFrame = 7;
    CChangeEffectAction change(element, rotate.get(), std::move(edited));
    // The new parameters are written into the effect already in the chain, so other holders of
    // that pointer see them too.
    EXPECT_EQ(rotate->zDegreesPerFrame, 7);
    EXPECT_EQ(element->effects.front(), rotate);
    change.Undo(false);
    EXPECT_EQ(rotate->zDegreesPerFrame, 2);

    // This effect is not in the element's chain, so the action must change neither it nor the
    // effect that is.
    CRotate stranger;
    auto ignored = std::make_unique<CRotate>();
    ignored->zDegreesPerFrame = 9;
    CChangeEffectAction elsewhere(element, &stranger, std::move(ignored));
    EXPECT_EQ(stranger.zDegreesPerFrame, 0);
    EXPECT_EQ(rotate->zDegreesPerFrame, 2);
}
