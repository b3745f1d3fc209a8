// Every document with unsaved changes asks Yes, No or Cancel before anything discards it: File >
// Close, File > Open, each File > New command, a recent file and Exit. Cancel (and Escape,
// which closes the box) keeps the document open and unchanged; Yes saves it first; No lets it go.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/choice.h>
#include <wx/timer.h>

#include <fstream>
#include <iterator>

#include "drawing/ui/DrawFrame.h"
#include "drawing/ui/DrawWnd.h"
#include "playback/InteractiveFile.h"
#include "playback/Playlist.h"
#include "playback/ui/DeskWnd.h"
#include "playback/ui/InteractiveFrame.h"
#include "playback/ui/PlaylistFrame.h"
#include "playback/ui/PlaylistPanes.h"
#include "tests/app/ShellGuiTestSupport.h"
#include "vision/ui/VisionFrame.h"
#include "vision/ui/VisionPanes.h"

using namespace shelltest;

namespace {

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MouseOn(wxWindow* window, wxEventType type, wxPoint at, bool left)
{
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_leftDown = left;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// A drawing gets a rectangle dragged on its canvas.
void DrawRectangle(CKorvantelFrame& frame, const std::function<void(int)>& command)
{
    auto& drawing = dynamic_cast<CDrawFrame&>(frame);
    command(cmd::DrawRectangle);
    const wxSize size = drawing.Canvas()->GetClientSize();
    const wxPoint from(size.x / 2 - 40, size.y / 2 - 30), to(size.x / 2 + 40, size.y / 2 + 30);
    MouseOn(drawing.Canvas(), wxEVT_LEFT_DOWN, from, true);
    MouseOn(drawing.Canvas(), wxEVT_MOTION, to, true);
    MouseOn(drawing.Canvas(), wxEVT_LEFT_UP, to, false);
}

// Escape pressed on a window, delivered as the toolkit delivers the keyboard's events to it.
void PressEscape(GtkWidget* window)
{
    GdkWindow* target = gtk_widget_get_window(window);
    GdkDisplay* display = gdk_window_get_display(target);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Escape, &keys, &count);
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_Escape;
        event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 9;
        gdk_event_set_device(event, keyboard);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

class UnsavedChangesTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        {
            CDrawing drawing;
            drawing.AddFrame();
            SaveDocument(drawing, dir.Wide("shape.kvld"));
        }
        {
            CPlaylist playlist;
            playlist.showPaths = {dir.Wide("one.kvls"), dir.Wide("two.kvls")};
            SaveDocument(playlist, dir.Wide("night.kvll"));
        }
        {
            CInteractiveFile desk;
            SaveInteractiveFile(desk, dir.Wide("club.kvli"));
        }
        {
            CVisionFile vision;
            SaveDocument(vision, dir.Wide("trace.kvlv"));
        }
        {
            CProject project(L"Gig", 30, dir.Wide("gig.kvlp"), PathToWide(dir.Path()));
            SaveDocument(project, dir.Wide("gig.kvlp"));
        }
        WriteIlda(dir / "other.ild", 1);
        // Escape: Cancel on a box with Yes, No and Cancel, No on one with Yes and No only.
        prompts.threeWayAnswer = QuestionAnswer::Cancel;
        prompts.answer = false;
    }
};

// How the user changes a document of each kind, through its window.
struct Kind {
    const char* file;
    int resourceId;
    std::function<void(CKorvantelFrame&)> change;
};

}  // namespace

