#include "tests/fakes/FakeIdnServer.h"

#include <array>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

}  // namespace

FakeIdnServer::FakeIdnServer(const FakeIdnServerOptions& options) : m_options(options) {}

FakeIdnServer::~FakeIdnServer() { Stop(); }

bool FakeIdnServer::Start()
{
    // Tests never leave the loopback network.
    if ((m_options.address >> 24) != 127) return false;
    m_socket = Socket::Udp();
    if (!m_socket.Bind({m_options.address, m_options.port})) return false;
    m_port = m_socket.LocalAddress().value_or(SocketAddress{}).port;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void FakeIdnServer::Stop()
{
    m_stop = true;
    m_waker.Signal();
    if (m_thread.joinable()) m_thread.join();
    m_socket.Close();
}

void FakeIdnServer::Run()
{
    std::vector<uint8_t> buffer(70000);
    while (!m_stop) {
        if (m_socket.WaitReadable(1s, m_waker.Fd()) != WaitResult::Ready) continue;
        SocketAddress from;
        size_t size = 0;
        const long n = m_socket.ReceiveFrom(buffer, from, size);
        if (n < 0) continue;
        const auto arrival = Clock::now();
        std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
        if (n == 4 && bytes[0] == kIdnScanRequest) {
            {
                std::lock_guard lock(m_mutex);
                ++m_scanRequests;
            }
            IdnScanReply reply;
            reply.sequence = uint16_t(bytes[2] << 8 | bytes[3]);
            reply.protocolVersion = 0x10;
            reply.unitId = m_options.unitId;
            reply.hostName = m_options.hostName;
            m_socket.SendTo(EncodeIdnScanReply(reply), from);
            continue;
        }
        if (n == 4 && bytes[0] == kIdnServiceMapRequest) {
            if (!m_options.answerServiceMap) continue;
            IdnServiceMap map;
            map.sequence = uint16_t(bytes[2] << 8 | bytes[3]);
            map.relays = m_options.relays;
            map.services = m_options.services;
            m_socket.SendTo(EncodeIdnServiceMap(map), from);
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_datagrams.push_back({std::move(bytes), arrival});
    }
}

std::vector<FakeIdnDatagram> FakeIdnServer::Datagrams() const
{
    std::lock_guard lock(m_mutex);
    return m_datagrams;
}

int FakeIdnServer::ScanRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_scanRequests;
}

void FakeIdnServer::ClearRecords()
{
    std::lock_guard lock(m_mutex);
    m_datagrams.clear();
}

bool FakeIdnServer::WaitForDatagrams(size_t count, std::chrono::milliseconds limit) const
{
    const auto end = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_datagrams.size() >= count) return true;
        }
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
}
