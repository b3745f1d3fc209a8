// Streaming to the network DACs on loopback. Ether Dream: a steady stream of 1000-point frames
// to the fake DAC at 30 and 65 kpps, counting the times the DAC's buffer ran dry (target 0);
// output that stops dark and starts again, again and again, with the DAC's answers delayed
// (target: no restart loses a point or starts anywhere but at its first frame's first point);
// and frames whose rate climbs from 30000 to 65535 points per second and drops back, again and
// again, with the answers delayed (target: no write fails); both also with the commands held on
// their way to the DAC. Both count the times the DAC ran dry on a lit point and the commands that
// overfilled it, and of those the ones with no pause of the machine noted in the 60 ms before
// (target 0). IDN: frames as fast as the sender lets them go,
// with the spread of the frame intervals around the 33.3 ms target. The default run is short (a
// smoke test); pass --stream_seconds=10, --restarts=200 and --sawtooth_seconds=60 for the full
// measurement, and --busy_loops=8 to run it beside that many threads that spin.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/etherdream/EtherdreamDiscovery.h"
#include "output/etherdream/EtherdreamDriver.h"
#include "output/idn/IdnSender.h"
#include "tests/fakes/FakeEtherdreamDac.h"
#include "tests/fakes/FakeIdnServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double g_streamSeconds = 0.4;
int g_restarts = 2;
double g_sawtoothSeconds = 1.0;
int g_busyLoops = 0;

// Threads that spin at normal priority for the life of the benchmark run: a machine busy with
// other work.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyLoops()
    {
        m_stop.store(true);
        for (std::thread& t : m_threads) t.join();
    }

private:
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
};

// A fake Ether Dream on loopback, found and connected as the program finds one.
struct LoopbackEtherdream {
    explicit LoopbackEtherdream(bool record)
        : fake([record] {
              FakeEtherdreamOptions o;
              o.address = kAddress;
              o.announceEvery = 10ms;
              o.record = record;
              return o;
          }())
    {
    }
    // The connected DAC, or null with the reason given to the benchmark.
    EtherdreamDac* Connect(benchmark::State& state)
    {
        if (!fake.Start()) {
            state.SkipWithError("fake DAC did not start");
            return nullptr;
        }
        // The fake's port is known once it has started.
        EtherdreamNetwork network;
        network.listenAddress = kIpv4Loopback;
        network.discoveryPort = 0;
        network.dacPort = fake.Port();
        network.settleTime = 100ms;
        discovery.emplace(network);
        discovery->Start();
        fake.AnnounceTo(discovery->BoundPort());
        discovery->ConnectAll();
        EtherdreamDac* dac = discovery->Find(kAddress);
        if (!dac || dac->State() != EtherdreamDacState::Ready) {
            state.SkipWithError("no connection to the fake DAC");
            return nullptr;
        }
        return dac;
    }

    static constexpr uint32_t kAddress = 0x7F000002;
    FakeEtherdreamDac fake;
    std::optional<EtherdreamDiscovery> discovery;
};

void BM_EtherdreamStream(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    LoopbackEtherdream rig(false);
    EtherdreamDac* dac = rig.Connect(state);
    if (!dac) return;
    FakeEtherdreamDac& fake = rig.fake;

    std::vector<EtherdreamPoint> frame(1000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = {int16_t(i * 60 - 30000), int16_t(i % 100 * 600), 0xFF00, 0, 0, 0xFFFF, 0, 0};
    int frames = 0;
    for (auto _ : state) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_streamSeconds));
        while (Clock::now() < end) {
            const auto r = dac->QueueFrame(frame, rate);
            if (r == EtherdreamQueueResult::Queued) {
                ++frames;
            } else if (r == EtherdreamQueueResult::Full) {
                dac->WaitForRoom(std::min(end, Clock::now() + 1s));
            } else {
                state.SkipWithError("the connection broke");
                break;
            }
        }
    }
    state.counters["underflows"] = fake.Underflows();
    state.counters["overflows"] = fake.Overflows();
    state.counters["frames"] = frames;
    state.counters["points_sent"] = static_cast<double>(fake.ReceivedPointCount());
    state.counters["points_per_s"] = fake.ReceivedPointCount() / g_streamSeconds;
    dac->Pause();
}
BENCHMARK(BM_EtherdreamStream)->Arg(30000)->Arg(65000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread on each processor the benchmark may use, sleeping 2 ms at a time and noting when it
// wakes much later: the system, or the host of a virtual machine, then held back every thread on
// that processor, the stream's and the fake DAC's alike, whatever their priority. A restart that
// lost points in such a pause, longer than the DAC's points last, says nothing of the stream.
class PauseProbe {
public:
    PauseProbe()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) continue;
            m_threads.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
                // As high as the fake DAC's thread: a pause that holds this back holds it back too.
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -10);
                while (!m_stop.load()) {
                    const auto before = Clock::now();
                    std::this_thread::sleep_for(kNap);
                    const auto after = Clock::now();
                    if (after - before - kNap < kNoted) continue;
                    std::lock_guard lock(m_mutex);
                    m_pauses.push_back({before + kNap, after});
                }
            });
        }
    }
    ~PauseProbe()
    {
        m_stop.store(true);
        for (std::thread& t : m_threads) t.join();
    }
    // The longest pause that overlapped the time from from to to.
    Clock::duration LongestWithin(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard lock(m_mutex);
        Clock::duration longest{};
        for (const auto& [start, end] : m_pauses)
            if (start < to && end > from) longest = std::max(longest, end - start);
        return longest;
    }
    // Whether a pause was noted that overlapped the window before at.
    bool NotedBefore(Clock::time_point at, Clock::duration window) const { return LongestWithin(at - window, at) > Clock::duration::zero(); }
    int CountAtLeast(Clock::duration length) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_pauses.begin(), m_pauses.end(), [&](const auto& p) { return p.second - p.first >= length; }));
    }
    Clock::duration Longest() const { return LongestWithin(Clock::time_point::min(), Clock::time_point::max()); }

