// Packing a 16000-point frame for each USB DAC family (aim: under 100 us, no allocation per
// frame), through the driver's own DoWriteFrame against a device that takes every transfer at
// once, so the time is conversion and packing. Helios takes at most 4096 points a frame: its
// 16000 points go as four frames of 4000. iShow model 2 cuts at 10000 points. USBMicro has no
// frames. Reference: a plain copy of the 16000 input points.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/ProjectorConfiguration.h"
#include "output/helios/HeliosDriverManager.h"
#include "output/helios/HeliosProtocol.h"
#include "output/ishow/IShowDriverManager.h"
#include "output/laserdock/LaserDockDriverManager.h"
#include "output/laserdock/LaserDockProtocol.h"
#include "tests/bench/AllocationCounter.h"

namespace {

// Divides evenly by four, so the Helios run offers the same total per iteration as the other
// benchmarks.
constexpr size_t kPoints = 16000;

// Takes every OUT transfer; answers Helios status requests "ready" and LaserDock commands "done".
class InstantDevice : public IUsbDevice {
public:
    int ClaimInterface(int) override { return 0; }
    int ReleaseInterface(int) override { return 0; }
    int SetAlternateSetting(int, int) override { return 0; }
    int InterruptTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds) override
    {
        return Transfer(endpoint, data, transferred);
    }
    int BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds) override
    {
        return Transfer(endpoint, data, transferred);
    }
    int ControlTransfer(const UsbSetup&, std::span<uint8_t>, std::chrono::milliseconds) override { return 0; }
    // Builds a USB string descriptor: total length, type 3, then the text as UTF-16LE with a zero
    // high byte per character. "LaserShw" has 8 characters, so it gives 2 + 16 = 18 bytes. The
    // caller's buffer must hold all of them.
    int GetStringDescriptor(uint8_t index, std::span<uint8_t> out) override
    {
        const char* text = index == 1 ? "LaserShw" : m_product;
        const size_t n = std::strlen(text);
        out[0] = static_cast<uint8_t>(2 + 2 * n);
        out[1] = 3;
        for (size_t i = 0; i < n; ++i) {
            out[2 + 2 * i] = static_cast<uint8_t>(text[i]);
            out[3 + 2 * i] = 0;
        }
        return static_cast<int>(2 + 2 * n);
    }
    // Bit 7 of an endpoint address marks the IN direction, so this is IN endpoint 1 and OUT
    // endpoint 2.
    std::vector<uint8_t> ActiveEndpoints(int) override { return {0x81, 0x02}; }

    const char* m_product = "USB20-Card";

private:
    // Reports the whole span as moved, so a driver never has a remainder to send again. The first
    // byte of the latest non-empty OUT transfer is kept, and a LaserDock reply echoes it as the
    // command being answered. Other IN reads leave the buffer as it was.
    int Transfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred)
    {
        transferred = static_cast<int>(data.size());
        if (endpoint == kHeliosReplyIn && data.size() >= 2) {
            data[0] = 0x83;
            data[1] = 1;
        } else if (endpoint == kLaserDockReplyIn && data.size() >= 2) {
            data[0] = m_lastCommand;
            data[1] = 0;
        } else if (!(endpoint & 0x80) && !data.empty()) {
            m_lastCommand = data[0];
        }
        return 0;
    }
    uint8_t m_lastCommand = 0;
};

// Lists one device with the given ids. Open makes a new device per call, so the remembered command
// byte is not shared between two opens.
class InstantUsb : public IUsb {
public:
    InstantUsb(uint16_t vendorId, uint16_t productId, const char* product) : m_vendor(vendorId), m_productId(productId), m_product(product) {}
    int Init() override { return 0; }
    void Exit() override {}
    std::vector<UsbDeviceInfo> ListDevices() override { return {UsbDeviceInfo{m_vendor, m_productId, 1, 1, 1, 2, 0}}; }
    std::unique_ptr<IUsbDevice> Open(const UsbDeviceInfo&, int& error) override
    {
        error = 0;
        auto d = std::make_unique<InstantDevice>();
        d->m_product = m_product;
        return d;
    }

private:
    uint16_t m_vendor, m_productId;
    const char* m_product;
};

