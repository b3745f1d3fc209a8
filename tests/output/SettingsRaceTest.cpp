// An editor publishes new projector settings while output threads correct frames with the
// snapshot they loaded: one thread loads a projector's own published snapshot, another the
// projector out of the published configuration. Run under ThreadSanitizer by the test command;
// the results also show that every frame was corrected with one whole set of settings, never a mix.
#include "core/ProjectorConfiguration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/AppConfiguration.h"
#include "platform/SnapshotSlot.h"
#include "tests/support/TestUtil.h"
#include "tests/support/Waits.h"

namespace {

// The editor's two settings. The colour limits change without UpdateColorScales: publishing
// computes the derived values.
void ApplyWide(CProjectorConfiguration& p)
{
    p.XScale = p.YScale = 0.5;
    p.Pitch = 0.1, p.HSkew = -0.05;
    p.RedMinimum = 40;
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

TEST(ProjectorSettingsRace, PublishedEditsAndCorrectionsDoNotMix)
{
    const LaserFrame frame = TestFrame();
    CProjectorConfiguration wide, narrow;
    wide.Name = narrow.Name = L"Main";
    ApplyWide(wide);
    ApplyNarrow(narrow);
    const std::vector<LaserPoint> wideResult = CProjectorConfiguration::MakeSnapshot(wide)->TransformFrame(frame);
    const std::vector<LaserPoint> narrowResult = CProjectorConfiguration::MakeSnapshot(narrow)->TransformFrame(frame);
    ASSERT_NE(wideResult, narrowResult);

    SnapshotSlot<CProjectorConfiguration> published(CProjectorConfiguration::MakeSnapshot(wide));
    auto configuration = std::make_unique<CAppConfiguration>();
    configuration->ProjectorConfigs.push_back(wide);
    CAppConfiguration::SetInstance(std::move(configuration));

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> corrected{0};
    auto correct = [&](auto load) {
        std::vector<LaserPoint> result;
        while (!done.load()) {
            const std::shared_ptr<const CProjectorConfiguration> settings = load();
            settings->TransformFrame(frame.points, result);
            if (result != wideResult && result != narrowResult) ++mixed;
            ++corrected;
        }
    };
    std::thread own(correct, [&] { return published.Load(); });
    std::thread fromConfiguration(correct, [] {
        const std::shared_ptr<const CAppConfiguration> snapshot = CAppConfiguration::Instance();
        // Keeps the configuration alive while the projector inside it is used.
        return std::shared_ptr<const CProjectorConfiguration>(snapshot, snapshot->FindProjectorConfiguration(L"Main"));
    });

    // Let the output threads start before the edits begin, so that they really overlap.
    while (corrected.load() < 2) std::this_thread::yield();
    // The settings dialog: copy, edit, publish; and publishing a whole edited projector. A
    // deadline only ends a starved run; it never decides the result.
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    for (int i = 0; i < 300 || corrected.load() < 100; ++i) {
        if (i % 3 == 2) {
            published.Publish(CProjectorConfiguration::MakeSnapshot(i % 2 ? wide : narrow));
        } else {
            CProjectorConfiguration edit = *published.Load();
            if (i % 2)
                ApplyWide(edit);
            else
                ApplyNarrow(edit);
            published.Publish(CProjectorConfiguration::MakeSnapshot(std::move(edit)));
        }
        CAppConfiguration::Edit([&](CAppConfiguration& c) {
            if (i % 2)
                ApplyWide(c.ProjectorConfigs[0]);
            else
                ApplyNarrow(c.ProjectorConfigs[0]);
            c.ProjectorConfigs[0].UpdateColorScales();
        });
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    done = true;
    own.join();
    fromConfiguration.join();
    CAppConfiguration::SetInstance(nullptr);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(corrected.load(), 0);
}

}  // namespace