private:
    static constexpr auto kNap = 2ms;
    static constexpr auto kNoted = 3ms;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> m_pauses;
};

// What one run of output made the DAC play: lit points of frames tagged in y, x the point's
// place in its frame.
struct PlayCheck {
    bool startedOnFirstPoint = false;
    bool whole = true;  // every frame whole and in order, but the last one played, which the dark end cuts
};

PlayCheck CheckPlay(const std::vector<EtherdreamPoint>& played, int16_t firstTag, int frameSize)
{
    PlayCheck check;
    const EtherdreamPoint* previous = nullptr;
    for (const EtherdreamPoint& p : played) {
        if (IsDarkEtherdreamPoint(p)) continue;
        if (!previous) {
            check.startedOnFirstPoint = p.y == firstTag && p.x == 0;
        } else if (p.y == previous->y) {
            check.whole = check.whole && p.x == (previous->x + 1) % frameSize;
        } else {
            check.whole = check.whole && p.y == previous->y + 1 && previous->x == frameSize - 1 && p.x == 0;
        }
        previous = &p;
    }
    check.whole = check.whole && previous;
    return check;
}

// How long before a fault a pause of the machine may have caused it.
constexpr auto kPauseWindow = 60ms;

void CountFaultsInTheClear(benchmark::State& state, const FakeEtherdreamDac& fake, const PauseProbe& probe)
{
    const auto dry = fake.DrySpells();
    const auto overfills = fake.OverflowTimes();
    auto inTheClear = [&](const std::vector<IClock::TimePoint>& times) {
        return std::count_if(times.begin(), times.end(), [&](IClock::TimePoint t) { return !probe.NotedBefore(t, kPauseWindow); });
    };
    state.counters["dry_spells"] = static_cast<double>(dry.size());
    state.counters["dry_in_clear"] = static_cast<double>(inTheClear(dry));
    state.counters["overfills"] = static_cast<double>(overfills.size());
    state.counters["overfills_in_clear"] = static_cast<double>(inTheClear(overfills));
    state.counters["busy_loops"] = g_busyLoops;
}

