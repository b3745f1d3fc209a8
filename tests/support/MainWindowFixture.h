// The program's main window for the document frames' window tests: made with the kinds the test
// registers and the options it sets, driven through its menu commands. Tests that use it link
// app and guitestsupport.
#pragma once

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "app/MainFrame.h"
#include "model/DocumentFactory.h"
#include "resources/CommandIds.h"
#include "tests/support/GuiTestSupport.h"
#include "ui/rules/ShellConfiguration.h"

class MainWindowFixture : public ::testing::Test {
protected:
    // Call from SetUp once kinds holds what the test opens.
    void OpenMainWindow(MainFrameOptions options = {})
    {
        shellconfig::Load();
        options.showSplash = false;
        frame = new CMainFrame(prompts, displays, std::move(options));
        frame->SetDocumentKinds(&kinds);
        alive = frame;
        frame->SetSize(1200, 900);
        frame->Show();
        PumpPending();
    }
    void TearDown() override
    {
        if (alive) frame->Destroy();
        PumpPending();
        shellconfig::Unload();
    }

    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, cmd::WxId(command));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }
    // Enabled as the menu item's update handler leaves it.
    bool Enabled(int command)
    {
        wxUpdateUIEvent event(cmd::WxId(command));
        wxMenu* owner = nullptr;
        frame->GetMenuBar()->FindItem(cmd::WxId(command), &owner);
        event.SetEventObject(owner ? static_cast<wxObject*>(owner) : frame);
        frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }

    FakePrompts prompts;
    FakeDisplays displays;
    CDocumentKinds kinds;
    CMainFrame* frame = nullptr;
    wxWeakRef<CMainFrame> alive;
};
