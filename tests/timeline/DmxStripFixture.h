// The DMX channel strip's fixture: a DMX element of six constant channels on a layer of the
// configuration windows' project, shown in a CDmxConfigurationWnd 900 x 200 inside the fixture's
// frame; every re-selection of the element rebinds the strip, as the shell's pane does.
#pragma once

#include <string>

#include "app/KorvantelApp.h"
#include "core/DmxDeviceDef.h"
#include "model/DmxChannel.h"
#include "tests/timeline/ConfigurationWindowsGuiTest.h"
#include "timeline/ui/DmxConfigurationWnd.h"

namespace configtest {

inline DmxDeviceDef DmxDefinition(int channels)
{
    DmxDeviceDef def;
    for (int i = 0; i < channels; ++i) {
        DmxChannelDef c;
        c.name = L"Channel " + std::to_wstring(i + 1);
        def.channels.push_back(c);
    }
    return def;
}

class DmxStripFixture : public ConfigWindowTest {
protected:
    void SetUp() override
    {
        ConfigWindowTest::SetUp();
        layer = project->AddLayer(LayerType::Dmx, L"dev", L"Fog");
        timeline->AddLayer(layer, false);
        element = std::make_shared<CDmxElement>(1000, layer.get(), 6);
        element->endTime = 2000;
        layer->elements[1000] = element;
        wnd = new CDmxConfigurationWnd(frame, TestApp().Prompts());
        wnd->SetSize(0, 0, 900, 200);
        definition = DmxDefinition(6);
        pane.onSelect = [this](const std::shared_ptr<CTimedElement>& e) {
            ++rebinds;
            wnd->SetElement(timeline.get(), definition, e);
            wnd->RecalcLayout();
        };
        Show();
        wnd->SetElement(timeline.get(), definition, element);
        wnd->RecalcLayout();
    }
    // Columns are made anew by a rebind: never keep one across it.
    CDmxChannelConfig& Column(size_t i) { return *wnd->Strip()->Columns().at(i); }

    std::shared_ptr<CLayer> layer;
    std::shared_ptr<CDmxElement> element;
    DmxDeviceDef definition;
    CDmxConfigurationWnd* wnd = nullptr;
    int rebinds = 0;
};

}  // namespace configtest
