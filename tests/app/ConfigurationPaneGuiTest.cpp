/*
 * Runs the configuration pane in a real frame, with a fake cue tapping host and a timeline
 * controller, and checks which window it shows and what its buttons do. Selections go through the
 * controller, which passes them to the pane; tool clicks, mouse presses and keys are sent as
 * synthetic events. The pane calls the host to start, stop and insert cues, and the host calls
 * back into the pane when tapping stops. The fixture connects these parts in both directions and
 * has to take them apart in order.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <filesystem>
#include <stdexcept>
#include <tuple>

#include "app/ConfigurationPane.h"
#include "app/CueTappingHost.h"
#include "app/CuesConfigWnd.h"
#include "core/DmxDeviceDef.h"
#include "model/TextSource.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/timeline/TimelineTestUtil.h"
#include "timeline/ui/DmxConfigurationWnd.h"
#include "timeline/ui/EffectsConfigurationWnd.h"
#include "timeline/ui/TtlElementConfigurationWnd.h"

namespace {

// Records what the pane asks of its host. The pane pointer is filled in after construction,
// because the pane itself needs the host to be built.
class FakeHost : public ICueTappingHost {
public:
    void StartCueTapping() override
    {
        // Counted before the throw, so a start that fails is included in the count.
        ++starts;
        if (startFails) throw std::runtime_error("Unable to play the audio file.");
    }
    void StopCueTapping() override
    {
        ++stops;
        // The pane leaves its recording state through this callback, so without it a click on Stop
        // would be counted but the button would not return to Start.
        if (pane) pane->TappingStopped();  // as the project frame does
    }
    int32_t CueTapPosition() const override { return position; }
    void InsertCue(int32_t t, uint32_t colour) override { cues.emplace_back(t, colour); }

    int starts = 0;
    int stops = 0;
    bool startFails = false;
    int32_t position = 0;
    std::vector<std::pair<int32_t, uint32_t>> cues;
    CConfigurationPane* pane = nullptr;
};

// The pane in a frame, bound to a timeline over the timeline tests' project with a TTL and a
// DMX layer added below its three animation layers.
class ConfigurationPaneTest : public timelinetest::TimelineTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it supplies the project and controller used below. The
        // layers are added to both, and the pane is bound to the timeline before the controller
        // learns of the pane.
        timelinetest::TimelineTest::SetUp();
        ttlLayer = project->AddLayer(LayerType::Ttl, L"no-such-type", L"Shutter");
        dmxLayer = project->AddLayer(LayerType::Dmx, L"no-such-definition", L"Spot");
        controller->AddLayer(ttlLayer, false);
        controller->AddLayer(dmxLayer, false);
        frame = new wxFrame(nullptr, wxID_ANY, "Configuration", wxDefaultPosition, wxSize(1000, 220));
        pane = new CConfigurationPane(frame, prompts, host);
        host.pane = pane;
        pane->SetTimeline(controller.get());
        controller->SetConfigurationPane(pane);
        frame->Show();
        PumpPending();
    }
    void TearDown() override
    {
        // The controller lets go of the pane before the frame destroys it. Pending events are then
        // pumped so that the deferred destruction happens while the controller, which the pane
        // points to, still exists.
        controller->SetConfigurationPane(nullptr);
        frame->Destroy();
        PumpPending();
        timelinetest::TimelineTest::TearDown();
    }
    uint64_t PanelOf(const CLayer& layer) const
    {
        // Matches by the layer's address, not its name, and gives 0 when no panel shows the layer.
        for (const auto& panel : controller->Panels())
            if (panel->Layer().get() == &layer) return panel->Id();
        return 0;
    }
    void Select(const std::shared_ptr<CTimedElement>& element, const CLayer& layer)
    {
        // Goes through the controller rather than the pane, so the tests also cover the
        // notification between them. A null element clears the selection.
        controller->SelectElement(PanelOf(layer), nullptr, false, element);
    }
    // Which of the four windows show: effects, TTL, DMX, cues.
    std::vector<bool> Shown() const
    {
        return {pane->EffectsWindow()->IsShown(), pane->TtlWindow()->IsShown(), pane->DmxWindow()->IsShown(),
                pane->CuesWindow()->IsShown()};
    }
    void ClickTool(int command)
    {
        // The event goes straight to the toolbar's handler and, being a command event, travels up
        // to its parents. The button's enabled state is not consulted on the way.
        wxCommandEvent event(wxEVT_TOOL, cmd::WxId(command));
        event.SetEventObject(pane->Toolbar());
        pane->Toolbar()->GetEventHandler()->ProcessEvent(event);
    }
    // Enabled and pressed of a toolbar button as the pane's update handlers leave them.
    std::pair<bool, bool> Tool(int command)
    {
        // Refreshes the buttons now instead of waiting for idle time, so the state read next
        // matches the latest change.
        pane->Toolbar()->UpdateButtons();
        return {pane->Toolbar()->GetToolEnabled(cmd::WxId(command)), pane->Toolbar()->GetToolToggled(cmd::WxId(command))};
    }

    FakePrompts prompts;
    FakeHost host;
    wxFrame* frame = nullptr;
    CConfigurationPane* pane = nullptr;
    std::shared_ptr<CLayer> ttlLayer;
    std::shared_ptr<CLayer> dmxLayer;
};

using Windows = std::vector<bool>;
// The flags follow the order in Shown(): effects, TTL, DMX, cues.
const Windows kEffects{true, false, false, false};
const Windows kTtl{false, true, false, false};
const Windows kDmx{false, false, true, false};
const Windows kCues{false, false, false, true};
const Windows kNone{false, false, false, false};

}  // namespace

TEST_F(ConfigurationPaneTest, EachElementKindShowsItsWindow)
{
    auto text = Element(1, 0, 1000);
    text->frameSource = std::make_unique<CTextSource>();
    auto ttl = std::make_shared<CTtlElement>();
    ttl->layer = ttlLayer.get();
    auto dmx = std::make_shared<CDmxElement>(0, dmxLayer.get(), 4);
    auto effect = std::make_shared<CEffectElement>();

    // Before any selection the effects window shows, yet selecting nothing later hides all four.
    // The two cases differ, so both are checked.
    EXPECT_EQ(Shown(), kEffects) << "an empty effects window at first";
    // The cases run in order on one pane, so each also checks that the previous window was hidden.
    // The last one brings a window back after none was showing.
    const std::vector<std::tuple<const char*, std::shared_ptr<CTimedElement>, const CLayer*, Windows>> cases = {
        {"animation", Element(0, 0, 1000), &Layer(0), kEffects},
        {"TTL", ttl, ttlLayer.get(), kTtl},
        {"text", text, &Layer(1), kEffects},
        {"DMX", dmx, dmxLayer.get(), kDmx},
        {"effect element", effect, &Layer(2), kEffects},
        {"nothing", nullptr, &Layer(2), kNone},
        {"TTL again", ttl, ttlLayer.get(), kTtl},
    };
    for (const auto& [what, element, layer, windows] : cases) {
        Select(element, *layer);
        EXPECT_EQ(Shown(), windows) << what;
    }
    // The windows share the area right of the toolbar.
    const wxRect area = pane->TtlWindow()->GetRect();
    // GetRight is the last column inside a rectangle, hence the + 1 here and the - 1 below. A
    // toolbar covering columns 0 to 49 puts the windows at 50, and a client width of 1000 makes
    // 999 their last column.
    EXPECT_EQ(area.x, pane->Toolbar()->GetRect().GetRight() + 1);
    // The cues window is hidden at this point, so hidden windows must be laid out along with the
    // visible one.
    EXPECT_EQ(area, pane->CuesWindow()->GetRect());
    EXPECT_EQ(area.GetRight(), pane->GetClientSize().x - 1);
}

TEST_F(ConfigurationPaneTest, EffectsAndCuesButtonsFollowTheViewAndTheAudio)
{
    Select(Element(0, 0, 1000), Layer(0));
    // The pairs are enabled, then pressed. The button of the current view is pressed but disabled,
    // and the other can be clicked if its view is available.
    EXPECT_EQ(Tool(cmd::ShowEffects), std::make_pair(false, true));
    EXPECT_EQ(Tool(cmd::ShowCues), std::make_pair(false, false)) << "no audio";

    pane->SetHasAudio(true);
    // Audio arriving enables Cues without leaving the effects view.
    EXPECT_EQ(Tool(cmd::ShowCues), std::make_pair(true, false));
    ClickTool(cmd::ShowCues);
    EXPECT_EQ(Shown(), kCues);
    EXPECT_EQ(Tool(cmd::ShowEffects), std::make_pair(true, false));
    EXPECT_EQ(Tool(cmd::ShowCues), std::make_pair(false, true));

    // A TTL element chosen in the Cues view binds the hidden TTL window, shown by Effects.
    auto ttl = std::make_shared<CTtlElement>();
    Select(ttl, *ttlLayer);
    EXPECT_EQ(Shown(), kCues);
    ClickTool(cmd::ShowEffects);
    EXPECT_EQ(Shown(), kTtl);
    EXPECT_EQ(Tool(cmd::ShowEffects), std::make_pair(false, true));
    EXPECT_EQ(Tool(cmd::ShowCues), std::make_pair(true, false));

    EXPECT_EQ(pane->Toolbar()->FindTool(cmd::WxId(cmd::ShowEffects))->GetLabel(), "Effects");
    EXPECT_EQ(pane->Toolbar()->FindTool(cmd::WxId(cmd::ShowCues))->GetLabel(), "Cues");
}

TEST_F(ConfigurationPaneTest, StartAndStopDriveTheHostAndTheText)
{
    pane->SetHasAudio(true);
    ClickTool(cmd::ShowCues);
    CCuesConfigWnd* cues = pane->CuesWindow();
    wxButton* start = cues->StartButton();
    EXPECT_EQ(start->GetLabel(), "Start");
    EXPECT_EQ(cues->Message(), LoadStringResource(10415) + L"\r\n\r\n" + LoadStringResource(10413) + L"\r\n\r\n" +
                                   LoadStringResource(10417));
    // One button does both jobs: the same click starts when idle and stops while recording.
    auto clickStart = [&] {
        wxCommandEvent event(wxEVT_BUTTON, start->GetId());
        event.SetEventObject(start);
        start->GetEventHandler()->ProcessEvent(event);
    };

    clickStart();
    EXPECT_EQ(host.starts, 1);
    EXPECT_TRUE(cues->Recording());
    EXPECT_EQ(start->GetLabel(), "Stop");
    EXPECT_EQ(cues->Message(), L"Click here or tap the keyboard to set a cue.\r\n\r\nClick the Stop button to finish.");
    SaveScreenshot(*frame, "configuration-pane-cues");

    clickStart();
    // The click reaches the host, whose callback into the pane ends the recording and restores the
    // label.
    EXPECT_EQ(host.stops, 1);
    EXPECT_FALSE(cues->Recording());
    EXPECT_EQ(start->GetLabel(), "Start");

    // The frame ends the tapping at the end of the music.
    clickStart();
    pane->TappingStopped();
    EXPECT_FALSE(cues->Recording());
    EXPECT_EQ(start->GetLabel(), "Start");
    // Still 1: being told that tapping stopped must not make the pane ask the host to stop again.
    EXPECT_EQ(host.stops, 1);

    // A start that fails says why and leaves Start.
    host.startFails = true;
    clickStart();
    EXPECT_FALSE(cues->Recording());
    EXPECT_EQ(start->GetLabel(), "Start");
    ASSERT_EQ(prompts.messages.size(), 1u);
    // The text of the exception thrown by the host is shown to the user unchanged.
    EXPECT_EQ(prompts.messages[0].text, L"Unable to play the audio file.");
}

TEST_F(ConfigurationPaneTest, ClicksAndKeysTapCuesInTheChosenColour)
{
    pane->SetHasAudio(true);
    ClickTool(cmd::ShowCues);
    CCuesConfigWnd* cues = pane->CuesWindow();
    EXPECT_EQ(pane->CueColour(), 255u);

    // Presses near the top middle of the cues window, at a height of 10. The type is a parameter
    // because the second press of a quick pair arrives as a double click, and fast tapping would
    // lose cues if that were not handled.
    auto mouse = [&](wxEventType type) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(cues->GetClientSize().x / 2, 10));
        event.SetEventObject(cues);
        cues->GetEventHandler()->ProcessEvent(event);
    };
    // Sends the key to the window that would have the focus, since a tap must count wherever the
    // focus is. The result is true if a handler skipped the event and so let the key go on to its
    // normal use.
    auto key = [&](wxWindow* focus) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = 'A';
        event.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(event);
        return event.GetSkipped();
    };

    host.position = 1234;  // nothing plays: the music's last position
    mouse(wxEVT_LEFT_DOWN);
    // The new colour applies to later taps and leaves the cue already inserted as it was.
    cues->ColourButton()->SetColour(0x00FF8000);
    host.position = 2500;
    mouse(wxEVT_LEFT_DCLICK);
    EXPECT_FALSE(key(cues->StartButton())) << "the key is consumed";
    EXPECT_FALSE(key(cues));
    // Choosing the default item brings the colour back to 255 for the next tap.
    cues->ColourButton()->Choose(CColourButton::kDefaultItem);
    host.position = 3000;
    key(cues->ColourButton());

    // One cue for each tap in order: the press at 1234, then the double click and two keys at 2500
    // in the chosen colour, then the key at 3000 in the default. Equal times are passed on three
    // times, so the pane does not filter duplicates.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {1234, 255}, {2500, 0x00FF8000}, {2500, 0x00FF8000}, {2500, 0x00FF8000}, {3000, 255}};
    EXPECT_EQ(host.cues, expected);
    EXPECT_EQ(host.starts, 0) << "a key on the Start button does not press it";
    EXPECT_EQ(pane->CueColour(), 255u);
}

namespace {

TEST_F(ConfigurationPaneTest, ACorruptDefinitionIsSaidAndTheStripShowsTheDefault)
{
    // A ".dmx" that does not inflate, in the user's definitions.
    const std::filesystem::path folder = DmxFolders::Default().user;
    std::filesystem::create_directories(folder);
    WriteBytes(folder / "broken-definition.dmx", {'n', 'o', 't', ' ', 'a', ' ', 'd', 'm', 'x'});
    auto layer = project->AddLayer(LayerType::Dmx, L"broken-definition", L"Haze");
    controller->AddLayer(layer, false);
    auto dmx = std::make_shared<CDmxElement>(0, layer.get(), 2);
    dmx->endTime = 1000;
    layer->elements[0] = dmx;
    Select(dmx, *layer);
    // The count covers both adding the layer and selecting its element, so the broken file is
    // reported once and not at each step.
    ASSERT_EQ(prompts.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Whatever follows the file name is left open and printed on failure.
    EXPECT_EQ(prompts.messages[0].text.rfind(L"Unable to load file:  broken-definition.dmx\r\n", 0), 0u) << prompts.messages[0].text;
    EXPECT_EQ(Shown(), kDmx);
    // A definition found nowhere is no error: the default one shows without a word.
    auto element = std::make_shared<CDmxElement>(0, dmxLayer.get(), 4);
    element->endTime = 1000;
    dmxLayer->elements[0] = element;
    Select(element, *dmxLayer);
    // The count has not moved from the earlier message, which shows that the second selection
    // added none.
    EXPECT_EQ(prompts.messages.size(), 1u);
}

}  // namespace
