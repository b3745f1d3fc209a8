// A context menu opened where a tooltip is about to show, as a user meets it in the project
// frame: the pointer comes to rest on a Browser thumbnail or a Chooser button and the right
// button is pressed at once, while the window is busy for a moment (the Browser reads the
// clicked file). GTK's tooltip is its own window, found among GTK's toplevels. The real pointer:
// alone on the display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/ProjectFrame.h"
#include "core/AppConfiguration.h"
#include "core/IldaFile.h"
#include "model/KorvantelFile.h"
#include "model/ModelDocumentKinds.h"
#include "model/Project.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TempDir.h"
#include "ui/IldaBrowserPane.h"
#include "ui/IldaChooserPane.h"
#include "ui/IldaControl.h"

namespace {

using namespace std::chrono_literals;

void WriteIlda(const std::filesystem::path& path, int16_t shift)
{
    CIldaFileWriter writer(PathToWide(path), 5, 2);
    for (int i = 0; i < 2; ++i) {
        LaserFrame f;
        f.isEmpty = false;
        const auto x = static_cast<int16_t>(shift + i * 100);
        f.points = {{x, -8000, 0, 0}, {x, 8000, 0, 0x0000FF}, {static_cast<int16_t>(x + 6000), 8000, 0, 0x00FF00}};
        writer.WriteFrame(f);
    }
    writer.Close();
}

bool IsTooltipWindow(gpointer window) { return std::string(G_OBJECT_TYPE_NAME(window)) == "GtkTooltipWindow"; }

bool TooltipShown()
{
    bool shown = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
        shown = shown || (IsTooltipWindow(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)));
    g_list_free(windows);
    return shown;
}

// Counts the tooltips GTK puts on the screen while the hook is installed, however briefly.
class TooltipShows {
public:
    TooltipShows()
    {
        m_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
        m_hook = g_signal_add_emission_hook(m_signal, 0, &TooltipShows::OnMap, this, nullptr);
    }
    ~TooltipShows() { g_signal_remove_emission_hook(m_signal, m_hook); }
    TooltipShows(const TooltipShows&) = delete;
    TooltipShows& operator=(const TooltipShows&) = delete;

    std::function<bool()> counting;  // whether a show counts now
    int count = 0;

private:
    static gboolean OnMap(GSignalInvocationHint*, guint, const GValue* values, gpointer data)
    {
        auto* self = static_cast<TooltipShows*>(data);
        if (IsTooltipWindow(g_value_get_object(&values[0])) && self->counting && self->counting()) ++self->count;
        return TRUE;
    }

    guint m_signal = 0;
    gulong m_hook = 0;
};

// A project with "a.ild" in its Chooser and a Browser folder "src" holding "b.ild".
class ContextMenuTooltipTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterModelDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        std::filesystem::create_directories(dir / "ILDA");
        std::filesystem::create_directories(dir / "src");
        WriteIlda(dir / "ILDA" / "a.ild", -20000);
        WriteIlda(dir / "src" / "b.ild", 0);
        {
            CProject project(L"Show", 30, dir.Wide("show.kvlp"), PathToWide(dir.Path()));
            project.ildaCache.Store(L"a.ild", ReadIldaFile(dir.Wide("ILDA/a.ild")));
            SaveDocument(project, dir.Wide("show.kvlp"));
        }
        auto configuration = std::make_unique<CAppConfiguration>();
        configuration->path = dir.Wide("Korvantel.Configuration");
        CAppConfiguration::SetInstance(std::move(configuration));
        OpenMainWindow();
        frame->SetPosition(wxPoint(0, 0));
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        frame->OpenFile(dir.Wide("show.kvlp"));
        project = dynamic_cast<CProjectFrame*>(frame->CurrentFrame());
        ASSERT_NE(project, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return project->IsShownOnScreen(); }));
        project->BrowserPane()->SelectFolder(dir.Wide("src"));
        PumpPending();
        ASSERT_EQ(project->BrowserPane()->ThumbnailsView()->Files().size(), 1u);
        ASSERT_EQ(project->ChooserPane()->Buttons().size(), 1u);
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        CAppConfiguration::SetInstance(nullptr);
    }

    // Watches target for the rest of the test: its motion, and its context menus, which wait
    // while busyUntil is set. Bound once, never unbound: an unbound handler leaves an empty slot
    // that a nested event of the menu's own loop prunes under the outer dispatch, which wx
    // asserts on.
    void Watch(wxWindow& target)
    {
        target.Bind(wxEVT_MOTION, [this, &target](wxMouseEvent& event) {
            event.Skip();
            if (&target == watched) seenAt = event.GetPosition();
        });
        target.Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
            event.Skip();
            if (busyUntil) std::this_thread::sleep_until(*busyUntil);
        });
    }
    // Moves the real pointer onto the client point of the watched window, until it sees it there.
    bool MoveOnto(wxWindow& target, const wxPoint& at)
    {
        watched = &target;
        seenAt = wxPoint(-1, -1);
        int moves = 0;
        return PumpUntil([&] {
            const bool seen = std::abs(seenAt.x - at.x) <= 1 && std::abs(seenAt.y - at.y) <= 1;
            // A pointer that stands still reports nothing: it moves by a pixel each time.
            if (!seen) pointer.MouseMove(target.ClientToScreen(at) + wxPoint(0, moves++ % 2));
            return seen;
        });
    }

    TempDir dir;
    CProjectFrame* project = nullptr;
    wxUIActionSimulator pointer;
    wxWindow* watched = nullptr;
    wxPoint seenAt;
    std::optional<std::chrono::steady_clock::time_point> busyUntil;
};