OutputFrame MakeFrame(size_t n)
{
    OutputFrame f;
    f.pointRate = 30000;
    // The unsigned arithmetic wraps and the int16_t cast brings x back into range: i = 2000 gives
    // 74000 - 32000 = 42000, stored as -23536. y stays within -30000 to 29999. Every third point,
    // starting with the first, has colour 0.
    for (size_t i = 0; i < n; ++i)
        f.points.push_back(LaserPoint{int16_t(i * 37 - 32000), int16_t(i * 11 % 60000 - 30000), 0, uint32_t(i % 3 ? 0x00FF8040 : 0)});
    auto projector = std::make_shared<CProjectorConfiguration>();
    projector->MaxPPS = 30000;
    f.projector = projector;
    return f;
}

void Report(benchmark::State& state, long long allocations)
{
    // One iteration is a pass over all the frames given, so the Helios figure is the sum for its
    // four frames.
    state.counters["allocations_per_frame"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    // The library multiplies this by the iterations and divides by the time: 100 us per pass shows
    // as 160 million points per second. It counts points offered, so iShow model 2 is credited
    // with 16000 although it cuts the frame.
    state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Manager>
void RunFrames(benchmark::State& state, Manager& manager, const std::vector<OutputFrame>& frames)
{
    DriverLease lease = manager.OpenDriver(1, L"");
    if (!lease) {
        state.SkipWithError("no driver");
        return;
    }
    // One untimed pass lets buffers grow to their working size before the allocation count is
    // read.
    for (const OutputFrame& f : frames) lease.FrameDevice()->DoWriteFrame(f);  // warm
    const long long before = AllocationCount();
    for (auto _ : state)
        for (const OutputFrame& f : frames) benchmark::DoNotOptimize(lease.FrameDevice()->DoWriteFrame(f));
    // Read before the lease is released, so that closing the driver does not count.
    Report(state, AllocationCount() - before);
    lease.Release();
}

void BM_CopyReference(benchmark::State& state)
{
    const OutputFrame frame = MakeFrame(kPoints);
    std::vector<LaserPoint> copy(kPoints);
    const long long before = AllocationCount();
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.points.data(), kPoints * sizeof(LaserPoint));
        benchmark::ClobberMemory();
    }
    Report(state, AllocationCount() - before);
}
BENCHMARK(BM_CopyReference)->Unit(benchmark::kMicrosecond);

void BM_HeliosFrame(benchmark::State& state)
{
    CHeliosDriverManager manager(std::make_unique<InstantUsb>(kHeliosVendorId, kHeliosProductId, ""));
    std::vector<OutputFrame> frames(4, MakeFrame(kPoints / 4));
    RunFrames(state, manager, frames);
}
BENCHMARK(BM_HeliosFrame)->Unit(benchmark::kMicrosecond);

void BM_IShowModel1Frame(benchmark::State& state)
{
    // Both iShow benchmarks use the same ids, so the product string is all that tells the two
    // models apart.
    CIShowDriverManager manager(std::make_unique<InstantUsb>(0x04B4, 0x1004, "USB20-Card"));
    RunFrames(state, manager, std::vector<OutputFrame>{MakeFrame(kPoints)});
}
BENCHMARK(BM_IShowModel1Frame)->Unit(benchmark::kMicrosecond);

void BM_IShowModel2Frame(benchmark::State& state)
{
    CIShowDriverManager manager(std::make_unique<InstantUsb>(0x04B4, 0x1004, "USB22-Card"));
    RunFrames(state, manager, std::vector<OutputFrame>{MakeFrame(kPoints)});
}
BENCHMARK(BM_IShowModel2Frame)->Unit(benchmark::kMicrosecond);

void BM_LaserDockFrame(benchmark::State& state)
{
    CLaserDockDriverManager manager(std::make_unique<InstantUsb>(kLaserDockVendorId, kLaserDockProductId, ""));
    RunFrames(state, manager, std::vector<OutputFrame>{MakeFrame(kPoints)});
}
BENCHMARK(BM_LaserDockFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
