// A project saved, closed and opened again through the main window's commands is edited
// through the Configuration pane as a new one is: every element kind's settings show on the
// screen, take edits through their controls and a second save keeps them. A frame made while the
// main window is already on the screen must place the windows it shows later.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>

#include "app/ConfigurationPane.h"
#include "core/DmxCatalog.h"
#include "core/DmxDeviceDef.h"
#include "model/DmxChannel.h"
#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/TextSource.h"
#include "model/TimedElement.h"
#include "tests/app/ShellGuiTestSupport.h"
#include "timeline/ui/DmxConfigurationWnd.h"
#include "timeline/ui/EffectConfiguration.h"
#include "timeline/ui/EffectsConfigurationWnd.h"
#include "timeline/ui/IldaSourceView.h"
#include "timeline/ui/TextConfigDlg.h"
#include "timeline/ui/TtlElementConfigurationWnd.h"
#include "ui/CustomControls.h"
#include "ui/DeviceDialogs.h"
#include "ui/IldaBrowserPane.h"
#include "ui/IldaChooserPane.h"
#include "ui/IldaControl.h"
#include "ui/PaneAdapters.h"
#include "ui/TypedEntry.h"
#include "ui/Viewer.h"

using namespace shelltest;

namespace {

constexpr int kRotate = 40031;   // the Configuration pane's R button
constexpr int kRotateXSpeed = 1057;  // the Rotate dialog's X speed slider

class ReopenProjectTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        WriteIlda(dir / "src" / "a.ild", 6);
        // A DMX device of the user's catalogue with two channels.
        DmxDeviceDef fog;
        fog.id = L"fog";
        fog.name = L"Fog";
        fog.company = L"Acme";
        fog.channels.resize(2);
        fog.channels[0].name = L"Output";
        fog.channels[1].name = L"Fan";
        const DmxFolders folders = DmxFolders::Default();
        std::filesystem::create_directories(folders.user);
        WriteDmxDeviceDefToFolder(fog, folders.user);
        SaveDmxCatalog({{L"Acme", {{L"Fog", L"fog"}}}}, PathToWide(folders.user / "user.cat"));
        // The Device Selection dialog as the user answers it: the Lumia wheel for TTL, the fog
        // machine for DMX.
        prompts.onModal = [](wxDialog& dialog) {
            auto* select = dynamic_cast<CDeviceSelectionDlg*>(&dialog);
            if (!select) return;
            if (select->Company()->IsEnabled()) {
                select->NameEdit()->SetValue(L"Fog");
            } else {
                select->Devices()->SetStringSelection(L"Multi Color Lumia Wheel");
                select->OnSelChangeDevice();
                select->NameEdit()->SetValue(L"Wheel");
            }
            EXPECT_TRUE(select->TryAccept());
        };
    }

    CConfigurationPane& Pane() { return *project->ConfigurationPane(); }
    CEffectsConfigurationWnd& Effects() { return *Pane().EffectsWindow(); }

    // Clicks the element of the panel that starts at start and waits until the pane shows
    // window, placed on the screen.
    ::testing::AssertionResult Select(TimelinePointer& pointer, const CTimelinePanel& panel, int32_t start,
                                      const std::function<wxWindow*()>& window)
    {
        const auto element = panel.Layer()->GetElementAt(start);
        if (!element) return ::testing::AssertionFailure() << "no element at " << start;
        pointer.Click(panel, (element->startTime + element->endTime) / 2);
        if (project->Project().selectedElement != element) return ::testing::AssertionFailure() << "the click selected nothing";
        if (!PumpUntil([&] { return Placed(window()); }, kPatience))
            return ::testing::AssertionFailure() << "the pane's settings are not on the screen";
        return ::testing::AssertionSuccess();
    }

    CProjectFrame* project = nullptr;
};

// A thumb gesture of a slider, ended.
void Slide(wxSlider* slider, int position)
{
    ASSERT_NE(slider, nullptr);
    slider->SetValue(position);
    for (const wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
        wxScrollEvent event(type, slider->GetId(), position, slider->GetWindowStyle() & wxSL_VERTICAL ? wxVERTICAL : wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->ProcessWindowEvent(event);
    }
}

// The user ends what is typed into the field (Return, or leaving it).
void EndEntry(wxWindow* field)
{
    wxCommandEvent end(EVT_END_TYPED_ENTRY, field->GetId());
    end.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(end);
}

void Choose(wxChoice* list, const wxString& entry)
{
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->SetStringSelection(entry)) << entry;
    wxCommandEvent changed(wxEVT_CHOICE, list->GetId());
    changed.SetEventObject(list);
    changed.SetInt(list->GetSelection());
    list->GetEventHandler()->ProcessEvent(changed);
}

}  // namespace

