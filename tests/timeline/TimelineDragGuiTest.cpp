// An ILDA file dragged from the chooser with the real pointer, as a user does it: the press starts
// the toolkit's own drag, whose loop runs until the release, so the moves and the release come
// from another connection to the display while the window waits in that loop.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <chrono>
#include <functional>

#include "app/KorvantelApp.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/timeline/XTestPointer.h"
#include "timeline/ui/Timeline.h"
#include "ui/IldaChooserPane.h"
#include "ui/IldaControl.h"

namespace {

using namespace std::chrono_literals;

IldaFile OneFrameFile()
{
    IldaFile file;
    file.path = L"/test/ILDA/one.ild";
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < 20; ++i) frame.points.push_back(LaserPoint{int16_t(i * 1000), 0, 0, 0x00FF00u});
    file.frames.assign(30, frame);  // 1 s on the timeline
    file.frameCount = 30;
    return file;
}

class ChooserDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = g_currentProject.load();
        g_timelineZoom.store(1000);
        project = std::make_unique<CProject>(L"Drag", 30, L"", L"");
        project->duration = 60000;
        project->ildaCache.Store(L"one.ild", OneFrameFile());
        file = &project->ildaCache.Find(L"one.ild")->file;

        frame = new wxFrame(nullptr, wxID_ANY, "drag", wxPoint(40, 40), wxSize(1000, 300));
        // One panel under the frame (which stretches a lone child) holds the windows where placed.
        panel = new wxPanel(frame);
        chooser = new CIldaChooserPane(panel, wxID_ANY);
        chooser->SetSize(820, 0, 150, 200);
        chooser->AddIldaFiles({file});
        frame->Show();
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        ASSERT_TRUE(PumpUntil([&] { return chooser->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpPending();
        project.reset();
        g_currentProject.store(m_project);
    }
    // Drags from one screen point to another and waits until done() or time runs out.
    static bool Drag(wxPoint from, wxPoint to, const std::function<bool()>& done)
    {
        PumpUntil([] { return false; }, 300ms);
        const XTestDrag drag(from.x, from.y, to.x, to.y);
        return PumpUntil(done);
    }
    // Drags the chooser's button to the screen point.
    bool DragTo(wxPoint to, const std::function<bool()>& done)
    {
        const wxRect button = chooser->Buttons().at(0)->GetScreenRect();
        return Drag(wxPoint(button.x + button.width / 2, button.y + button.height / 2), to, done);
    }

    std::unique_ptr<CProject> project;
    IldaFile* file = nullptr;
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CIldaChooserPane* chooser = nullptr;

private:
    CProject* m_project = nullptr;
};

TEST_F(ChooserDragTest, AFileDroppedOnAnAnimationLayerBecomesItsElement)
{
    auto* timeline = new CTimeline(panel, TestApp().Prompts());
    timeline->SetProject(project.get());
    timeline->SetSize(0, 0, 800, 200);
    wxSizeEvent size(wxSize(800, 200));
    timeline->GetEventHandler()->ProcessEvent(size);

    // At x 300 of the first layer's strip: 3 s.
    ASSERT_TRUE(DragTo(timeline->ClientToScreen(wxPoint(300, 30)), [&] { return !project->layers[0]->elements.empty(); }));
    ASSERT_EQ(project->layers[0]->elements.size(), 1u);
    const auto& [start, element] = *project->layers[0]->elements.begin();
    EXPECT_EQ(start, 3000);
    const auto* animation = dynamic_cast<const CAnimation*>(element.get());
    ASSERT_NE(animation, nullptr);
    const auto* source = dynamic_cast<const CIldaSource*>(animation->frameSource.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->ildaFileName, L"one.ild");

    // The element itself dragged on to the second layer at 5 s.
    const auto dropped = element;
    ASSERT_TRUE(Drag(timeline->ClientToScreen(wxPoint(350, 30)), timeline->ClientToScreen(wxPoint(500, 70)),
                     [&] { return project->layers[1]->elements.count(5000) == 1; }));
    EXPECT_TRUE(project->layers[0]->elements.empty());
    EXPECT_EQ(project->layers[1]->elements.at(5000), dropped);
}

TEST_F(ChooserDragTest, AFileDroppedOnAButtonThatTakesDropsIsShownThere)
{
    auto* target = new CIldaControl(panel, wxID_ANY, wxPoint(300, 50), wxSize(50, 50));
    target->AcceptIldaDrops();
    EXPECT_TRUE(DragTo(target->ClientToScreen(wxPoint(25, 25)), [&] { return target->GetIldaFile() == file; }));
}

}  // namespace
