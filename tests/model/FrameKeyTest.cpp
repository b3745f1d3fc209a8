// A player that evaluates a projector's frame only when its key changes must show, at every
// millisecond, exactly the frame a fresh evaluation gives: checked over a project that uses
// every ILDA mode, an effect chain, an effect layer over source layers, gaps and element edges.
#include <gtest/gtest.h>

#include <memory>

#include "model/CurrentProject.h"
#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "tests/model/ModelTestUtil.h"

using namespace modeltest;

namespace {

// frames frames of 3 to 7 points whose x tells the frame.
IldaFile Numbered(int frames, const std::wstring& path, int scale)
{
    IldaFile file;
    file.path = path;
    for (int i = 0; i < frames; ++i) {
        std::vector<LaserPoint> points;
        for (int k = 0; k < 3 + i % 5; ++k) points.push_back(P(i * scale + k * 100, k * 50 - i, 0, Rgb(255, 10 * k, 0)));
        file.frames.push_back(Frame(points));
    }
    file.frameCount = frames;
    return file;
}

class FrameKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldPeriod = g_framePeriodMs.load();
        project = std::make_unique<CProject>(L"Keys", 30, L"", L"");
        project->layers.clear();
        project->layersByType[LayerType::Animation].clear();
        project->ildaCache.Store(L"anim.ild", Numbered(8, L"/p/ILDA/anim.ild", 1000));
        project->ildaCache.Store(L"target.ild", Numbered(3, L"/p/ILDA/target.ild", -3000));
    }
    void TearDown() override { g_framePeriodMs.store(m_oldPeriod); }

    std::shared_ptr<CAnimation> Add(CLayer& layer, int32_t start, int32_t end, AnimationMode mode, int first, int last, int repeat,
                                    bool rotate)
    {
        auto animation = MakeAnimation(start, &layer);
        animation->endTime = end;
        auto source = std::make_unique<CIldaSource>();
        source->ildaFileName = L"anim.ild";
        source->animationMode = mode;
        source->firstIldaFrame = first;
        source->lastIldaFrame = last;
        source->repeatValue = repeat;
        if (mode == AnimationMode::Morph) {
            source->morph = std::make_unique<IldaMorph>();
            source->morph->ildaFileName = L"target.ild";
            source->morph->endFrameNumber = 2;
        }
        animation->frameSource = std::move(source);
        if (rotate) {
            auto effect = std::make_shared<CRotate>();
            effect->zDegreesPerFrame = 7;
            animation->AddEffect(effect);
        }
        layer.elements[start] = animation;
        return animation;
    }

    std::unique_ptr<CProject> project;

private:
    float m_oldPeriod = 0;
};

TEST_F(FrameKeyTest, FramesKeptWhileTheKeyHoldsEqualFreshFramesEveryMillisecond)
{
    CLayer& a = *project->AddLayer(LayerType::Animation, kProjectorDeviceId, L"P");
    Add(a, 0, 1000, AnimationMode::TimeBased, 0, 7, 3, true);
    Add(a, 1000, 2037, AnimationMode::FrameBased, 6, 1, 1, false);  // backwards
    Add(a, 2050, 3011, AnimationMode::MultiMorph, 1, 4, 1, false);
    Add(a, 3011, 4000, AnimationMode::Morph, 2, 5, 2, false);
    CLayer& b = *project->AddLayer(LayerType::Animation, kProjectorDeviceId, L"P");
    Add(b, 17, 2500, AnimationMode::MultiMorph, 0, 7, 9, false);  // too short: plays by time
    Add(b, 2600, 3900, AnimationMode::FrameBased, 0, 3, 1, false);
    auto effects = project->AddLayer(LayerType::Effect, L"", L"P");
    effects->sourceIndices = {1};
    auto element = std::make_shared<CEffectElement>();
    element->startTime = 450;
    element->endTime = 1800;  // after it the layer passes its source through
    auto spin = std::make_shared<CRotate>();
    spin->zDegreesPerFrame = 11;
    element->AddEffect(spin);
    effects->elements[450] = element;
    CLayer& other = *project->AddLayer(LayerType::Animation, kProjectorDeviceId, L"Q");
    Add(other, 0, 4000, AnimationMode::FrameBased, 0, 7, 1, false);
    b.isSourceLayer = true;
    project->Bind();

    EvalScratch scratch, freshScratch;
    FrameKey key, shownKey;
    LaserFrame shown, fresh;
    int evaluations = 0, lit = 0;
    for (int32_t t = -20; t < 4100; ++t) {
        project->GetFrameKey(L"P", t, key);
        if (t == -20 || !(key == shownKey)) {
            project->GetFrameInto(L"P", t, shown, scratch);
            std::swap(key, shownKey);
            ++evaluations;
        }
        project->GetFrameInto(L"P", t, fresh, freshScratch);
        ASSERT_EQ(shown.points, fresh.points) << "t = " << t;
        ASSERT_EQ(shown.isEmpty, fresh.isEmpty) << "t = " << t;
        if (!fresh.points.empty()) ++lit;
    }
    EXPECT_GT(lit, 4000 * 9 / 10) << "the sources play";
    // About one evaluation per project frame of 33 ms, not one per millisecond.
    EXPECT_LT(evaluations, 4120 / 33 * 3);
    EXPECT_GT(evaluations, 4000 / 34);
}

TEST_F(FrameKeyTest, ElementsAndSourcesOfAnotherProjectorOrCyclesStayBounded)
{
    // A layer that is its own source (only a hand-made file does that) ends within the limits.
    auto effects = project->AddLayer(LayerType::Effect, L"", L"P");
    auto element = std::make_shared<CEffectElement>();
    element->endTime = 1000;
    effects->elements[0] = element;
    effects->sources = {effects.get()};
    FrameKey key;
    project->GetFrameKey(L"P", 10, key);
    EXPECT_FALSE(key.values.empty());
    EXPECT_LT(key.values.size(), 4096u);
    FrameKey none;
    project->GetFrameKey(L"Nobody", 10, none);
    EXPECT_TRUE(none.values.empty());
}

}  // namespace
