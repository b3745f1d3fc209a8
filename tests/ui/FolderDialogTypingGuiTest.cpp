// The system's folder dialog as a user meets it: a path typed into its location bar, with the
// keys coming as fast as a quick typist or a pasting tool sends them, arrives without GTK
// complaining. The real pointer brings the keys to the dialog: alone on the display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <string>

#include "tests/support/GtkComplaints.h"
#include "tests/support/GuiTestSupport.h"
#include "ui/ShellPrompts.h"

namespace {

GtkWidget* ShownFolderDialog()
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) found = GTK_WIDGET(item->data);
    g_list_free(windows);
    return found;
}

TEST(FolderDialog, APathTypedIntoItsLocationBarArrivesWithoutComplaints)
{
    auto* window = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(400, 300));
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));

    const std::string path = "/tmp/x";
    WxShellPrompts prompts;
    GtkComplaints complaints;
    wxUIActionSimulator user;
    bool typed = false;
    std::string arrived;
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* dialog = ShownFolderDialog();
        if (!dialog) return;
        if (std::chrono::steady_clock::now() > limit) {
            look.Stop();
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return;
        }
        if (!typed) {
            // Keys go to the window under the pointer where no window manager gives the focus.
            GtkAllocation size;
            gtk_widget_get_allocation(dialog, &size);
            int x = 0, y = 0;
            gdk_window_get_origin(gtk_widget_get_window(dialog), &x, &y);
            user.MouseMove(x + size.width / 2, y + size.height / 2);
            // Ctrl+L opens the location bar; the path follows before GTK had a moment to draw it.
            user.Char('l', wxMOD_CONTROL);
            user.Text(path.c_str());
            typed = true;
            return;
        }
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
        if (!focus || !GTK_IS_ENTRY(focus) || gtk_entry_get_text(GTK_ENTRY(focus)) != path) return;
        arrived = gtk_entry_get_text(GTK_ENTRY(focus));
        look.Stop();
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    });
    look.Start(20);
    EXPECT_FALSE(prompts.ChooseFolder(window, L"Project Location").has_value());
    look.Stop();
    EXPECT_EQ(arrived, path);
    EXPECT_EQ(complaints.messages.size(), 0u) << "the first: " << (complaints.messages.empty() ? "" : complaints.messages.front());

    window->Destroy();
    PumpPending();
}

}  // namespace