// Output through the driver as a player gives it: 3 to 10 frames, a blank, the dark end and the
// stop, then a pause of 0, 10, 30, 60 or 200 ms before the next frame; the DAC's answers come
// 0 to range(1) ms late and its commands reach it 0 to range(2) ms late, each its own time, in
// order. Counts the restarts that lost points (refused by the DAC, or missing from what it
// played), those among them with no pause, and those whose play did not begin on the first point
// of its first frame; of the refusals, those of points the DAC had no room for; the times the DAC
// ran dry include the dark ends it played out in the pauses, which lose nothing. Of the restarts
// that lost points, those during which the machine held threads back for longer than the least
// the stream keeps in the DAC lasts (about 760 points), and the number and longest of such
// pauses in the whole run. The times the DAC ran dry on a lit point and the commands that
// overfilled it, and of those the ones with no pause of the machine noted in the 60 ms before.
void BM_EtherdreamRestarts(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const auto longestDelay = std::chrono::milliseconds(state.range(1));
    const auto longestHold = std::chrono::milliseconds(state.range(2));
    constexpr int kFrameSize = 1000;
    LoopbackEtherdream rig(true);
    if (!rig.Connect(state)) return;
    FakeEtherdreamDac& fake = rig.fake;
    CEtherdreamDriver driver(1, &*rig.discovery, LoopbackEtherdream::kAddress);
    fake.SetAnswerDelay(0ms, longestDelay);
    fake.SetCommandDelay(0ms, longestHold);
    const auto cushion = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(760.0 / rate));
    const BusyLoops busy(g_busyLoops);
    const PauseProbe probe;

    std::mt19937 random(static_cast<uint32_t>(rate + longestDelay.count()));
    constexpr int kGaps[] = {0, 10, 30, 60, 200};
    OutputFrame frame;
    frame.pointRate = rate;
    frame.points.resize(kFrameSize);
    int restarts = 0, lost = 0, lostInPause = 0, immediate = 0, lostImmediate = 0, midFrame = 0, refusals = 0, overflows = 0, underflows = 0;
    bool broken = false;
    for (auto _ : state) {
        int gap = 0;
        for (int episode = 0; episode <= g_restarts && !broken; ++episode) {
            fake.ClearRecords();
            const auto start = Clock::now();
            const int underflowsBefore = fake.Underflows();
            const int overflowsBefore = fake.Overflows();
            const int frames = std::uniform_int_distribution<int>(3, 10)(random);
            const int16_t firstTag = static_cast<int16_t>(episode % 1000 * 16);
            for (int f = 0; f < frames && !broken; ++f) {
                for (int i = 0; i < kFrameSize; ++i) frame.points[static_cast<size_t>(i)] = {int16_t(i), int16_t(firstTag + f), 0, 0x00FFFFFF};
                broken = !driver.DoWriteFrame(frame);
            }
            broken = broken || !driver.DoBlank() || !driver.EndDark();
            driver.Stop();
            if (broken) break;
            if (episode > 0) {
                // This play is a restart after the gap drawn last time.
                const PlayCheck check = CheckPlay(fake.PlayedPoints(), firstTag, kFrameSize);
                const int refused = fake.Refusals();
                const bool lostPoints = refused > 0 || !check.whole || !check.startedOnFirstPoint;
                ++restarts;
                refusals += refused;
                underflows += fake.Underflows() - underflowsBefore;
                overflows += fake.Overflows() - overflowsBefore;
                lost += lostPoints;
                lostInPause += lostPoints && probe.LongestWithin(start, Clock::now()) >= cushion;
                midFrame += !check.startedOnFirstPoint;
                if (gap == 0) {
                    ++immediate;
                    lostImmediate += lostPoints;
                }
            }
            gap = kGaps[std::uniform_int_distribution<size_t>(0, std::size(kGaps) - 1)(random)];
            std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        }
    }
    if (broken) state.SkipWithError("a frame, the blank or the dark end failed (lost connection, or no room within a second)");
    state.counters["restarts"] = restarts;
    state.counters["lost"] = lost;
    state.counters["lost_in_pause"] = lostInPause;
    state.counters["pauses"] = probe.CountAtLeast(cushion);
    state.counters["longest_pause_ms"] = std::chrono::duration<double, std::milli>(probe.Longest()).count();
    state.counters["immediate"] = immediate;
    state.counters["lost_immediate"] = lostImmediate;
    state.counters["mid_frame_starts"] = midFrame;
    state.counters["refused"] = refusals;
    state.counters["refused_full"] = overflows;
    state.counters["underflows"] = underflows;
    CountFaultsInTheClear(state, fake, probe);
    fake.SetAnswerDelay(0ms);
    fake.SetCommandDelay(0ms, 0ms);
}
BENCHMARK(BM_EtherdreamRestarts)
    ->ArgsProduct({{30000, 65535}, {0, 10, 20, 40}, {0}})
    ->Args({30000, 40, 15})
    ->Args({65535, 0, 15})
    ->Args({65535, 40, 15})
    ->Args({65535, 0, 30})
    ->Args({65535, 40, 30})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1000-point frames through the driver, as fast as the DAC takes them, at a rate that climbs
