// Strip rendering on the shared worker pool: notifications by id, cancel-then-wait under the
// render lock, and elements that go while their strip renders.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "model/ElementActions.h"
#include "model/ThumbnailWorkers.h"
#include "tests/model/ProjectTestUtil.h"

using namespace projecttest;

namespace {

// Strip notices can come from a pool worker while the test thread reads them, so both methods take
// the same mutex.
class RecordingListener : public IStripListener {
public:
    void StripChanged(uint64_t panelId, uint64_t elementId) override
    {
        std::lock_guard lock(m_mutex);
        calls.emplace_back(panelId, elementId);
    }
    // Hands out a copy made under the lock. A reference would let a caller iterate while
    // StripChanged grows the vector and moves its storage.
    std::vector<std::pair<uint64_t, uint64_t>> Calls()
    {
        std::lock_guard lock(m_mutex);
        return calls;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
};

// Blocks its first frame until Release; counts frames and whether one is being made.
class GateSource : public CFrameSource {
public:
    void Load(IIldaFileProvider&) override {}
    std::unique_ptr<CFrameSource> Clone() const override { return nullptr; }
    // Raises both counters before it waits, so the test can see a worker that is stuck here. The
    // wait gives up the mutex, which lets WaitEntered, Inside and Release take it meanwhile. Once
    // released stays true, later frames pass straight through.
    void GetFrameInto(const ElementTime&, LaserFrame& out) const override
    {
        std::unique_lock lock(m_mutex);
        ++inside;
        ++frames;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return released; });
        --inside;
        ClearFrame(out);
    }
    int32_t GetFrameCount() const override { return 0; }
    int32_t GetImageIndex() const override { return 0; }
    std::wstring GetName() const override { return L"Gate"; }
    void WriteAttributes(XmlWriter&) const override {}
    void CopyFrom(const CFrameSource&) override {}

    // Waits on frames, which never goes down, rather than on inside. A frame that has already
    // ended therefore still counts as entered and the wait cannot miss it.
    void WaitEntered() const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return frames > 0; });
    }
    void Release() const
    {
        std::lock_guard lock(m_mutex);
        released = true;
        m_changed.notify_all();
    }
    int Inside() const
    {
        std::lock_guard lock(m_mutex);
        return inside;
    }

private:
    // The state is mutable because GetFrameInto is const in the base class, yet has to count and
    // block.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int inside = 0;
    mutable int frames = 0;
    mutable bool released = false;
};

class ThumbnailTest : public ::testing::Test {
protected:
    // A zoom of 1000 makes one pixel stand for 10 ms, so a 5000 ms element gets a strip of 500
    // pixels. Panel id 7 is the one the notifications are compared with.
    void SetUp() override
    {
        g_timelineZoom.store(1000);
        project.stripListener = listener;
        layer.panelId = 7;
    }
    // The pool is shared by the process and outlives the fixture. Its jobs must end before the
    // project and the layers they draw from are destroyed.
    void TearDown() override { ThumbnailWorkers::Shared()->WaitIdle(); }

    ProcessStateGuard guard;
    CProject project{L"P", 30, L"", L""};
    // Refers into the project, so the project has to be declared, and thereby constructed, first.
    CLayer& layer = *project.layers[0];
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

}  // namespace

TEST_F(ThumbnailTest, FinishedStripsAreAnnouncedByPanelAndElementId)
{
    auto animation = ProbeAnimation(layer, 0, 5000);
    animation->SetLayer(&layer);
    ThumbnailWorkers::Shared()->WaitIdle();
    EXPECT_FALSE(animation->thumbnailIsPlaceholder);
    EXPECT_EQ(animation->CopyThumbnail().Width(), 500);
    // The placeholder (not quiet) first, then the finished strip.
    const auto calls = listener->Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) EXPECT_EQ(call, (std::pair<uint64_t, uint64_t>{7, animation->id}));

    // A quiet placeholder is drawn without a notice, so the count stays at two.
    animation->DrawPlaceholderThumbnail(true);
    EXPECT_EQ(listener->Calls().size(), 2u);
}

TEST_F(ThumbnailTest, TheRenderLockWaitsForTheRunningStripAndCancelsIt)
{
    auto animation = ProbeAnimation(layer, 0, 5000);
    auto gate = std::make_unique<GateSource>();
    // Taken before the move below. Moving the unique_ptr changes the owner but not the address, so
    // the reference holds as long as the animation keeps this source.
    const GateSource& source = *gate;
    animation->frameSource = std::move(gate);
    // With true the strip goes to a worker. With false it would render on this thread, which would
    // then block in the gate with nobody left to open it.
    animation->StartThumbnailRender(true);
    source.WaitEntered();

    std::atomic<bool> locked{false};
    // Starts at -1 so that a 0 afterwards can come only from the editor thread. The join makes the
    // plain int readable here without a lock.
    int insideWhenLocked = -1;
    std::thread editor([&] {
        animation->LockRender(true);
        insideWhenLocked = source.Inside();
        locked = true;
        animation->LockRender(false);
    });
    // However long the editor runs, it cannot hold the lock while the worker is inside a frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(locked.load());
    source.Release();
    editor.join();
    EXPECT_TRUE(locked.load());
    EXPECT_EQ(insideWhenLocked, 0);
}

