// What the shell's window tests share: the main window with every document kind, a folder of
// their own, and the user's ways in: the New Project dialog filled in, a window's placement as
// the toolkit made it, clicks and context-menu choices on the timeline.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/MainFrame.h"
#include "app/NewProjectDlg.h"
#include "app/ProjectFrame.h"
#include "core/IldaFile.h"
#include "drawing/Drawing.h"
#include "model/CurrentProject.h"
#include "model/ModelDocumentKinds.h"
#include "model/Project.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TempDir.h"
#include "timeline/TimeScale.h"
#include "timeline/TimelineController.h"
#include "timeline/TimelineMenu.h"
#include "timeline/TimelinePanel.h"
#include "timeline/ui/Timeline.h"
#include "vision/VisionFile.h"

namespace shelltest {

using namespace std::chrono_literals;

// Where a window test waits for the toolkit: long enough for a loaded machine.
inline constexpr auto kPatience = 60s;

inline void WriteIlda(const std::filesystem::path& path, int frames)
{
    std::filesystem::create_directories(path.parent_path());
    CIldaFileWriter writer(PathToWide(path), 5, frames);
    for (int i = 0; i < frames; ++i) {
        LaserFrame f;
        f.isEmpty = false;
        const auto x = static_cast<int16_t>(-9000 + i * 1500);
        f.points = {{x, -8000, 0, 0x0000FF}, {x, 8000, 0, 0x00FF00}, {static_cast<int16_t>(x + 6000), 8000, 0, 0xFF0000}};
        writer.WriteFrame(f);
    }
    writer.Close();
}

// The window lies where the program put it: shown on the screen, and given by the toolkit the
// place and size the program asked for. A window the toolkit never placed shows nothing.
inline bool Placed(wxWindow* window)
{
    if (!window || !window->IsShownOnScreen()) return false;
    GtkAllocation given{};
    gtk_widget_get_allocation(static_cast<GtkWidget*>(window->GetHandle()), &given);
    const wxRect asked = window->GetRect();
    return asked.width > 1 && asked.height > 1 && given.width == asked.width && given.height == asked.height &&
           given.x == asked.x && given.y == asked.y;
}

template <typename T>
T* DialogControl(wxWindow& dialog, int id)
{
    auto* control = dynamic_cast<T*>(dialog.FindWindow(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

inline void ClickControl(wxWindow* control)
{
    if (!control) return;
    wxCommandEvent event(dynamic_cast<wxRadioButton*>(control) ? wxEVT_RADIOBUTTON : wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    event.SetInt(1);
    control->GetEventHandler()->ProcessEvent(event);
}

// The New Project dialog as a user fills it: a name, the location chosen with Browse (the
// prompts' folder), the system clock, OK.
inline bool FillNewProject(wxDialog& dialog, const wxString& name)
{
    if (!dynamic_cast<CNewProjectDlg*>(&dialog)) return false;
    DialogControl<wxTextCtrl>(dialog, CNewProjectDlg::kNameId)->SetValue(name);
    ClickControl(DialogControl<wxButton>(dialog, CNewProjectDlg::kBrowseLocationId));
    auto* clock = DialogControl<wxRadioButton>(dialog, CNewProjectDlg::kSystemClockId);
    clock->SetValue(true);
    ClickControl(clock);
    ClickControl(DialogControl<wxButton>(dialog, wxID_OK));
    return true;
}

// The main window with every kind of document, a folder of the test's own and the
// configured ILDA folder "src" in it.
class ShellFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        saved = g_currentProject.load();
        RegisterModelDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        RegisterDrawingDocumentKinds(kinds);
        RegisterVisionDocumentKinds(kinds);
        MainFrameOptions options;
        // Vision frames without a camera or a desktop to watch.
        options.visionSources = [] { return VisionSources{}; };
        OpenMainWindow(std::move(options));
        std::filesystem::create_directories(dir / "src");
        shellconfig::SetIldaFolder(dir.Wide("src"));
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        g_currentProject.store(saved);
    }

    // File > New > Project, named name, in dir/made.
    CProjectFrame* NewProject(const wxString& name)
    {
        std::filesystem::create_directories(dir / "made");
        prompts.folder = dir.Wide("made");
        auto previous = prompts.onModal;
        prompts.onModal = [&](wxDialog& dialog) { FillNewProject(dialog, name); };
        Command(cmd::NewProject);
        prompts.onModal = previous;
        return dynamic_cast<CProjectFrame*>(frame->CurrentFrame());
    }
    // File > Open of path.
    void OpenThroughMenu(const std::wstring& path)
    {
        prompts.filesToOpen = {path};
        Command(cmd::FileOpen);
        prompts.filesToOpen.clear();
    }

    TempDir dir;
    CProject* saved = nullptr;
};

// The timeline as the user points at it: client points of a time in a panel's row, clicks,
// and the choices of its context menu.
class TimelinePointer {
public:
    explicit TimelinePointer(CTimeline& timeline) : m_timeline(timeline)
    {
        // A press inside an element starts the toolkit's drag; a click ends it where it began.
        m_timeline.SetDragRunner([](wxDataObject&) {});
    }
    TimelineController& Controller() { return m_timeline.Controller(); }

    wxPoint At(const CTimelinePanel& panel, int32_t t)
    {
        const TimelineController& c = Controller();
        int y = timescale::kRulerHeight - c.VerticalLayout().verticalOffset;
        for (const auto& p : c.Panels()) {
            if (p.get() == &panel) return {timescale::XAtTime(t, c.ScrollTime(), c.Zoom().zoom), y + p->Height() / 2};
            y += p->Height();
        }
        ADD_FAILURE() << "no such panel";
        return {};
    }
    void Click(const CTimelinePanel& panel, int32_t t)
    {
        const wxPoint p = At(panel, t);
        Mouse(wxEVT_LEFT_DOWN, p, true);
        Mouse(wxEVT_LEFT_UP, p, false);
    }
    // Opens the context menu at t in the panel's row and chooses command; false when the menu
    // does not offer it.
    bool Choose(const CTimelinePanel& panel, int32_t t, int command)
    {
        const wxPoint p = At(panel, t);
        const MenuModel menu = Controller().ContextMenu(p.x, p.y);
        const MenuEntry* entry = Find(menu.entries, command);
        if (!entry) return false;
        Controller().MenuCommand(entry->id, entry->data);
        return true;
    }
    CTimelinePanel* PanelOf(LayerType type, size_t nth = 0)
    {
        for (const auto& p : Controller().Panels())
            if (p->Layer() && p->Layer()->layerType == type && nth-- == 0) return p.get();
        return nullptr;
    }

private:
    static const MenuEntry* Find(const std::vector<MenuEntry>& entries, int command)
    {
        for (const MenuEntry& e : entries) {
            if (e.kind == MenuEntry::Kind::Item && e.id == command) return &e;
            if (const MenuEntry* inner = Find(e.items, command)) return inner;
        }
        return nullptr;
    }
    void Mouse(wxEventType type, wxPoint p, bool left)
    {
        wxMouseEvent event(type);
        event.SetPosition(p);
        event.m_leftDown = left;
        event.SetEventObject(&m_timeline);
        m_timeline.GetEventHandler()->ProcessEvent(event);
    }

    CTimeline& m_timeline;
};

}  // namespace shelltest
