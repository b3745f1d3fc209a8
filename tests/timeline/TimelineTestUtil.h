// The timeline tests' fixture: a new project of three animation layers at 30 frames per second
// and 60 s, bound to a timeline controller over fakes of its window, owner and configuration
// pane, with the process-wide project state put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "model/CurrentProject.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "timeline/TimelineController.h"
#include "timeline/TimelinePanel.h"

namespace timelinetest {

// Records what the controller asks of its window and answers at once from the public fields, so no
// dialog opens. A test sets the answers before the action that needs them.
class FakeWindow : public ITimelineWindow {
public:
    void Repaint(bool) override { ++repaints; }
    void SetCursorMode(int mode) override { cursor = mode; }
    // Only notes the drag and returns, so nothing is dropped; a test that wants a drop has to make
    // it itself.
    void RunElementDrag(const std::shared_ptr<CTimedElement>& element, uint32_t kind) override
    {
        draggedElement = element;
        draggedKind = kind;
    }
    void RunCueDrag(int32_t time) override { draggedCue = time; }
    void ShowPreview(const LaserFrame& frame) override { previews.push_back(frame); }
    bool AskQuestion(const std::wstring& text, const std::wstring&) override
    {
        questions.push_back(text);
        return answer;
    }
    // An empty device means that nothing was chosen. The names go to takenNames, which
    // AskProjectorName overwrites too, so it holds those of the latest call of either.
    std::optional<DeviceChoice> ChooseDevice(bool ttl, const std::vector<std::wstring>& taken) override
    {
        askedTtl = ttl;
        takenNames = taken;
        return device;
    }
    std::optional<std::wstring> AskProjectorName(const std::vector<std::wstring>& taken) override
    {
        takenNames = taken;
        return projectorName;
    }
    std::optional<std::wstring> ChooseIldaFileToSave() override { return exportPath; }
    void ShowError(const std::wstring& text) override { errors.push_back(text); }

    int repaints = 0;
    int cursor = 0;
    std::shared_ptr<CTimedElement> draggedElement;
    uint32_t draggedKind = 0;
    // Empty until a cue is dragged, so a cue at time 0 can be told from no drag at all.
    std::optional<int32_t> draggedCue;
    std::vector<LaserFrame> previews;
    std::vector<std::wstring> questions;
    bool answer = true;
    std::optional<DeviceChoice> device;
    std::optional<bool> askedTtl;
    std::vector<std::wstring> takenNames;
    std::optional<std::wstring> projectorName;
    std::optional<std::wstring> exportPath;
    std::vector<std::wstring> errors;
};

// One object plays both the owner and the configuration pane, so the fixture hands it to the
// controller twice.
class FakeOwner : public ITimelineOwner, public IConfigurationPane {
public:
    void PreviewFrame(const std::wstring& projector, const LaserFrame& frame) override
    {
        // Both lists grow together: entry i of one belongs to entry i of the other.
        previewNames.push_back(projector);
        previews.push_back(frame);
    }
    void RefreshDeviceAssignments() override { ++assignments; }
    void SetElement(uint64_t panelId, CEffect*, bool, const std::shared_ptr<CTimedElement>& element) override
    {
        shownPanel = panelId;
        shown = element;
        // Counts every call, also when the same element is shown again or none is.
        ++selections;
    }
    uint32_t CueColour() const override { return cueColour; }