TEST_F(ReopenProjectTest, EveryElementKindOfAReopenedProjectIsEditedThroughThePaneAndSavedAgain)
{
    // File > New > Project, a.ild added from the browser, one element of each kind.
    project = NewProject("Reopen");
    ASSERT_NE(project, nullptr);
    const std::wstring path = project->Project().filePath;
    auto* thumbnails = project->BrowserPane()->ThumbnailsView();
    ASSERT_TRUE(PumpUntil([&] { return thumbnails->Files().size() == 1; }, kPatience));
    thumbnails->Press(wxPoint(30, 30));
    ASSERT_EQ(project->BrowserPane()->SelectedFile(), dir / "src" / "a.ild");
    Command(projectcmd::AddToProject);
    ASSERT_EQ(project->ChooserPane()->Buttons().size(), 1u);
    {
        TimelinePointer pointer(*project->Timeline());
        CTimelinePanel* a1 = pointer.PanelOf(LayerType::Animation, 0);
        CTimelinePanel* a2 = pointer.PanelOf(LayerType::Animation, 1);
        ASSERT_TRUE(a1 && a2);
        DropData file;
        file.kind = DragKind::IldaControl;
        file.ildaFile = &project->Project().ildaCache.Find(L"a.ild")->file;
        const wxPoint at = pointer.At(*a1, 1000);
        ASSERT_TRUE(pointer.Controller().Drop(file, DropEffect::Copy, at.x, at.y));
        ASSERT_TRUE(pointer.Choose(*a2, 1000, tlcmd::AddTextElement));
        ASSERT_TRUE(pointer.Choose(*a2, 1000, tlcmd::AddEffectLayer));
        ASSERT_TRUE(pointer.Choose(*a2, 1000, tlcmd::AddTtlLayer));
        ASSERT_TRUE(pointer.Choose(*a2, 1000, tlcmd::AddDmxLayer));
        for (const LayerType type : {LayerType::Effect, LayerType::Ttl, LayerType::Dmx}) {
            CTimelinePanel* panel = pointer.PanelOf(type);
            ASSERT_NE(panel, nullptr) << static_cast<int>(type);
            const int command = type == LayerType::Effect ? tlcmd::AddEffectElement
                                : type == LayerType::Ttl  ? tlcmd::AddTtlElement
                                                          : tlcmd::AddDmxElement;
            ASSERT_TRUE(pointer.Choose(*panel, 1000, command)) << static_cast<int>(type);
        }
        // The effect element gets its Rotate through the pane's R button.
        ASSERT_TRUE(Select(pointer, *pointer.PanelOf(LayerType::Effect), 1000, [&] { return Effects().AddToolbar(); }));
        Effects().RunCommand(kRotate);
    }
    Command(cmd::FileSave);
    ASSERT_FALSE(project->Project().modified);
    EXPECT_TRUE(prompts.messages.empty());

    // File > Close, File > Open of the same file.
    Command(cmd::FileClose);
    ASSERT_EQ(frame->CurrentFrame()->ResourceId(), res::BrowserFrame);
    OpenThroughMenu(path);
    project = dynamic_cast<CProjectFrame*>(frame->CurrentFrame());
    ASSERT_NE(project, nullptr);
    TimelinePointer pointer(*project->Timeline());

    // The ILDA source: its settings show and its end frame is typed.
    CTimelinePanel* a1 = pointer.PanelOf(LayerType::Animation, 0);
    ASSERT_TRUE(Select(pointer, *a1, 1000, [&] { return Effects().IldaSourceView(); }));
    Effects().IldaSourceView()->EndBox()->Edit()->SetValue("3");
    EndEntry(Effects().IldaSourceView()->EndBox()->Edit());
    // The text: a letter typed into its text box.
    ASSERT_TRUE(Select(pointer, *pointer.PanelOf(LayerType::Animation, 1), 1000, [&] { return Effects().TextDialog(); }));
    CTextConfigDlg* text = Effects().TextDialog();
    const std::wstring typed = text->TextBox()->GetValue().ToStdWstring() + L"!";
    text->TextBox()->SetInsertionPointEnd();
    text->TextBox()->WriteText(L"!");
    EndEntry(text->TextBox());
    // The Rotate effect: its X speed slid.
    ASSERT_TRUE(Select(pointer, *pointer.PanelOf(LayerType::Effect), 1000, [&] { return Effects().DialogFor(L"Rotate"); }));
    Slide(dynamic_cast<wxSlider*>(Effects().DialogFor(L"Rotate")->FindWindow(kRotateXSpeed)), 12);
    // The TTL element: another value chosen.
    ASSERT_TRUE(Select(pointer, *pointer.PanelOf(LayerType::Ttl), 1000, [&] { return Pane().TtlWindow(); }));
    Choose(Pane().TtlWindow()->ValueList(), "Yellow");
    // The DMX element: its first channel's slider.
    ASSERT_TRUE(Select(pointer, *pointer.PanelOf(LayerType::Dmx), 1000, [&] { return Pane().DmxWindow(); }));
    CDmxChannelConfig* column = Pane().DmxWindow()->Strip()->Columns().at(0);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(column);
    column->GetEventHandler()->ProcessEvent(press);
    auto* constant = dynamic_cast<CDmxConstantConfig*>(column->Editor());
    ASSERT_NE(constant, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Placed(constant->Slider()); }, kPatience));
    Slide(constant->Slider(), 255 - 200);

    // A file chosen in the browser plays in the viewer with its frame toolbar and slider.
    auto* reopenedThumbnails = project->BrowserPane()->ThumbnailsView();
    ASSERT_TRUE(PumpUntil([&] { return reopenedThumbnails->Files().size() == 1; }, kPatience));
    reopenedThumbnails->Press(wxPoint(30, 30));
    EXPECT_TRUE(PumpUntil([&] { return Placed(project->Viewer()->Toolbar()) && Placed(project->Viewer()->Slider()); }, kPatience));

    // The second save holds every edit.
    Command(cmd::FileSave);
    EXPECT_TRUE(prompts.messages.empty());
    CProject* current = g_currentProject.load();
    const auto document = CreateDocumentFromFile(path, kinds);
    g_currentProject.store(current);
    auto& saved = dynamic_cast<CProject&>(*document);
    auto elementOf = [&](LayerType type, size_t nth) -> CTimedElement* {
        const auto& layers = saved.layersByType.at(type);
        if (layers.size() <= nth || layers[nth]->elements.empty()) return nullptr;
        return layers[nth]->elements.begin()->second.get();
    };
    auto* ilda = dynamic_cast<CAnimation*>(elementOf(LayerType::Animation, 0));
    ASSERT_NE(ilda, nullptr);
    EXPECT_EQ(dynamic_cast<CIldaSource&>(*ilda->frameSource).lastIldaFrame, 2);
    auto* textElement = dynamic_cast<CAnimation*>(elementOf(LayerType::Animation, 1));
    ASSERT_NE(textElement, nullptr);
    EXPECT_EQ(dynamic_cast<CTextSource&>(*textElement->frameSource).text, typed);
    auto* effect = dynamic_cast<CEffectElement*>(elementOf(LayerType::Effect, 0));
    ASSERT_TRUE(effect && effect->effects.size() == 1u);
    EXPECT_EQ(dynamic_cast<CRotate&>(*effect->effects[0]).xDegreesPerFrame, 12);
    auto* ttl = dynamic_cast<CTtlElement*>(elementOf(LayerType::Ttl, 0));
    ASSERT_NE(ttl, nullptr);
    EXPECT_EQ(ttl->ttlValue, 3);
    auto* dmx = dynamic_cast<CDmxElement*>(elementOf(LayerType::Dmx, 0));
    ASSERT_TRUE(dmx && dmx->channels.size() == 2u);
    EXPECT_EQ(dynamic_cast<CDmxConstant&>(*dmx->channels[0]).value, 200);
}

