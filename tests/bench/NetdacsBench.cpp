// Streaming to the network DACs on loopback. Ether Dream: a steady stream of 1000-point frames
// to the fake DAC at 30 and 65 kpps, counting the times the DAC's buffer ran dry (target 0).
// IDN: frames as fast as the sender lets them go, with the spread of the frame intervals
// around the 33.3 ms target. The default run is short (a smoke test); pass --stream_seconds=10
// for the full measurement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/etherdream/EtherdreamDiscovery.h"
#include "output/idn/IdnSender.h"
#include "tests/fakes/FakeEtherdreamDac.h"
#include "tests/fakes/FakeIdnServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double g_streamSeconds = 0.4;

void BM_EtherdreamStream(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    FakeEtherdreamOptions o;
    o.address = 0x7F000002;
    o.announceEvery = 10ms;
    o.record = false;
    FakeEtherdreamDac fake(o);
    if (!fake.Start()) {
        state.SkipWithError("fake DAC did not start");
        return;
    }
    EtherdreamNetwork network;
    network.listenAddress = kIpv4Loopback;
    network.discoveryPort = 0;
    network.dacPort = fake.Port();
    network.settleTime = 100ms;
    EtherdreamDiscovery discovery(network);
    discovery.Start();
    fake.AnnounceTo(discovery.BoundPort());
    discovery.ConnectAll();
    EtherdreamDac* dac = discovery.Find(o.address);
    if (!dac || dac->State() != EtherdreamDacState::Ready) {
        state.SkipWithError("no connection to the fake DAC");
        return;
    }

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
        if (std::strncmp(argv[i], kOption, std::strlen(kOption)) == 0)
            g_streamSeconds = std::clamp(std::atof(argv[i] + std::strlen(kOption)), 0.1, 600.0);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
