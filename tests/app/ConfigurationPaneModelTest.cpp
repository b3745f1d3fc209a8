/*
 * Checks the pane's decisions without creating a window: which kind an element is, which window is
 * visible and how the two view buttons look. ConfigKindOf turns the selected element into a kind,
 * and the model combines that kind with the chosen view and the presence of audio.
 */
#include "app/ConfigurationPaneModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/TextSource.h"
#include "model/TimedElement.h"

// The elements have no layer, so the kind has to come from the element alone. A null element is
// valid input and gives None.
TEST(ConfigurationPaneModel, ElementKindsPickTheirWindow)
{
    auto text = MakeAnimation(0, nullptr);
    text->frameSource = std::make_unique<CTextSource>();
    auto dmx = std::make_shared<CDmxElement>(0, nullptr, 3);
    const std::vector<std::pair<std::shared_ptr<CTimedElement>, ElementConfigKind>> cases = {
        {nullptr, ElementConfigKind::None},
        {MakeAnimation(0, nullptr), ElementConfigKind::Effects},
        {text, ElementConfigKind::Effects},  // its source row is the text settings
        {std::make_shared<CEffectElement>(), ElementConfigKind::Effects},
        {std::make_shared<CTtlElement>(), ElementConfigKind::Ttl},
        {dmx, ElementConfigKind::Dmx},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ConfigKindOf(cases[i].first.get()), cases[i].second) << i;
}

TEST(ConfigurationPaneModel, ViewsShowOneWindowAndSetTheButtons)
{
    // One row of the truth table: three inputs, then the expected window and button states.
    struct Case {
        bool hasAudio;
        bool cuesView;
        ElementConfigKind kind;
        ConfigPaneWindow visible;
        ToolButtonState effects;
        ToolButtonState cues;
    };
    // The fields are enabled, then pressed, so the button of the view being shown is pressed and
    // cannot be clicked.
    const ToolButtonState enabled{true, false}, pressed{false, true}, off{false, false};
    // In the effects view the element kind picks the window, and audio changes just the Cues
    // button. In the cues view the kind has no influence. The last row shows that the cues view
    // holds even without audio.
    const Case cases[] = {
        {true, false, ElementConfigKind::Effects, ConfigPaneWindow::Effects, pressed, enabled},
        {true, false, ElementConfigKind::Ttl, ConfigPaneWindow::Ttl, pressed, enabled},
        {true, false, ElementConfigKind::Dmx, ConfigPaneWindow::Dmx, pressed, enabled},
        {true, false, ElementConfigKind::None, ConfigPaneWindow::None, pressed, enabled},
        {false, false, ElementConfigKind::Effects, ConfigPaneWindow::Effects, pressed, off},
        {true, true, ElementConfigKind::Ttl, ConfigPaneWindow::Cues, enabled, pressed},
        {true, true, ElementConfigKind::None, ConfigPaneWindow::Cues, enabled, pressed},
        {false, true, ElementConfigKind::Dmx, ConfigPaneWindow::Cues, enabled, pressed},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ConfigurationPaneModel model;
        model.SetHasAudio(c.hasAudio);
        if (c.cuesView) model.ShowCues();
        // Set after the view is chosen, so the rows with the cues view also prove that a new
        // selection does not leave it.
        model.SetElementKind(c.kind);
        EXPECT_EQ(model.Visible(), c.visible) << i;
        EXPECT_EQ(model.EffectsButton(), c.effects) << i;
        EXPECT_EQ(model.CuesButton(), c.cues) << i;
    }
}

TEST(ConfigurationPaneModel, SelectionInTheCuesViewShowsAfterSwitchingBack)
{
    ConfigurationPaneModel model;
    model.SetHasAudio(true);
    EXPECT_TRUE(model.ShowingEffects());
    model.ShowCues();
    // The kind is remembered while the cues window covers it, so switching back shows the TTL
    // window without a new selection.
    model.SetElementKind(ElementConfigKind::Ttl);
    EXPECT_EQ(model.Visible(), ConfigPaneWindow::Cues);
    model.ShowEffects();
    EXPECT_EQ(model.Visible(), ConfigPaneWindow::Ttl);
}