// File > New > Project while an opened project is current: the file added shows in the
// Chooser, and choosing it there or in the browser plays it in the viewer.
TEST_F(ReopenProjectTest, ANewProjectAfterAnOpenedOneShowsWhatIsAddedToIt)
{
    WriteIlda(dir / "src" / "b.ild", 4);
    project = NewProject("First");
    ASSERT_NE(project, nullptr);
    const std::wstring first = project->Project().filePath;
    Command(cmd::FileSave);
    Command(cmd::FileClose);
    OpenThroughMenu(first);
    ASSERT_NE(dynamic_cast<CProjectFrame*>(frame->CurrentFrame()), nullptr);

    project = NewProject("Second");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Project().name, L"Second");
    auto* thumbnails = project->BrowserPane()->ThumbnailsView();
    ASSERT_TRUE(PumpUntil([&] { return thumbnails->Files().size() == 2; }, kPatience));
    thumbnails->Press(wxPoint(30, 30));
    ASSERT_FALSE(project->BrowserPane()->SelectedFile().empty());
    EXPECT_TRUE(PumpUntil([&] { return Placed(project->Viewer()->Toolbar()) && Placed(project->Viewer()->Slider()); }, kPatience))
        << "the browser's file plays in the viewer";
    Command(projectcmd::AddToProject);
    ASSERT_EQ(project->ChooserPane()->Buttons().size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return Placed(project->ChooserPane()->Buttons().front()); }, kPatience))
        << "the added file shows in the Chooser";
}
