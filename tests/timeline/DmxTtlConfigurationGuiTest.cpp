/*
 * Drives the configuration windows of DMX and TTL elements by handing wx events straight to their
 * controls, so the real pointer and keyboard are not needed. An edit goes from the control to an
 * action on the project's undo stack and on to the element, and the tests look at all three and at
 * the text shown afterwards. Some changes, and every undo, select the element again, which
 * rebuilds the DMX columns: references to a column or its editor must be fetched anew after that.
 */
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "app/KorvantelApp.h"
#include "core/DmxDeviceDef.h"
#include "core/TtlDeviceType.h"
#include "model/ControlActions.h"
#include "model/DmxChannel.h"
#include "tests/timeline/DmxStripFixture.h"
#include "timeline/ui/DmxConfigurationWnd.h"
#include "timeline/ui/TtlElementConfigurationWnd.h"

using configtest::ConfigWindowTest;
using dmxstrip::EditorKind;

namespace {

std::wstring Text(const wxStaticText* label) { return label->GetLabel().ToStdWstring(); }

class DmxStripTest : public configtest::DmxStripFixture {
protected:
    // The event goes to the column itself and is handled before the call returns, so the tests can
    // read the new widths at once.
    void Click(size_t i)
    {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(&Column(i));
        Column(i).GetEventHandler()->ProcessEvent(down);
    }
    void ChooseKind(size_t i, EditorKind kind)
    {
        wxRadioButton* radio = Column(i).Radio(kind);
        // Setting the button from code raises no event, so the click is sent by hand below.
        radio->SetValue(true);
        wxCommandEvent clicked(wxEVT_RADIOBUTTON, radio->GetId());
        clicked.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(clicked);
        // Lets queued work, such as a re-selection, finish before the test looks. The radio button
        // may be gone by now, as a rebind makes new columns.
        PumpPending();
    }
    // Moves a slider as a drag does: positions while dragging, then the end of the gesture.
    static void Drag(CDmxConstantConfig& editor, std::initializer_list<int> values)
    {
        for (int v : values) {
            // The slider runs upside down, with the highest channel value at position 0: the value
            // 100 is position 155.
            editor.Slider()->SetValue(255 - v);
            wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, editor.Slider()->GetId(), 255 - v, wxVERTICAL);
            track.SetEventObject(editor.Slider());
            editor.Slider()->GetEventHandler()->ProcessEvent(track);
        }
        // Ends the gesture. The tests expect one undo step for the whole drag, however many
        // positions were tracked before this.
        wxScrollEvent end(wxEVT_SCROLL_CHANGED, editor.Slider()->GetId(), editor.Slider()->GetValue(), wxVERTICAL);
        end.SetEventObject(editor.Slider());
        editor.Slider()->GetEventHandler()->ProcessEvent(end);
    }
};

TEST_F(DmxStripTest, ANewElementShowsCollapsedConstantColumnsAndRecordsNothing)
{
    ASSERT_EQ(wnd->Strip()->Columns().size(), 6u);
    // The strip is 780 wide although its closed columns fill 630: the room for an open editor is
    // reserved from the start.
    EXPECT_EQ(wnd->Strip()->TotalWidth(), 6 * 105 + 150);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Column(i).GetSize().x, 105);
        EXPECT_EQ(Column(i).GetPosition().x, int(i) * 105);
        EXPECT_EQ(Column(i).GetLabel(), wxString(L"Channel " + std::to_wstring(i + 1)));
        EXPECT_EQ(Text(Column(i).Summary()), L"Value: 0");
        EXPECT_TRUE(Column(i).Radio(EditorKind::Constant)->GetValue());
        // Wave cannot be chosen for a channel; a wave already in the element is still shown.
        EXPECT_FALSE(Column(i).Radio(EditorKind::Wave)->IsEnabled());
    }
    EXPECT_TRUE(project->undoStack.empty());

    // A definition grown past the element's behaviours shows only the element's channels.
    wnd->SetElement(timeline.get(), configtest::DmxDefinition(9), element);
    EXPECT_EQ(wnd->Strip()->Columns().size(), 6u);
    EXPECT_TRUE(project->undoStack.empty());
}

TEST_F(DmxStripTest, ClickingAColumnExpandsItAndCollapsesTheOther)
{
    Click(2);
    EXPECT_EQ(Column(2).GetSize().x, 150);
    // Two closed columns and the open one lie to its left: 360.
    EXPECT_EQ(Column(3).GetPosition().x, 2 * 105 + 150);
    // The open column is remembered in the element itself, yet opening it is no edit and leaves
    // the undo stack empty.
    EXPECT_EQ(element->selectedIndex, 2);
    Click(4);
    EXPECT_EQ(Column(2).GetSize().x, 105);
    EXPECT_EQ(Column(4).GetSize().x, 150);
    EXPECT_TRUE(project->undoStack.empty());
}