TEST_F(UnsavedChangesTest, EveryChangedDocumentAsksBeforeAnythingDiscardsItAndCancelKeepsIt)
{
    const Kind kinds[] = {
        {"shape.kvld", res::DrawFrame, [this](CKorvantelFrame& f) { DrawRectangle(f, [this](int c) { Command(c); }); }},
        {"night.kvll", res::PlaylistFrame,
         [](CKorvantelFrame& f) {
             auto& playlist = dynamic_cast<CPlaylistFrame&>(f);
             playlist.FilesPane()->SelectRow(0);
             playlist.FilesPane()->Command(playlistui::MoveDown);
         }},
        {"club.kvli", res::InteractiveFrame,
         [](CKorvantelFrame& f) {
             dynamic_cast<CInteractiveFrame&>(f).DeskWnd()->TabCommand(deskmenu::AddPage, -1);
         }},
        {"trace.kvlv", res::VisionFrame,
         [](CKorvantelFrame& f) {
             wxChoice* type = dynamic_cast<CVisionFrame&>(f).Configuration()->TypeCombo();
             type->SetSelection(1);
             wxCommandEvent choose(wxEVT_CHOICE, type->GetId());
             choose.SetEventObject(type);
             choose.SetInt(1);
             type->ProcessWindowEvent(choose);
         }},
        {"gig.kvlp", res::ProjectFrame,
         [](CKorvantelFrame& f) {
             dynamic_cast<CProjectFrame&>(f).Timeline()->Controller().InsertCue(1000, 0xFF);
         }},
    };
    // Everything that would put another frame in its place or end the program.
    struct Discard {
        const char* name;
        std::function<void()> run;
    };
    const Discard discards[] = {
        {"Close", [this] { Command(cmd::FileClose); }},
        {"Open", [this] { OpenThroughMenu(dir.Wide("other.ild")); }},
        {"New Drawing", [this] { Command(cmd::NewDrawing); }},
        {"New Interactive Desk", [this] { Command(cmd::NewInteractiveDesk); }},
        {"New Playlist", [this] { Command(cmd::NewPlaylist); }},
        {"New Project", [this] { Command(cmd::NewProject); }},
        {"New Vision", [this] { Command(cmd::NewVision); }},
        {"recent file", [this] {
             wxCommandEvent recent(wxEVT_MENU, cmd::WxId(cmd::RecentFileFirst) + 1);
             recent.SetEventObject(frame);
             frame->ProcessWindowEvent(recent);
         }},
        {"Exit", [this] { Command(cmd::AppExit); }},
    };

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        const std::filesystem::path file = dir / kind.file;
        OpenThroughMenu(PathToWide(file));
        CKorvantelFrame* shown = frame->CurrentFrame();
        ASSERT_TRUE(shown && shown->ResourceId() == kind.resourceId);
        // The recent file offered is the other one on the list.
        frame->FileHistory().AddFileToHistory(wxString(dir.Wide("other.ild")));
        frame->FileHistory().AddFileToHistory(wxString(PathToWide(file)));
        kind.change(*shown);
        const std::string before = Bytes(file);

        for (const Discard& discard : discards) {
            prompts.questions.clear();
            discard.run();
            EXPECT_EQ(frame->CurrentFrame(), shown) << discard.name << ": Cancel keeps the document";
            ASSERT_TRUE(alive) << discard.name;
            ASSERT_EQ(prompts.questions.size(), 1u) << discard.name;
            // One question, worded alike by every kind of document, naming its file.
            EXPECT_EQ(prompts.questions[0].text, L"Do you want to save changes to " + PathToWide(file.filename()) + L"?")
                << discard.name;
        }
        EXPECT_EQ(Bytes(file), before) << "nothing was written";

        // Yes: saved, then closed.
        prompts.threeWayAnswer = QuestionAnswer::Yes;
        prompts.answer = true;
        Command(cmd::FileClose);
        EXPECT_EQ(frame->CurrentFrame()->ResourceId(), res::BrowserFrame);
        const std::string saved = Bytes(file);
        EXPECT_NE(saved, before) << "Yes saved the change";

        // No: closed, the file as it was.
        OpenThroughMenu(PathToWide(file));
        ASSERT_EQ(frame->CurrentFrame()->ResourceId(), kind.resourceId);
        kind.change(*frame->CurrentFrame());
        prompts.threeWayAnswer = QuestionAnswer::No;
        prompts.answer = false;
        prompts.questions.clear();
        Command(cmd::FileClose);
        EXPECT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(frame->CurrentFrame()->ResourceId(), res::BrowserFrame);
        EXPECT_EQ(Bytes(file), saved);

        prompts.threeWayAnswer = QuestionAnswer::Cancel;
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// The question is the toolkit's own message box; Escape closes it as Cancel and the drawing
// stays as it was.
TEST_F(UnsavedChangesTest, EscapeOnTheQuestionKeepsTheDrawing)
{
    // This window asks through the real message boxes.
    WxShellPrompts real;
    auto* main = new CMainFrame(real, displays, [] {
        MainFrameOptions options;
        options.showSplash = false;
        options.updateServer.clear();
        return options;
    }());
    main->SetDocumentKinds(&kinds);
    wxWeakRef<CMainFrame> mainAlive(main);
    main->SetSize(1000, 700);
    main->Show();
    ASSERT_TRUE(PumpUntil([&] { return main->IsShownOnScreen(); }, kPatience));
    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, cmd::WxId(id));
        event.SetEventObject(main);
        main->ProcessWindowEvent(event);
    };
    command(cmd::NewDrawing);
    auto* drawing = dynamic_cast<CDrawFrame*>(main->CurrentFrame());
    ASSERT_NE(drawing, nullptr);
    DrawRectangle(*drawing, command);
    ASSERT_TRUE(drawing->Drawing().modified);

    // While the box waits for an answer, Escape is pressed on it.
    std::string asked;
    wxTimer escape;
    escape.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            auto* box = GTK_IS_MESSAGE_DIALOG(w->data) ? GTK_WIDGET(w->data) : nullptr;
            if (!box || !gtk_widget_get_mapped(box)) continue;
            gchar* text = nullptr;
            g_object_get(box, "text", &text, nullptr);
            asked = text ? text : "";
            g_free(text);
            PressEscape(box);
        }
        g_list_free(windows);
    });
    escape.Start(200);
    command(cmd::FileClose);
    escape.Stop();

    EXPECT_EQ(asked, "Do you want to save changes to Untitled?");
    ASSERT_EQ(main->CurrentFrame(), drawing) << "Escape keeps the drawing open";
    EXPECT_TRUE(drawing->Drawing().modified);
    ASSERT_EQ(drawing->Drawing().frames.size(), 1u);
    EXPECT_EQ(drawing->Drawing().frames[0]->shapes.size(), 1u);

    drawing->Drawing().modified = false;
    main->Destroy();
    PumpPending();
}
