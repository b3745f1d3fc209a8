// What the player tests share: a machine of fake hardware (a fake driver family of the test's
// own, projectors, a two-pin TTL device and a three-channel DMX device in the configuration,
// application data in a temporary folder), recording player events, a fake media player and
// video host, and stepping the fake clock until every player thread waits again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/DmxDeviceDef.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "playback/MediaPlayerInterface.h"
#include "playback/Player.h"
#include "playback/ShowMap.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/playback/WakingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"
#include "tests/support/Waits.h"

namespace player_test {

using namespace std::chrono_literals;
using Kind = FakeDriverCall::Kind;

constexpr wchar_t kDocumentId[] = L"0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0";
constexpr wchar_t kTwoPinType[] = L"625B5474-EA07-4268-8B7B-074498193323";  // "Multi Color Lumia Wheel"
constexpr wchar_t kDmxDefinition[] = L"7A8B9C0D-1E2F-3A4B-5C6D-7E8F9A0B1C2D";
constexpr int32_t kTtlStartBit = 4;
constexpr int32_t kDmxStartChannel = 10;

class RecordingEvents : public IPlayerEvents {
public:
    void PlayerTime(int32_t timeMs, int32_t detail) override
    {
        std::lock_guard lock(m_mutex);
        times.emplace_back(timeMs, detail);
    }
    void PlayerPreview(int32_t projectorIndex, int32_t timeMs) override
    {
        std::lock_guard lock(m_mutex);
        previews.emplace_back(projectorIndex, timeMs);
    }
    void PlayerEnded() override { ++ended; }
    void PlayerFailed(const std::wstring& text) override
    {
        std::lock_guard lock(m_mutex);
        failures.push_back(text);
    }
    void PlayerWarning(const std::wstring& text) override
    {
        std::lock_guard lock(m_mutex);
        warnings.push_back(text);
    }

    std::vector<std::pair<int32_t, int32_t>> Times() const
    {
        std::lock_guard lock(m_mutex);
        return times;
    }
    std::vector<std::pair<int32_t, int32_t>> Previews() const
    {
        std::lock_guard lock(m_mutex);
        return previews;
    }
    std::vector<std::wstring> Failures() const
    {
        std::lock_guard lock(m_mutex);
        return failures;
    }
    std::vector<std::wstring> Warnings() const
    {
        std::lock_guard lock(m_mutex);
        return warnings;
    }

    std::atomic<int> ended{0};

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int32_t, int32_t>> times;     // guarded by m_mutex
    std::vector<std::pair<int32_t, int32_t>> previews;  // guarded by m_mutex
    std::vector<std::wstring> failures;                  // guarded by m_mutex
    std::vector<std::wstring> warnings;                  // guarded by m_mutex
};

class FakeMedia : public IMediaPlayer {
public:
    bool Start(int32_t ms) override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back(L"Start " + std::to_wstring(ms));
        started = true;
        if (ms >= 0) position.store(ms);
        return startResult;
    }
    void Pause() override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back(L"Pause");
        started = false;
    }
    void Stop() override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back(L"Stop");
        started = false;
    }
    // The media reaches its end: it stops by itself.
    void End()
    {
        std::lock_guard lock(m_mutex);
        started = false;
    }
    bool IsStarted() const override
    {
        std::lock_guard lock(m_mutex);
        return started;
    }
    int32_t PositionMs() const override { return position.load(); }
    MediaIntake Intake() const override
    {
        std::lock_guard lock(m_mutex);
        return intake;
    }
    void SetIntake(const MediaIntake& value)
    {
        std::lock_guard lock(m_mutex);
        intake = value;
    }
    int32_t DurationMs() const override { return duration; }
    bool SoundOutputMissing() const override { return silent.load(); }
    std::wstring ErrorText() const override
    {
        std::lock_guard lock(m_mutex);
        return errorText;
    }
    void SetErrorText(const std::wstring& text)
    {
        std::lock_guard lock(m_mutex);
        errorText = text;
    }

    std::vector<std::wstring> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return calls;
    }

    std::atomic<int32_t> position{0};
    std::atomic<bool> silent{false};  // no sound output could be opened
    int32_t duration = 0;
    bool startResult = true;

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> calls;  // guarded by m_mutex
    bool started = false;             // guarded by m_mutex
    std::wstring errorText;           // guarded by m_mutex
    MediaIntake intake;               // guarded by m_mutex; takenMs -1: the media tells none
};

class FakeVideoHost : public IVideoHost {
public:
    bool OpenMedia(const std::filesystem::path& file) override
    {
        opened.push_back(file);
        return openResult;
    }
    void CloseMedia() override { ++closed; }
    IMediaPlayer& Player() override { return media; }
    void SetEventSink(IMediaPlayerHostEvents* s) override { sink = s; }

    FakeMedia media;
    bool openResult = true;
    std::vector<std::filesystem::path> opened;
    int closed = 0;
    IMediaPlayerHostEvents* sink = nullptr;
};

inline CProjectorConfiguration Projector(const std::wstring& name, const std::wstring& family, int32_t instance)
{
    CProjectorConfiguration projector;
    projector.Name = name;
    if (!family.empty()) projector.Controller = std::make_unique<CProjectorController>(family, L"", instance);
    return projector;
}