TEST_F(DmxStripTest, ASliderGestureRecordsOneValueChangeThatUndoRestores)
{
    Click(1);
    auto& editor = dynamic_cast<CDmxConstantConfig&>(*Column(1).Editor());
    // Shares the behaviour object, so the check after the undo compares pointers: the same object
    // must be back, not merely an equal one.
    const auto old = element->channels[1];
    Drag(editor, {100, 200, 255});
    EXPECT_EQ(Text(editor.ValueLabel()), L"255");
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_NE(dynamic_cast<CChangeDmxValueAction*>(project->undoStack.back().get()), nullptr);
    EXPECT_EQ(dynamic_cast<CDmxConstant&>(*element->channels[1]).value, 255);
    EXPECT_EQ(Text(Column(1).Summary()), L"Value: 255");
    EXPECT_EQ(rebinds, 0);  // quiet: the strip stays as it is

    // The undo selects the element again and so rebuilds the strip. The editor reference is dead
    // from here, and Column(1) is looked up afresh.
    UndoLast();
    EXPECT_EQ(element->channels[1], old);
    EXPECT_EQ(Text(Column(1).Summary()), L"Value: 0");
}

TEST_F(DmxStripTest, AKindChangeRecordsOneStepAndRebuildsTheColumnExpanded)
{
    ChooseKind(3, EditorKind::Constant);  // already a constant
    EXPECT_TRUE(project->undoStack.empty());

    ChooseKind(3, EditorKind::Ramp);
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_NE(dynamic_cast<CChangeDmxChannelModeAction*>(project->undoStack.back().get()), nullptr);
    // The number of rebinds is left open; one is enough to show the new editor.
    EXPECT_GE(rebinds, 1);
    ASSERT_EQ(wnd->Strip()->Columns().size(), 6u);
    EXPECT_EQ(Column(3).GetSize().x, 195);
    EXPECT_EQ(Column(3).Editor()->Kind(), EditorKind::Ramp);
    EXPECT_EQ(Text(Column(3).Summary()), L"Start: 0\r\nEnd: 255");

    // The ramp's End slider edits the end.
    auto& ramp = dynamic_cast<CDmxRampConfig&>(*Column(3).Editor());
    // Each end of a ramp has an editor of the constant's class, so the same drag helper serves.
    // The slider goes to 255 - 128 = 127.
    Drag(*ramp.End(), {128});
    // Fetched from the element after the drag, in case the edit replaced the behaviour object.
    const auto* r = dynamic_cast<const CDmxRamp*>(element->channels[3].get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->end, 128);
    EXPECT_EQ(project->undoStack.size(), 2u);

    // Undone in reverse order: first the end value, then the change of kind, which brings the
    // constant back.
    UndoLast();
    UndoLast();
    EXPECT_NE(dynamic_cast<const CDmxConstant*>(element->channels[3].get()), nullptr);
    EXPECT_EQ(Column(3).Editor()->Kind(), EditorKind::Constant);
}

TEST_F(DmxStripTest, AWaveIsShownAndEditedButCanOnlyBeLeft)
{
    auto wave = std::make_shared<CDmxWave>();
    wave->waveType = 2;
    wave->minimum = 10;
    wave->maximum = 200;
    wave->rate = 5;
    // Put straight into the element because the Wave button is disabled. Setting selectedIndex
    // before the window is bound makes the column come up already open.
    element->channels[0] = wave;
    element->selectedIndex = 0;
    wnd->SetElement(timeline.get(), definition, element);
    EXPECT_EQ(Column(0).GetSize().x, 255);
    EXPECT_EQ(Text(Column(0).Summary()), L"Sawtooth\r\nMin: 10\r\nMax: 200\r\nRate: 5");
    auto& editor = dynamic_cast<CDmxWaveConfig&>(*Column(0).Editor());
    EXPECT_TRUE(editor.Sawtooth()->GetValue());
    // ChannelValue is the value as the channel has it, not the inverted slider position, which
    // would be 55.
    EXPECT_EQ(editor.Max()->ChannelValue(), 200);

    editor.Square()->SetValue(true);
    wxCommandEvent clicked(wxEVT_RADIOBUTTON, editor.Square()->GetId());
    clicked.SetEventObject(editor.Square());
    editor.Square()->GetEventHandler()->ProcessEvent(clicked);
    const auto* w = dynamic_cast<const CDmxWave*>(element->channels[0].get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->waveType, 1);
    // Changing the shape must carry over the other settings of the wave.
    EXPECT_EQ(w->maximum, 200);
    EXPECT_EQ(Text(Column(0).Summary()), L"Square\r\nMin: 10\r\nMax: 200\r\nRate: 5");

    ChooseKind(0, EditorKind::Constant);
    EXPECT_EQ(Column(0).Editor()->Kind(), EditorKind::Constant);
    // One step for the shape and one for leaving the wave; assigning the wave directly recorded
    // none.
    EXPECT_EQ(project->undoStack.size(), 2u);
}

