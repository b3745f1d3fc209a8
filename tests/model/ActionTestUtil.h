// Helpers of the undo action tests: a fake timeline, effects list and text box, a project
// fixture with an ILDA file in its cache, and the whole model state as text so that a state
// after undo can be compared with the state before the action.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/EffectsListView.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "model/TextEditView.h"
#include "model/TimelineView.h"
#include "platform/NarrowString.h"
#include "tests/model/ModelTestUtil.h"
#include "tests/model/ProjectTestUtil.h"

namespace actiontest {

class FakeTimeline : public ITimelineView {
public:
    void SelectElement(uint64_t, CEffect*, bool, const std::shared_ptr<CTimedElement>& element) override
    {
        selected.push_back(element.get());
    }
    void LayerRemoved(const std::shared_ptr<CLayer>& layer) override { removed.push_back(layer.get()); }
    void LayerInserted(const std::shared_ptr<CLayer>& layer) override { inserted.push_back(layer.get()); }
    void RepaintAll() override { ++repaints; }

    std::vector<CTimedElement*> selected;
    std::vector<CLayer*> removed;
    std::vector<CLayer*> inserted;
    int repaints = 0;
};

// A list control as the configuration window fills it.
class FakeEffectsList : public IEffectsListView {
public:
    int32_t AppendRow(const std::wstring&, int32_t, CConfigurable* data) override
    {
        rows.push_back(data);
        return static_cast<int32_t>(rows.size()) - 1;
    }
    void InsertRow(int32_t row, const std::wstring&, int32_t, CConfigurable* data) override
    {
        rows.insert(rows.begin() + row, data);
    }
    void DeleteRow(int32_t row) override { rows.erase(rows.begin() + row); }
    void SelectRow(int32_t row) override { selectedRow = row; }
    int32_t FirstSelectedRow() const override { return selectedRow; }
    int32_t RowCount() const override { return static_cast<int32_t>(rows.size()); }
    CConfigurable* RowData(int32_t row) const override
    {
        return row >= 0 && row < RowCount() ? rows[static_cast<size_t>(row)] : nullptr;
    }
    void ShowElement(const CEffectsElementBase& element, const CConfigurable* selected) override
    {
        shownFor = &element;
        rows.clear();
        if (const auto* animation = dynamic_cast<const CAnimation*>(&element); animation && animation->frameSource)
            rows.push_back(animation->frameSource.get());
        for (const auto& effect : element.effects) rows.push_back(effect.get());
        selectedRow = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == selected) selectedRow = static_cast<int32_t>(i);
    }

    std::vector<CConfigurable*> rows;
    int32_t selectedRow = -1;
    const CEffectsElementBase* shownFor = nullptr;
};

class FakeTextBox : public ITextEditView {
public:
    std::wstring GetText() const override { return text; }
    void SetFocus() override { ++focused; }
    std::wstring text;
    int focused = 0;
};

// Everything an undo must put back: layers in both lists with their indices, source links and
// flags, every element by key with its times and layer, the ILDA use counts, cues and the
// copied element.
inline std::string ModelState(const CProject& project)
{
    std::ostringstream out;
    const auto name = [&](const CLayer* layer) {
        for (size_t i = 0; i < project.layers.size(); ++i)
            if (project.layers[i].get() == layer) return "L" + std::to_string(i);
        return std::string("gone");
    };
    for (const auto& layer : project.layers) {
        out << name(layer.get()) << "@" << layer.get() << " flat " << layer->flatIndex << " type "
            << static_cast<int>(layer->layerType) << "/" << layer->typeIndex << " source " << layer->isSourceLayer
            << " sources [";
        for (const CLayer* source : layer->sources) out << name(source) << " ";
        out << "] elements [";
        for (const auto& [key, element] : layer->elements) {
            out << key << ":#" << element->id << " " << element->startTime << "-" << element->endTime
                << (element->layer == layer.get() ? "" : " foreign-layer") << "; ";
        }
        out << "]\n";
    }
    for (const auto& [type, list] : project.layersByType) {
        out << "type " << static_cast<int>(type) << ":";
        for (const auto& layer : list) out << " " << name(layer.get());
        out << "\n";
    }
    for (const auto& key : project.ildaCache.GetIldaFilePaths())
        out << "ilda " << NarrowString(key) << " used " << project.ildaCache.Find(key)->useCount << "\n";
    for (const auto& [time, colour] : project.cueTimes) out << "cue " << time << "=" << colour << "\n";
    out << "clipboard " << project.clipboardElement << "\n";
    return out.str();
}

// An ILDA file of frames frames, each one point at x = 100 * index.
inline IldaFile TestFile(const std::wstring& path, int frames)
{
    IldaFile file;
    file.path = path;
    for (int i = 0; i < frames; ++i) file.frames.push_back(modeltest::Frame({modeltest::P(i * 100, 0, 0, 0xFF)}));
    file.frameCount = frames;
    return file;
}

class ActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No strip is wide enough to render: no workers run.
        g_timelineZoom.store(INT32_MAX);
        project.duration = 10000;
        project.timeline = &timeline;
        project.ildaCache.Store(L"logo.ild", TestFile(L"/show/ILDA/logo.ild", 10));
        project.ildaCache.Store(L"end.ild", TestFile(L"/show/ILDA/end.ild", 4));
        project.modified = false;
    }

    // An animation [start, end) playing logo.ild, not yet on a layer.
    std::shared_ptr<CAnimation> IldaAnimation(int32_t start, int32_t end, AnimationMode mode = AnimationMode::FrameBased,
                                              int32_t repeat = 0)
    {
        auto animation = MakeAnimation(start, nullptr);
        animation->endTime = end;
        auto source = std::make_unique<CIldaSource>();
        source->SetIldaFile(*project.ildaCache.Find(L"logo.ild"));
        source->animationMode = mode;
        source->repeatValue = repeat;
        animation->frameSource = std::move(source);
        return animation;
    }
    // The same, stored on layer and counted as a user of its file.
    std::shared_ptr<CAnimation> Placed(CLayer& target, int32_t start, int32_t end,
                                       AnimationMode mode = AnimationMode::FrameBased, int32_t repeat = 0)
    {
        auto animation = IldaAnimation(start, end, mode, repeat);
        animation->layer = &target;
        target.InsertElement(animation);
        project.modified = false;
        return animation;
    }
    static CIldaSource& Source(CAnimation& animation) { return dynamic_cast<CIldaSource&>(*animation.frameSource); }
    int32_t Uses(const wchar_t* file) { return project.ildaCache.Find(file)->useCount; }

    projecttest::ProcessStateGuard guard;
    FakeTimeline timeline;
    CProject project{L"P", 30, L"", L""};
    std::shared_ptr<CLayer> layer = project.layers[0];
    std::shared_ptr<CLayer> other = project.layers[1];
};

}  // namespace actiontest
