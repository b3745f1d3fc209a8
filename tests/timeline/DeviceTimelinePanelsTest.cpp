/*
 * Checks how the timeline's panels for DMX, TTL and effect layers size, label and paint
 * themselves, build their context menus, and add, paste and accept elements. Tests add layers
 * through the project and the controller, call the resulting panels directly, and read the outcome
 * from the layer, the undo stack or the errors the fake window collected. A DMX element takes its
 * channels from a definition file found by the layer's device id, so the file has to be in place
 * before the element is added. The folder comes from an environment variable shared by the whole
 * process, which the fixture therefore sets and restores around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DmxDeviceDef.h"
#include "model/DmxChannel.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "tests/support/TempDir.h"
#include "tests/timeline/TimelineTestUtil.h"
#include "timeline/DeviceTimelinePanels.h"
#include "timeline/TimelineMenu.h"

using timelinetest::TimelineTest;

namespace {

// Points the application-data folder (where user DMX definitions live) at a temporary folder.
class DeviceLayerTest : public TimelineTest {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("KORVANTEL_DATA_DIR");
        // The value is copied because setenv may invalidate the pointer from getenv. The optional
        // keeps an unset variable apart from an empty one, so that TearDown can restore either.
        m_oldData = old ? std::optional<std::string>(old) : std::nullopt;
        // Set before the base SetUp, so that whatever the base creates already sees the temporary
        // folder.
        setenv("KORVANTEL_DATA_DIR", dir.Path().c_str(), 1);
        TimelineTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base goes down while the variable still names the temporary
        // folder.
        TimelineTest::TearDown();
        if (m_oldData)
            setenv("KORVANTEL_DATA_DIR", m_oldData->c_str(), 1);
        else
            unsetenv("KORVANTEL_DATA_DIR");
    }
    // A layer of the type appended to the project and shown by the timeline.
    CElementLayerPanel& AddLayer(LayerType type, const std::wstring& device, const std::wstring& instance)
    {
        auto layer = project->AddLayer(type, device, instance);
        controller->AddLayer(layer, false);
        // Relies on the controller putting the new panel last. A panel of another class makes the
        // reference cast throw std::bad_cast, which fails the test. Tests hold several of these
        // references at once, so a panel must keep its address while further layers are added.
        return dynamic_cast<CElementLayerPanel&>(*controller->Panels().back());
    }
    void WriteDefinition(const std::wstring& id, int channels)
    {
        DmxDeviceDef def;
        def.id = id;
        def.name = L"Par";
        for (int i = 0; i < channels; ++i) {
            DmxChannelDef c;
            c.index = i;
            c.name = L"C" + std::to_wstring(i);
            def.channels.push_back(c);
        }
        WriteDmxDeviceDefToFolder(def, dir.Path() / "DMX");
    }
    // Reduces a menu to the ids and texts of its plain items, in order. Separators and submenus
    // drop out, so positions in the result can differ from positions in menu.entries.
    static std::vector<std::pair<int, std::wstring>> Items(const MenuModel& menu)
    {
        std::vector<std::pair<int, std::wstring>> out;
        for (const auto& e : menu.entries)
            if (e.kind == MenuEntry::Kind::Item) out.emplace_back(e.id, e.text);
        return out;
    }
    TempDir dir;

private:
    std::optional<std::string> m_oldData;
};

// The two ids differ in their last digit alone, so a comparison of less than the whole id would
// take them for one device.
const std::wstring kDevA = L"3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const std::wstring kDevB = L"3f2504e0-4f89-11d3-9a0c-0305e82c3302";

TEST_F(DeviceLayerTest, PanelsByLayerTypeWithHeightsFormatsAndLabels)
{
    struct Case {
        LayerType type;
        std::wstring instance;
        int height;
        DragKind kind;
        std::wstring label;
    };
    // The order matters, since the layers pile up in one project and labels are numbered by type.
    // The unnamed TTL layer shows no label but still counts, so the next one is T2. An unnamed
    // effect layer keeps its number and colon, unlike an unnamed DMX or TTL layer.
    const Case cases[] = {
        {LayerType::Dmx, L"Fog", 17, DragKind::DmxElement, L"D1: Fog"},
        {LayerType::Dmx, L"", 17, DragKind::DmxElement, L""},
        {LayerType::Ttl, L"", 17, DragKind::TtlElement, L""},
        {LayerType::Ttl, L"Wheel", 17, DragKind::TtlElement, L"T2: Wheel"},
        {LayerType::Effect, L"Main Projector", 20, DragKind::EffectElement, L"E1: Main Projector"},
        {LayerType::Effect, L"", 20, DragKind::EffectElement, L"E2: "},
    };
    for (const Case& c : cases) {
        CElementLayerPanel& panel = AddLayer(c.type, kDevA, c.instance);
        EXPECT_EQ(panel.Height(), c.height);
        EXPECT_EQ(panel.GetClipboardFormat(), c.kind);
        EXPECT_EQ(panel.LabelText(), c.label);
    }
}

TEST_F(DeviceLayerTest, TtlAndEffectStripsAreOutlinedDmxStripsFilled)
{
    const struct {
        LayerType type;
        uint32_t corner;
    } cases[] = {{LayerType::Dmx, kSelectedLayerBackground}, {LayerType::Ttl, 0xFF000000u}, {LayerType::Effect, 0xFF000000u}};
    for (const auto& c : cases) {
        CElementLayerPanel& panel = AddLayer(c.type, kDevA, L"X");
        // Selecting the layer fixes the background colour, so an outline shows up as a difference
        // from it.
        project->selectedLayer = panel.Layer().get();
        // At a width of 50, x 49 is the last column: the first two checks are on the border and
        // (10, 5) is inside it. For DMX all three match the background, which means no outline.
        const RgbaRaster& strip = panel.Paint(50);
        EXPECT_EQ(strip.Pixel(0, 0), c.corner);
        EXPECT_EQ(strip.Pixel(49, 5), c.corner);
        EXPECT_EQ(strip.Pixel(10, 5), kSelectedLayerBackground);
    }
}

TEST_F(DeviceLayerTest, MenuOffersAddAndPasteOnlyInEmptyPlacesAndOnlyForTheSameDevice)
{
    WriteDefinition(kDevA, 2);
    CElementLayerPanel& dmxA = AddLayer(LayerType::Dmx, kDevA, L"A");
    CElementLayerPanel& dmxB = AddLayer(LayerType::Dmx, kDevB, L"B");
    CElementLayerPanel& dmxA2 = AddLayer(LayerType::Dmx, kDevA, L"A2");
    CElementLayerPanel& ttl = AddLayer(LayerType::Ttl, kDevA, L"T");
    CElementLayerPanel& fx = AddLayer(LayerType::Effect, L"", L"E");
    dmxA.AddElement(1000);
    auto copied = dmxA.Layer()->GetElementAt(1000);
    ASSERT_TRUE(copied);
    // The clipboard holds a plain pointer. The element stays alive through the layer and through
    // the local shared pointer.
    project->clipboardElement = copied.get();

    const std::wstring paste = L"Paste DMX Element";
    // The copied element starts at 1000 ms on dmxA. Paste is expected on dmxA and dmxA2, which
    // share its device, but neither on dmxB, which has another device, nor on the TTL layer, which
    // has the same device but another type.
    const struct {
        CElementLayerPanel* panel;
        int x;
        std::vector<std::pair<int, std::wstring>> first;  // the items before the base items
    } cases[] = {
        {&dmxA, 10, {{tlcmd::AddDmxElement, L"Add DMX Element"}, {tlcmd::Paste, paste}}},
        {&dmxA, 101, {}},  // over the element: base items only
        {&dmxB, 10, {{tlcmd::AddDmxElement, L"Add DMX Element"}}},
        {&dmxA2, 10, {{tlcmd::AddDmxElement, L"Add DMX Element"}, {tlcmd::Paste, paste}}},
        {&ttl, 10, {{tlcmd::AddTtlElement, L"Add TTL Element"}}},
        {&fx, 10, {{tlcmd::AddEffectElement, L"Add Effect Element"}}},
    };
    for (const auto& c : cases) {
        MenuModel menu;
        TimelineMenuItems items;
        c.panel->OnContextMenu(c.x, 5, menu, items);
        auto got = Items(menu);
        // Checked before the resize, which would otherwise pad a short menu with blank pairs and
        // hide what is missing.
        ASSERT_GE(got.size(), c.first.size() + 1);
        // Keeps the panel's own items and the first base item; later base items are not compared.
        got.resize(c.first.size() + 1);
        auto want = c.first;
        // The base items follow: Copy over an element, else the delete-layer item after the submenu.
        want.push_back(c.first.empty() ? std::pair<int, std::wstring>{tlcmd::Copy, L"Copy DMX Element"}
                                       : std::pair<int, std::wstring>{tlcmd::DeleteLayer, LoadStringResource(10432)});
        EXPECT_EQ(got, want) << c.x;
        if (!c.first.empty()) {
            // The panel's own items are the first entries of the menu, so their count is also the
            // index of the separator that closes them.
            EXPECT_EQ(menu.entries[c.first.size()].kind, MenuEntry::Kind::Separator);
        }
    }
}

TEST_F(DeviceLayerTest, AddedElementsTakeTwoFramesOrTheGapAndUndoRemovesThem)
{
    WriteDefinition(kDevA, 6);
    CElementLayerPanel& dmx = AddLayer(LayerType::Dmx, kDevA, L"A");
    CElementLayerPanel& ttl = AddLayer(LayerType::Ttl, kDevA, L"T");
    CElementLayerPanel& fx = AddLayer(LayerType::Effect, L"", L"E");

    dmx.AddElement(1000);
    const auto d = std::dynamic_pointer_cast<CDmxElement>(dmx.Layer()->GetElementAt(1000));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->endTime, 1067);  // 1000 + 66.67 rounded, snapped to 1067
    ASSERT_EQ(d->channels.size(), 6u);
    // A channel that is not a constant makes the cast throw, so this checks the kind as well as
    // the value.
    for (const auto& c : d->channels) EXPECT_EQ(dynamic_cast<CDmxConstant&>(*c).value, 0);
    EXPECT_EQ(project->selectedElement, d);

    // A gap shorter than two frames: the element ends at the next one's start.
    dmx.AddElement(950);
    // Two frames from 950 would reach 1017, past the start of the element at 1000, so the new one
    // is cut to 50 ms.
    EXPECT_EQ(dmx.Layer()->GetElementAt(950)->endTime, 1000);

    // Two frames from 59990 end at about 60057, and that end is kept.
    ttl.AddElement(59990);  // no limit at the project's end
    const auto t = std::dynamic_pointer_cast<CTtlElement>(ttl.Layer()->GetElementAt(59990));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ttlValue, 1);
    EXPECT_GT(t->endTime, project->duration);

    fx.AddElement(0);
    const auto e = std::dynamic_pointer_cast<CEffectElement>(fx.Layer()->GetElementAt(0));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->effects.empty());

    // One step for each AddElement: two on the DMX layer, one on the TTL layer and one on the
    // effect layer. The effect was added last, so a single undo removes it.
    ASSERT_EQ(project->undoStack.size(), 4u);
    UndoLast();
    EXPECT_FALSE(fx.Layer()->GetElementAt(0));
    EXPECT_TRUE(window.errors.empty());
}

TEST_F(DeviceLayerTest, AnUnreadableDefinitionIsReportedAndGivesNoChannels)
{
    std::filesystem::create_directories(dir.Path() / "DMX");
    // Three bytes that do not form a definition, under the file name the device id leads to. The
    // folder is made by hand because WriteDefinition is not used here.
    WriteBytes(dir.Path() / "DMX" / (WideToUtf8(kDevA) + ".dmx"), {'n', 'o', 't'});
    CElementLayerPanel& dmx = AddLayer(LayerType::Dmx, kDevA, L"A");
    dmx.AddElement(1000);
    ASSERT_EQ(window.errors.size(), 1u);
    // rfind with position 0 tests for a prefix: the message must begin with this text, and
    // whatever follows the line break is left open.
    EXPECT_EQ(window.errors[0].rfind(L"Unable to load file:  " + kDevA + L".dmx\r\n", 0), 0u);
    // The failed load does not stop the add: the element exists and merely has no channels.
    const auto d = std::dynamic_pointer_cast<CDmxElement>(dmx.Layer()->GetElementAt(1000));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->channels.empty());
}

TEST_F(DeviceLayerTest, PastedCopiesKeepTheirValuesAndStopAtTheProjectEnd)
{
    WriteDefinition(kDevA, 2);
    CElementLayerPanel& dmx = AddLayer(LayerType::Dmx, kDevA, L"A");
    CElementLayerPanel& ttl = AddLayer(LayerType::Ttl, kDevA, L"T");
    dmx.AddElement(0);
    auto source = std::dynamic_pointer_cast<CDmxElement>(dmx.Layer()->GetElementAt(0));
    source->endTime = 500;
    dynamic_cast<CDmxConstant&>(*source->channels[1]).value = 77;
    project->clipboardElement = source.get();
    // The copy would run from 59800 to 60300 and is cut at the project's end, 60000. AddElement
    // has no such limit.
    dmx.PasteElement(59800);
    auto copy = std::dynamic_pointer_cast<CDmxElement>(dmx.Layer()->GetElementAt(59800));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->endTime, 60000);
    // Compares pointers: the copy must own its channels, or editing one element would change the
    // other.
    EXPECT_NE(copy->channels[1], source->channels[1]);
    EXPECT_EQ(dynamic_cast<CDmxConstant&>(*copy->channels[1]).value, 77);

    ttl.AddElement(0);
    auto t = std::dynamic_pointer_cast<CTtlElement>(ttl.Layer()->GetElementAt(0));
    t->ttlValue = 3;
    // Replaces the DMX element on the clipboard, since the TTL panel needs an element of its own
    // type.
    project->clipboardElement = t.get();
    ttl.PasteElement(2000);
    auto tc = std::dynamic_pointer_cast<CTtlElement>(ttl.Layer()->GetElementAt(2000));
    ASSERT_TRUE(tc);
    EXPECT_EQ(tc->ttlValue, 3);
    // The source runs from 0 to 67, and the copy keeps that length: 2000 + 67.
    EXPECT_EQ(tc->endTime, 2067);
}

TEST_F(DeviceLayerTest, DragsAreTakenOnlyFromTheSameDeviceForDmxAndTtl)
{
    WriteDefinition(kDevA, 1);
    CElementLayerPanel& dmxA = AddLayer(LayerType::Dmx, kDevA, L"A");
    CElementLayerPanel& dmxB = AddLayer(LayerType::Dmx, kDevB, L"B");
    CElementLayerPanel& dmxA2 = AddLayer(LayerType::Dmx, kDevA, L"A2");
    CElementLayerPanel& fx1 = AddLayer(LayerType::Effect, kDevA, L"E");
    CElementLayerPanel& fx2 = AddLayer(LayerType::Effect, kDevB, L"F");
    dmxA.AddElement(1000);
    fx1.AddElement(1000);
    // Drop data carries the kind beside the element. The effect dropped on dmxA2 is refused
    // although both layers have the same device, so the kind counts as well.
    const DropData dmx{DragKind::DmxElement, dmxA.Layer()->GetElementAt(1000)};
    const DropData effect{DragKind::EffectElement, fx1.Layer()->GetElementAt(1000)};
    // The element being dragged does not count as an obstacle to itself.
    EXPECT_EQ(dmxA.OnDragOver(dmx, 0, 100, 5), DropEffect::Move);  // onto its own place
    EXPECT_EQ(dmxB.OnDragOver(dmx, 0, 300, 5), DropEffect::None);
    EXPECT_EQ(dmxA2.OnDragOver(dmx, 0, 300, 5), DropEffect::Move);
    EXPECT_EQ(dmxA2.OnDragOver(effect, 0, 300, 5), DropEffect::None);
    // The two effect layers have different devices and the move is still accepted.
    EXPECT_EQ(fx2.OnDragOver(effect, 0, 300, 5), DropEffect::Move);
}

}  // namespace
