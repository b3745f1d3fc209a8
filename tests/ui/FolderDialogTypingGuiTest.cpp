// The system's folder dialog as a user meets it: a path typed into its location bar, with the
// keys coming as fast as a quick typist or a pasting tool sends them, arrives without GTK
// complaining. The keys go through the X server to the dialog, which is given the input focus
// first, with the real pointer over it: alone on the display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DisplayInput.h"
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
    std::string astray;  // why the keys were not sent, or where they went
    std::vector<std::string> keysSeen;  // as the dialog took them
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + kEventLimit;
    const auto seconds = [&] {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 1000.0);
    };
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* dialog = ShownFolderDialog();
        if (!dialog) return;
        const auto end = [&] {
            look.Stop();
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        };
        if (std::chrono::steady_clock::now() > limit) {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
            std::ostringstream why;
            if (!typed) {
                why << "the dialog showed only after the limit, at " << seconds() << " s: nothing was typed";
            } else {
                why << "the dialog took " << keysSeen.size() << " of the keys (";
                for (const std::string& key : keysSeen) why << (&key == &keysSeen.front() ? "" : " ") << key;
                why << "); its focus is on " << (focus ? G_OBJECT_TYPE_NAME(focus) : "nothing");
                if (focus && GTK_IS_ENTRY(focus)) why << " holding \"" << gtk_entry_get_text(GTK_ENTRY(focus)) << "\"";
                why << "; " << DisplayInputReport();
            }
            astray = why.str();
            end();
            return;
        }
        if (!typed) {
            typed = true;
            // Whatever the tests before left on the display: the dialog has the input focus and
            // the pointer is over it.
            if (const ::testing::AssertionResult ready = ReadyForInput(dialog); !ready) {
                astray = std::string("the dialog could not be given the keys: ") + ready.message();
                end();
                return;
            }
            g_signal_connect(dialog, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer seen) -> gboolean {
                                 static_cast<std::vector<std::string>*>(seen)->push_back(gdk_keyval_name(key->keyval));
                                 return FALSE;
                             }),
                             &keysSeen);
            GtkAllocation size;
            gtk_widget_get_allocation(dialog, &size);
            int x = 0, y = 0;
            gdk_window_get_origin(gtk_widget_get_window(dialog), &x, &y);
            user.MouseMove(x + size.width / 2, y + size.height / 2);
            // Ctrl+L opens the location bar; the path follows before GTK had a moment to draw it.
            user.Char('l', wxMOD_CONTROL);
            user.Text(path.c_str());
            return;
        }
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
        if (!focus || !GTK_IS_ENTRY(focus) || gtk_entry_get_text(GTK_ENTRY(focus)) != path) return;
        arrived = gtk_entry_get_text(GTK_ENTRY(focus));
        end();
    });
    look.Start(20);
    EXPECT_FALSE(prompts.ChooseFolder(window, L"Project Location").has_value());
    look.Stop();
    EXPECT_EQ(arrived, path) << astray;
    EXPECT_EQ(complaints.messages.size(), 0u) << "the first: " << (complaints.messages.empty() ? "" : complaints.messages.front());

    window->Destroy();
    PumpPending();
}

}  // namespace