TEST_F(ThumbnailTest, AnElementGoingWhileItsStripRendersWaitsForIt)
{
    auto animation = ProbeAnimation(layer, 0, 5000);
    auto gate = std::make_unique<GateSource>();
    const GateSource* source = gate.get();
    animation->frameSource = std::move(gate);
    animation->StartThumbnailRender(true);
    source->WaitEntered();
    // The release has to come from another thread, because dropping the last reference blocks this
    // one until the frame ends.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        source->Release();
    });
    // The layer holds a reference of its own. Without this line the reset below would not destroy
    // the element.
    layer.elements.clear();
    animation.reset();  // the last reference: waits for the worker, then frees the source
    releaser.join();
}

TEST_F(ThumbnailTest, ManyElementsShareTwoWorkers)
{
    std::vector<std::shared_ptr<CAnimation>> elements;
    for (int i = 0; i < 60; ++i) {
        auto animation = ProbeAnimation(layer, i * 10000, i * 10000 + 3000);
        animation->StartThumbnailRender(true);
        elements.push_back(animation);
    }
    // Restarting cancels the queued or running job first.
    for (auto& element : elements) element->StartThumbnailRender(true);
    // Cancelled elements may have finished before the cancel or not, so nothing is asserted about
    // the first 30. The other 30 must all end with a finished strip.
    for (int i = 0; i < 30; ++i) elements[size_t(i)]->CancelThumbnailRender();
    ThumbnailWorkers::Shared()->WaitIdle();
    EXPECT_LE(ThumbnailWorkers::Shared()->ThreadCount(), 2);
    for (size_t i = 30; i < elements.size(); ++i) EXPECT_FALSE(elements[i]->thumbnailIsPlaceholder);
}

TEST_F(ThumbnailTest, AnEffectElementWithoutSourcesRendersBlackSquares)
{
    auto effects = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    auto element = std::make_shared<CEffectElement>();
    element->endTime = 1000;  // 100 pixels, squares of 16
    effects->elements[0] = element;
    // No render is started explicitly: giving the element its layer is enough to get a strip.
    element->SetLayer(effects.get());
    ThumbnailWorkers::Shared()->WaitIdle();
    const RgbaRaster strip = element->CopyThumbnail();
    ASSERT_EQ(strip.Width(), 100);
    EXPECT_EQ(strip.Height(), 16);
    // Squares of 16 have their left edges at 0, 16, 32 and so on. Column 16 is therefore outline,
    // while 8 and 40 lie inside the first and the third square.
    EXPECT_EQ(strip.Pixel(16, 8), kThumbnailOutline | kOpaqueBlack);
    EXPECT_EQ(strip.Pixel(8, 8), kOpaqueBlack);
    EXPECT_EQ(strip.Pixel(40, 8), kOpaqueBlack);
}

TEST_F(ThumbnailTest, ElementActionsChangeTimesAndLayersWhileStripsRender)
{
    // An effect element draws through the animation's layer: its strip reads that layer's
    // elements while the actions change them.
    auto effects = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    effects->sources = {&layer};
    project.UpdateSourceLayerFlags();
    // The fixture is complete before the first strip starts: only the actions edit while strips render.
    auto animation = ProbeAnimation(layer, 0, 5000);
    animation->SetLayer(&layer);
    auto through = std::make_shared<CEffectElement>();
    through->endTime = 5000;
    effects->elements[0] = through;
    through->SetLayer(effects.get());
    const std::shared_ptr<CLayer> target = project.layers[1];
    // Each round takes the two actions back in reverse order, the move before the time change, so
    // the next round starts from the same state. Invalidating the effect element's strip after
    // each Do keeps workers busy with the layer being edited.
    for (int i = 0; i < 30; ++i) {
        CChangeStartEndTimeAction start(animation, 100, true);
        start.Do(true);
        through->InvalidateThumbnail();
        CMoveElementAction move(2000, kPlaceAlt, animation, target);
        move.Do(true);
        through->InvalidateThumbnail();
        move.Undo(true);
        start.Undo(true);
    }
    ThumbnailWorkers::Shared()->WaitIdle();
    // After 30 balanced rounds the animation must be back under its old key with its old end, and
    // the other layer must be empty.
    EXPECT_EQ(layer.elements.at(0), animation);
    EXPECT_EQ(animation->endTime, 5000);
    EXPECT_TRUE(target->elements.empty());
}