TEST_F(DmxStripTest, ANarrowWindowScrollsTheStripWithinItsWidth)
{
    // The strip is 780 wide, so 380 of it lies outside a 400 wide window. That is the furthest the
    // offset can go, reached by RightEnd below.
    wnd->SetSize(0, 0, 400, 200);
    wnd->RecalcLayout();
    const int strip = 6 * 105 + 150;
    EXPECT_TRUE(wnd->ScrollBar()->IsShown());
    EXPECT_EQ(wnd->Strip()->GetSize().x, strip);
    using dmxstrip::ScrollCode;
    wnd->Scroll(ScrollCode::LineRight, 0);
    EXPECT_EQ(wnd->StripOffset(), -100);
    EXPECT_EQ(wnd->Strip()->GetPosition().x, -100);
    wnd->Scroll(ScrollCode::PageLeft, 0);
    EXPECT_EQ(wnd->StripOffset(), 0);
    wnd->Scroll(ScrollCode::RightEnd, 0);
    EXPECT_EQ(wnd->StripOffset(), -(strip - 400));
    // Wider again: no bar, the strip keeps its place.
    wnd->SetSize(0, 0, 900, 200);
    wnd->RecalcLayout();
    EXPECT_FALSE(wnd->ScrollBar()->IsShown());
    // The full height is back because the bar no longer takes its share.
    EXPECT_EQ(wnd->Strip()->GetSize().y, 200);
}

// ---- TTL -----------------------------------------------------------------------------------

class TtlPaneTest : public ConfigWindowTest {
protected:
    void SetUp() override
    {
        // The base comes first, since it makes the frame, the project and the timeline used below.
        ConfigWindowTest::SetUp();
        types = CreateTtlDeviceTypes();
        layer = project->AddLayer(LayerType::Ttl, L"dev", L"Wheel");
        timeline->AddLayer(layer, false);
        wnd = new CTtlElementConfigurationWnd(frame, TestApp().Prompts());
        wnd->SetSize(0, 0, 400, 100);
        Show();
    }
    // Returns a pointer into the fixture's vector, or null for an unknown name. The window accepts
    // null as no type, so a misspelt name shows up as an empty list.
    const TtlDeviceType* Type(const std::wstring& name)
    {
        for (const auto& t : *types)
            if (t.name == name) return &t;
        return nullptr;
    }
    // Puts a 500 ms element straight into the layer, keyed by its start, without an undo step. A
    // second call with the same start replaces the first in the layer.
    std::shared_ptr<CTtlElement> Element(int32_t start, int32_t value)
    {
        auto e = std::make_shared<CTtlElement>();
        e->startTime = start;
        e->endTime = start + 500;
        e->layer = layer.get();
        e->ttlValue = value;
        layer->elements[start] = e;
        return e;
    }
    void Choose(const wxString& name)
    {
        wxChoice* list = wnd->ValueList();
        // Selecting from code raises no event, so one is sent by hand with the index a real choice
        // would carry. A name not in the list leaves the selection as it was.
        list->SetStringSelection(name);
        wxCommandEvent changed(wxEVT_CHOICE, list->GetId());
        changed.SetEventObject(list);
        changed.SetInt(list->GetSelection());
        list->GetEventHandler()->ProcessEvent(changed);
    }
    std::vector<std::wstring> Entries() const
    {
        std::vector<std::wstring> out;
        for (const wxString& s : wnd->ValueList()->GetStrings()) out.push_back(s.ToStdWstring());
        return out;
    }

    // The window is given pointers into this vector. It outlasts the window, because the frame is
    // destroyed in TearDown and the fixture's members after it.
    std::unique_ptr<std::vector<TtlDeviceType>> types;
    std::shared_ptr<CLayer> layer;
    // Owned by the frame, which destroys its children with itself.
    CTtlElementConfigurationWnd* wnd = nullptr;
};

TEST_F(TtlPaneTest, OffersTheTypesValuesWithoutOffAndRecordsEachChoice)
{
    const TtlDeviceType* wheel = Type(L"Multi Color Lumia Wheel");
    ASSERT_NE(wheel, nullptr);
    auto e = Element(0, 1);
    wnd->SetElement(timeline.get(), wheel, e);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Red", L"Green", L"Yellow"}));
    EXPECT_EQ(wnd->ValueList()->GetStringSelection(), "Red");
    EXPECT_TRUE(project->undoStack.empty());

    Choose("Yellow");
    // Yellow is at index 2 but stands for 3, so the entry's value is stored and not its position.
    EXPECT_EQ(e->ttlValue, 3);
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_NE(dynamic_cast<CChangeTtlValueAction*>(project->undoStack.back().get()), nullptr);
    UndoLast();
    EXPECT_EQ(e->ttlValue, 1);

    // Another element refills the list without a step; a value not offered shows the first.
    auto other = Element(1000, 0);
    wnd->SetElement(timeline.get(), wheel, other);
    EXPECT_EQ(wnd->ValueList()->GetSelection(), 0);
    // Showing the first entry is display only: the element keeps its 0 until the user chooses.
    EXPECT_EQ(other->ttlValue, 0);
    EXPECT_TRUE(project->undoStack.empty());

    wnd->SetElement(timeline.get(), Type(L"Generic Single Pin Device"), e);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"On"}));
    // Without a type there is nothing to offer, so the entries of the type shown before must go.
    wnd->SetElement(timeline.get(), nullptr, e);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(project->undoStack.empty());
}

}  // namespace