    std::vector<std::wstring> previewNames;
    std::vector<LaserFrame> previews;
    int assignments = 0;
    uint64_t shownPanel = 0;
    std::shared_ptr<CTimedElement> shown;
    int selections = 0;
    uint32_t cueColour = 0x00FF00;
};

class TimelineTest : public ::testing::Test {
protected:
    // The process-wide values are saved before anything here can change them. The owner and the
    // pane are set before the project, so whatever the controller reports while taking it reaches
    // the fakes.
    void SetUp() override
    {
        m_savedProject = g_currentProject.load();
        m_savedPeriod = g_framePeriodMs.load();
        m_savedZoom = g_timelineZoom.load();
        g_timelineZoom.store(1000);
        project = std::make_unique<CProject>(L"Test", 30, L"/tmp/test.kvlp", L"/tmp/");
        project->duration = 60000;
        controller = std::make_unique<TimelineController>(window, nullptr);
        controller->SetOwner(&owner);
        controller->SetConfigurationPane(&owner);
        controller->SetClientSize(1000, 300, 15);
        controller->SetProject(project.get());
    }
    void TearDown() override
    {
        // The controller goes first, as it was given a raw pointer to the project. The saved
        // values are put back last, so nothing done during destruction can overwrite them.
        controller.reset();
        project.reset();
        g_currentProject.store(m_savedProject);
        g_framePeriodMs.store(m_savedPeriod);
        g_timelineZoom.store(m_savedZoom);
    }

    // An index out of range throws, which fails the test instead of reading past the layers.
    CLayer& Layer(size_t i) { return *project->layers.at(i); }
    // An animation [start, end) on layer i, without source or thumbnail rendering.
    std::shared_ptr<CAnimation> Element(size_t i, int32_t start, int32_t end)
    {
        auto e = MakeAnimation(start, &Layer(i));
        e->endTime = end;
        Layer(i).elements[start] = e;
        return e;
    }
    // The client y of the middle of panel i.
    int PanelY(size_t i) const
    {
        // The panels start below the 20 px ruler. With panels 40 px high, panel 1 gives 20 + 40 +
        // 20 = 80. Vertical scrolling is not taken into account.
        int y = 20;
        for (size_t k = 0; k < i; ++k) y += controller->Panels()[k]->Height();
        return y + controller->Panels()[i]->Height() / 2;
    }
    // The action leaves the stack before it is undone, so it stays alive even if undoing touches
    // the stack. On an empty stack the assertion ends only this helper, and the caller runs on.
    void UndoLast()
    {
        ASSERT_FALSE(project->undoStack.empty());
        auto action = std::move(project->undoStack.back());
        project->undoStack.pop_back();
        action->Undo(false);
    }
    // The data index of the first menu entry (searched into submenus) with the id.
    static int DataOf(const MenuModel& menu, int id)
    {
        for (const auto& e : menu.entries) {
            if (e.kind == MenuEntry::Kind::Item && e.id == id) return e.data;
            if (e.kind == MenuEntry::Kind::Submenu) {
                MenuModel sub;
                sub.entries = e.items;
                // A negative result from a submenu counts as not found and the search goes on, so
                // an item there is found only if its data is 0 or more. Entries are searched in
                // order, each submenu before the entries after it.
                if (const int d = DataOf(sub, id); d >= 0) return d;
            }
        }
        return -1;
    }

    // The fakes are declared before the controller, which refers to them, and so are destroyed
    // after it.
    FakeWindow window;
    FakeOwner owner;
    std::unique_ptr<CProject> project;
    std::unique_ptr<TimelineController> controller;

private:
    CProject* m_savedProject = nullptr;
    float m_savedPeriod = 0;
    int32_t m_savedZoom = 1000;
};

// Builds the file in memory; the path is just a label and nothing is read from it. Each frame
// holds white points at x 0, 100, 200 and so on, which fit 16 bits up to 328 points (x 32700).
inline IldaFile FileOfFrames(const std::wstring& path, int frames, int pointsEach = 2)
{
    IldaFile file;
    file.path = path;
    for (int i = 0; i < frames; ++i) {
        LaserFrame f;
        f.isEmpty = false;
        for (int p = 0; p < pointsEach; ++p) f.points.push_back(LaserPoint{int16_t(p * 100), 0, 0, 0xFFFFFF});
        file.frames.push_back(std::move(f));
    }
    // Kept equal to the number of frames in the list, since the two are separate fields.
    file.frameCount = frames;
    return file;
}

}  // namespace timelinetest