TEST_F(ContextMenuTooltipTest, TheTooltipStaysAwayWhileTheMenuIsOpenAndComesBackAfterwards)
{
    const struct {
        std::string pane;
        std::function<wxWindow*()> target;
        std::string offered;
    } cases[] = {
        {"Browser", [&]() -> wxWindow* { return project->BrowserPane()->ThumbnailsView(); }, "Add to Project"},
        {"Chooser", [&]() -> wxWindow* { return project->ChooserPane()->Buttons().front(); }, "Remove from Project"},
    };
    for (const auto& c : cases) Watch(*c.target());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        wxWindow& target = *c.target();
        // Away from the target until GTK's tooltip is gone, then onto it.
        pointer.MouseMove(frame->ClientToScreen(wxPoint(frame->GetClientSize().x / 3, frame->GetClientSize().y / 2)));
        ASSERT_TRUE(PumpUntil([] { return !TooltipShown(); }));
        ASSERT_TRUE(MoveOnto(target, wxPoint(25, 25)));
        // The window is busy past the moment GTK shows a tooltip (half a second after the
        // pointer stops) before the menu opens.
        busyUntil = std::chrono::steady_clock::now() + 1s;

        bool open = false, closed = false;
        std::string offered;
        TooltipShows shows;
        shows.counting = [&] { return open && !closed; };
        int ticks = 0;
        int seenOverMenu = 0;
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!open || closed) return;
            if (TooltipShown()) ++seenOverMenu;
            // A few looks, then the user closes the menu.
            if (++ticks == 5) pointer.Char(WXK_ESCAPE);
        });
        auto onOpen = [&](wxMenuEvent& event) {
            event.Skip();
            if (open || !event.GetMenu()) return;
            open = true;
            for (const wxMenuItem* item : event.GetMenu()->GetMenuItems()) offered += item->GetItemLabelText().utf8_string();
            look.Start(20);
        };
        auto onClose = [&](wxMenuEvent& event) {
            event.Skip();
            if (open) closed = true;
        };
        project->Bind(wxEVT_MENU_OPEN, onOpen);
        project->Bind(wxEVT_MENU_CLOSE, onClose);
        pointer.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(PumpUntil([&] { return closed; })) << "the menu did not open and close" << "; " << DisplayInputReport();
        look.Stop();
        busyUntil.reset();
        project->Unbind(wxEVT_MENU_OPEN, onOpen);
        project->Unbind(wxEVT_MENU_CLOSE, onClose);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(shows.count, 0) << "GTK showed the tooltip over the menu";
        EXPECT_EQ(seenOverMenu, 0) << "the tooltip was on the screen with the menu";

        // Resting on the target again brings the tooltip back as usual.
        ASSERT_TRUE(MoveOnto(*c.target(), wxPoint(27, 25)));
        EXPECT_TRUE(PumpUntil([] { return TooltipShown(); })) << "no tooltip after the menu";
    }
}

}  // namespace
