// An editor changes a projector's settings while an output thread corrects frames with it. Run
// under ThreadSanitizer by the test command; the results also show that every frame was
// corrected with one whole set of settings, never a mix.
#include "core/ProjectorConfiguration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/TestUtil.h"

namespace {

// The editor's two settings, applied as one edit each.
void ApplyWide(CProjectorConfiguration& p)
{
    p.XScale = p.YScale = 0.5;
    p.Pitch = 0.1, p.HSkew = -0.05;
    p.RedMinimum = 40;
    p.UpdateColorScales();
    p.SetRotation(150);
    p.BlindSpotsEnabled = true;
    p.BlindSpots = {CBlindSpot(0, 0, 0.1, 0.1), CBlindSpot(8000, 8000, 0.05, 0.2)};
    p.LightBeforeBlank = 3;
}

void ApplyNarrow(CProjectorConfiguration& p)
{
    p.XScale = p.YScale = 0.2;
    p.Pitch = 0, p.HSkew = 0.02;
    p.RedMinimum = 0;
    p.UpdateColorScales();
    p.SetRotation(-100);
    p.BlindSpotsEnabled = false;
    p.BlindSpots.clear();
    p.LightBeforeBlank = 12;
}

LaserFrame TestFrame()
{
    LaserFrame frame;
    for (int i = 0; i < 200; ++i)
        frame.points.push_back(P(-30000 + i * 300, (i % 50) * 1000 - 25000, 0, i % 20 < 15 ? Rgb(200, 100, 50) : 0));
    frame.isEmpty = false;
    return frame;
}

TEST(ProjectorSettingsRace, EditsAndCorrectionsDoNotMix)
{
    const LaserFrame frame = TestFrame();
    CProjectorConfiguration wide, narrow;
    ApplyWide(wide);
    ApplyNarrow(narrow);
    const std::vector<LaserPoint> wideResult = wide.TransformFrame(frame);
    const std::vector<LaserPoint> narrowResult = narrow.TransformFrame(frame);
    ASSERT_NE(wideResult, narrowResult);

    CProjectorConfiguration shared;
    ApplyWide(shared);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> corrected{0};
    std::thread output([&] {
        std::vector<LaserPoint> result;
        while (!done.load()) {
            shared.TransformFrame(frame.points, result);
            if (result != wideResult && result != narrowResult) ++mixed;
            ++corrected;
        }
    });

    // Let the output thread start before the edits begin, so that both really overlap.
    while (corrected.load() == 0) std::this_thread::yield();
    // The settings dialog: direct edits under the lock, and copying a whole edited projector back.
    // A deadline only ends a starved run; it never decides the result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 300 || corrected.load() < 50; ++i) {
        if (i % 3 == 2) {
            shared = i % 2 ? wide : narrow;
        } else {
            auto edit = shared.LockForEdit();
            if (i % 2)
                ApplyWide(shared);
            else
                ApplyNarrow(shared);
        }
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    done = true;
    output.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(corrected.load(), 0);
}

}  // namespace