// The hardware of one test: family "<Fake>.<test name>" with four devices; projectors "Laser 1"
// to "Laser 3" on devices 1 to 3, a TTL device "Wheel" and a DMX device "Spot" on device 4.
class PlayerMachine {
public:
    PlayerMachine()
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        family = &RegisterFakeDriverFamily(Utf8ToWide("Fake." + suite + "." + test), 4);
        family->log.Clear();  // the registry keeps the family when a test runs again
        auto configuration = std::make_unique<CAppConfiguration>();
        for (int i = 1; i <= 3; ++i)
            configuration->ProjectorConfigs.push_back(Projector(L"Laser " + std::to_wstring(i), family->familyName, i));
        CTtlDeviceConfiguration ttl;
        ttl.id = kTwoPinType;
        ttl.instanceName = L"Wheel";
        ttl.controller = std::make_shared<CTtlDeviceController>(family->familyName, L"", 4);
        ttl.controller->StartBit = kTtlStartBit;
        configuration->TtlDeviceConfigs.push_back(ttl);
        CDmxDeviceConfiguration dmx;
        dmx.id = kDmxDefinition;
        dmx.instanceName = L"Spot";
        dmx.controller = std::make_shared<CDmxDeviceController>(family->familyName, L"", 4);
        dmx.controller->StartChannel = kDmxStartChannel;
        configuration->DmxDeviceConfigs.push_back(dmx);
        CAppConfiguration::SetInstance(std::move(configuration));

        DmxDeviceDef definition;
        definition.id = kDmxDefinition;
        definition.name = L"Spot";
        definition.channels.resize(3);
        WriteDmxDeviceDefToFolder(definition, PathFromWide(GetAppDataFolder()) / "DMX");
    }
    ~PlayerMachine() { CAppConfiguration::SetInstance(nullptr); }

    // Maps document projectors to configured ones (empty: unassigned) and the document's TTL
    // device "Wheel" and DMX device "Spot" to the machine's.
    void Map(const std::vector<std::pair<std::wstring, std::wstring>>& projectors)
    {
        CShowMap map;
        for (const auto& [document, configured] : projectors) map.projectorMap[document] = configured;
        const auto configuration = CAppConfiguration::Instance();
        CTtlDeviceConfiguration ttl;
        ttl.id = kTwoPinType;
        ttl.instanceName = L"Wheel";
        map.SetTtlMappings({{ttl, &configuration->TtlDeviceConfigs[0]}});
        CDmxDeviceConfiguration dmx;
        dmx.id = kDmxDefinition;
        dmx.instanceName = L"Spot";
        map.SetDmxMappings({{dmx, &configuration->DmxDeviceConfigs[0]}});
        map.Save(kDocumentId);
    }

    std::vector<FakeDriverCall> Calls(Kind kind, int32_t device) const
    {
        std::vector<FakeDriverCall> calls;
        for (const FakeDriverCall& call : family->log.Calls(kind))
            if (call.deviceIndex == device) calls.push_back(call);
        return calls;
    }

    TempDir dir;
    ScopedEnv env{"KORVANTEL_DATA_DIR", dir.Path().c_str()};
    CFakeDriverManager* family = nullptr;
};

// True once count threads wait on the clock and none is about to wake (FakeClock::Blocked):
// the threads woken by the last step have done their pass. count may be a callable.
template <typename Count>
bool Settle(const FakeClock& clock, Count count)
{
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (std::chrono::steady_clock::now() < limit) {
        size_t expected = 0;
        if constexpr (std::is_invocable_v<Count>)
            expected = count();
        else
            expected = static_cast<size_t>(count);
        if (clock.Blocked(expected)) return true;
        std::this_thread::sleep_for(200us);
    }
    return false;
}

// Runs operation (which sleeps on the fake clock, as Stop does) on a thread of its own and
// passes on what it throws. The clock moves only while every thread that waits on it is blocked,
// and then straight to the earliest deadline: the time that passes on it is the time the
// operation waits for, however slow the machine is.
template <typename Operation>
void RunOnClock(FakeClock& clock, Operation operation)
{
    auto done = std::async(std::launch::async, operation);
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (done.wait_for(1ms) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the operation hangs";
            // Let it go, so that the test can end.
            while (done.wait_for(1ms) != std::future_status::ready) clock.Advance(1s);
            break;
        }
        const size_t waiting = clock.Waiters();
        if (waiting == 0 || !clock.Blocked(waiting)) continue;
        const auto deadline = clock.EarliestDeadline();
        if (deadline && *deadline > clock.Now()) clock.Advance(*deadline - clock.Now());
    }
    done.get();
}

// Advances the clock in steps, letting count threads settle after each.
template <typename Count>
void Step(FakeClock& clock, Count count, std::chrono::milliseconds total, std::chrono::milliseconds step)
{
    for (auto done = 0ms; done < total; done += step) {
        clock.Advance(step);
        ASSERT_TRUE(Settle(clock, count)) << "threads did not settle after " << (done + step).count() << " ms";
    }
}

}  // namespace player_test