// from 30000 to 65535 points per second in 2 s and drops back, again and again; the DAC's answers
// come 0 to range(0) ms late and its commands reach it 0 to range(1) ms late, each its own time,
// in order. Counts the writes that failed, the frames, the points the DAC refused, and the dry
// spells and overfills (see above).
void BM_EtherdreamSawtooth(benchmark::State& state)
{
    const auto longestDelay = std::chrono::milliseconds(state.range(0));
    const auto longestHold = std::chrono::milliseconds(state.range(1));
    constexpr int kFrameSize = 1000;
    constexpr auto kRamp = 2s;
    LoopbackEtherdream rig(false);
    if (!rig.Connect(state)) return;
    FakeEtherdreamDac& fake = rig.fake;
    CEtherdreamDriver driver(1, &*rig.discovery, LoopbackEtherdream::kAddress);
    fake.SetAnswerDelay(0ms, longestDelay);
    fake.SetCommandDelay(0ms, longestHold);
    const BusyLoops busy(g_busyLoops);
    const PauseProbe probe;

    OutputFrame frame;
    frame.points.resize(kFrameSize);
    for (int i = 0; i < kFrameSize; ++i) frame.points[static_cast<size_t>(i)] = {int16_t(i * 60 - 30000), int16_t(i % 100 * 600), 0, 0x00FFFFFF};
    int frames = 0, failed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_sawtoothSeconds));
        while (Clock::now() < end) {
            const double phase = std::fmod(std::chrono::duration<double>(Clock::now() - start).count(), std::chrono::duration<double>(kRamp).count()) /
                                 std::chrono::duration<double>(kRamp).count();
            frame.pointRate = static_cast<int32_t>(30000 + phase * (65535 - 30000));
            ++frames;
            failed += driver.DoWriteFrame(frame) ? 0 : 1;
        }
        driver.DoBlank();
        driver.EndDark();
        driver.Stop();
    }
    state.counters["frames"] = frames;
    state.counters["failed_writes"] = failed;
    state.counters["refused"] = fake.Refusals();
    state.counters["underflows"] = fake.Underflows();
    state.counters["pauses"] = probe.CountAtLeast(3ms);
    state.counters["longest_pause_ms"] = std::chrono::duration<double, std::milli>(probe.Longest()).count();
    CountFaultsInTheClear(state, fake, probe);
    fake.SetAnswerDelay(0ms);
    fake.SetCommandDelay(0ms, 0ms);
}
BENCHMARK(BM_EtherdreamSawtooth)->Args({0, 0})->Args({40, 0})->Args({40, 15})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdnFrameJitter(benchmark::State& state)
{
    FakeIdnServer server(FakeIdnServerOptions{});
    if (!server.Start()) {
        state.SkipWithError("fake IDN server did not start");
        return;
    }
    IdnSender sender(server.Endpoint());
    std::vector<LaserPoint> frame(1000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = {int16_t(i * 60 - 30000), int16_t(i % 100 * 600), 0, 0x00FF00};
    for (auto _ : state) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_streamSeconds));
        while (Clock::now() < end) sender.SendFrame(frame, 30000);
    }
    server.WaitForDatagrams(1, 100ms);
    const auto datagrams = server.Datagrams();
    std::vector<double> intervals;
    for (size_t i = 1; i < datagrams.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::micro>(datagrams[i].arrival - datagrams[i - 1].arrival).count());
    if (intervals.empty()) return;
    double sum = 0, worst = 0, squares = 0;
    for (double v : intervals) {
        sum += v;
        worst = std::max(worst, std::abs(v - kIdnFrameDuration));
    }
    const double mean = sum / intervals.size();
    for (double v : intervals) squares += (v - mean) * (v - mean);
    state.counters["frames"] = static_cast<double>(datagrams.size());
    state.counters["mean_interval_us"] = mean;
    state.counters["jitter_sd_us"] = std::sqrt(squares / intervals.size());
    state.counters["worst_deviation_us"] = worst;
}
BENCHMARK(BM_IdnFrameJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        constexpr const char* kOption = "--stream_seconds=";
        constexpr const char* kRestarts = "--restarts=";
        constexpr const char* kSawtooth = "--sawtooth_seconds=";
        constexpr const char* kBusy = "--busy_loops=";
        if (std::strncmp(argv[i], kOption, std::strlen(kOption)) == 0)
            g_streamSeconds = std::clamp(std::atof(argv[i] + std::strlen(kOption)), 0.1, 600.0);
        else if (std::strncmp(argv[i], kRestarts, std::strlen(kRestarts)) == 0)
            g_restarts = std::clamp(std::atoi(argv[i] + std::strlen(kRestarts)), 1, 100000);
        else if (std::strncmp(argv[i], kSawtooth, std::strlen(kSawtooth)) == 0)
            g_sawtoothSeconds = std::clamp(std::atof(argv[i] + std::strlen(kSawtooth)), 0.1, 3600.0);
        else if (std::strncmp(argv[i], kBusy, std::strlen(kBusy)) == 0)
            g_busyLoops = std::clamp(std::atoi(argv[i] + std::strlen(kBusy)), 0, 256);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
