// The main window narrowed as far as it goes, with each kind of document in it: every pane gets
// at least its minimum size, none lies over another or beyond the window, and GTK lays it all
// out without a complaint; grown again, every pane takes back the place it had.
#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ShowFrame.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "tests/app/ShellGuiTestSupport.h"
#include "tests/support/GtkComplaints.h"

using namespace shelltest;

namespace {

struct Piece {
    wxWindow* window;
    std::string name;
    wxSize minimum;
};

class NarrowWindowTest : public ShellFixture {
protected:
    // The frame's windows that show: its panes, named and with the minimum they were given, and
    // the windows it places itself.
    std::vector<Piece> Pieces()
    {
        std::vector<Piece> pieces;
        CKorvantelFrame* current = frame->CurrentFrame();
        wxAuiManager* panes = wxAuiManager::GetManager(current);
        for (wxWindow* child : current->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel()) continue;
            Piece piece{child, child->GetName().utf8_string(), wxSize(1, 1)};
            if (panes && panes->GetPane(child).IsOk()) {
                const wxAuiPaneInfo& pane = panes->GetPane(child);
                piece.name = pane.name.utf8_string();
                if (pane.min_size != wxDefaultSize) piece.minimum = pane.min_size;
            }
            pieces.push_back(piece);
        }
        return pieces;
    }
    // Sizes the main window and waits until GTK has placed every piece where the frame put it.
    void Resize(const wxSize& size)
    {
        frame->SetSize(size);
        ASSERT_TRUE(PumpUntil([&] {
            if (!Placed(frame->CurrentFrame())) return false;
            for (const Piece& piece : Pieces())
                if (!Placed(piece.window)) return false;
            return true;
        }));
        PumpPending();
    }
    std::map<std::string, wxRect> Rects()
    {
        std::map<std::string, wxRect> rects;
        for (const Piece& piece : Pieces()) rects[piece.name] = piece.window->GetRect();
        return rects;
    }

    void CheckNarrowAndWide(const char* kind)
    {
        SCOPED_TRACE(kind);
        ASSERT_NE(frame->CurrentFrame(), nullptr);
        const wxSize wide(1600, 1200);
        Resize(wide);
        const std::map<std::string, wxRect> before = Rects();

        GtkComplaints complaints;
        Resize(wxSize(1, 1));
        const wxSize narrowest = frame->GetSize();
        EXPECT_LT(narrowest.x, 1000) << "no smaller than a small laptop's screen";
        EXPECT_LT(narrowest.y, 760);
        const wxRect inside(wxPoint(0, 0), frame->CurrentFrame()->GetClientSize());
        const std::vector<Piece> pieces = Pieces();
        for (size_t n = 0; n < pieces.size(); ++n) {
            const wxRect rect = pieces[n].window->GetRect();
            EXPECT_GE(rect.width, pieces[n].minimum.x) << pieces[n].name;
            EXPECT_GE(rect.height, pieces[n].minimum.y) << pieces[n].name;
            EXPECT_TRUE(inside.Contains(rect)) << pieces[n].name << " lies beyond the frame";
            for (size_t m = n + 1; m < pieces.size(); ++m)
                EXPECT_FALSE(rect.Intersects(pieces[m].window->GetRect())) << pieces[n].name << " over " << pieces[m].name;
        }
        EXPECT_TRUE(complaints.messages.empty()) << complaints.messages.front();

        Resize(wide);
        EXPECT_EQ(Rects(), before);
    }
};

}  // namespace

TEST_F(NarrowWindowTest, EveryFrameKindKeepsItsPanesUsableAtTheNarrowestAndTakesThemBack)
{
    // A new project is replaced without saving it.
    prompts.threeWayAnswer = QuestionAnswer::No;
    CheckNarrowAndWide("browser");
    ASSERT_NE(NewProject("Alpha"), nullptr);
    CheckNarrowAndWide("project");
    for (const auto& [command, kind] : std::vector<std::pair<int, const char*>>{
             {cmd::NewDrawing, "drawing"}, {cmd::NewPlaylist, "playlist"}, {cmd::NewInteractiveDesk, "desk"}, {cmd::NewVision, "vision"}}) {
        Command(command);
        CheckNarrowAndWide(kind);
    }

    {
        CShowFrameFileWriter writer(30, 1, 0, {});
        LaserFrame dot;
        dot.isEmpty = false;
        dot.points = {{0, 0, 0, 0xFFFFFF}};
        writer.AddFrame(0, 0, dot);
        writer.Save(dir.Wide("show.frames"));
        CShowFile show;
        show.version = L"2.9.1.0";
        show.id = L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
        show.frameFile = L"show.frames";
        show.frameRate = 30;
        show.duration = 1000;
        show.ProjectorNames = {L"Main Projector"};
        SaveDocument(show, dir.Wide("show.kvls"));
    }
    OpenThroughMenu(dir.Wide("show.kvls"));
    ASSERT_NE(dynamic_cast<CShowFrame*>(frame->CurrentFrame()), nullptr);
    CheckNarrowAndWide("show");
}
