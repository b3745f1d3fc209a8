// The fixture of the element configuration windows' tests: a frame, a project with a layer of
// each kind bound to a timeline controller over fakes, and a fake configuration pane that
// hands every re-selection to the window under test, as the shell's pane does.
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>
#include <memory>

#include "model/CurrentProject.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "platform/Text.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/timeline/TimelineTestUtil.h"
#include "timeline/TimelineController.h"

namespace configtest {

class Pane : public timelinetest::FakeOwner {
public:
    void SetElement(uint64_t panelId, CEffect* effect, bool row, const std::shared_ptr<CTimedElement>& element) override
    {
        FakeOwner::SetElement(panelId, effect, row, element);
        if (onSelect) onSelect(element);
    }
    std::function<void(const std::shared_ptr<CTimedElement>&)> onSelect;
};

class ConfigWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = g_currentProject.load();
        m_period = g_framePeriodMs.load();
        frame = new wxFrame(nullptr, wxID_ANY, "configuration", wxDefaultPosition, wxSize(1000, 400));
        project = std::make_unique<CProject>(L"Test", 25, PathToWide(dir.Path() / "t.kvlp"), PathToWide(dir.Path()) + L"/");
        project->duration = 60000;
        timeline = std::make_unique<TimelineController>(window, nullptr);
        timeline->SetOwner(&pane);
        timeline->SetConfigurationPane(&pane);
        timeline->SetClientSize(1000, 300, 15);
        timeline->SetProject(project.get());
    }
    void TearDown() override
    {
        pane.onSelect = nullptr;
        frame->Destroy();
        PumpPending();
        timeline.reset();
        project.reset();
        g_currentProject.store(m_project);
        g_framePeriodMs.store(m_period);
    }
    void Show()
    {
        frame->Show();
        PumpUntil([&] { return frame->IsShownOnScreen(); });
        PumpPending();
    }
    // Undoes the newest action as the Undo command does (with re-selection).
    void UndoLast()
    {
        ASSERT_FALSE(project->undoStack.empty());
        auto action = std::move(project->undoStack.back());
        project->undoStack.pop_back();
        action->Undo(false);
        PumpPending();
    }

    // A Frame Based animation of frames 0 to 4 of a 30-frame "a.ild", twice, from 1000 to
    // 1400 ms on the first layer, selected: the element of the ILDA source settings' tests.
    void AddFrameBasedAnimation()
    {
        project->ildaCache.Store(L"a.ild", timelinetest::FileOfFrames(L"/ilda/a.ild", 30));
        element = MakeAnimation(1000, project->layers[0].get());
        auto ilda = std::make_unique<CIldaSource>();
        ilda->SetIldaFile(*project->ildaCache.Find(L"a.ild"));
        ilda->animationMode = AnimationMode::FrameBased;
        ilda->lastIldaFrame = 4;
        ilda->repeatValue = 2;
        source = ilda.get();
        element->frameSource = std::move(ilda);
        element->endTime = 1400;
        element->selectedIndex = 0;
        project->layers[0]->elements[1000] = element;
    }

    TempDir dir;
    std::shared_ptr<CAnimation> element;  // AddFrameBasedAnimation's
    CIldaSource* source = nullptr;
    wxFrame* frame = nullptr;
    Pane pane;
    std::unique_ptr<CProject> project;
    timelinetest::FakeWindow window;
    std::unique_ptr<TimelineController> timeline;

private:
    CProject* m_project = nullptr;
    float m_period = 0;
};

}  // namespace configtest
