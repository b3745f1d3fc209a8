/*
 * Answers scan and service-map requests on a UDP socket from one thread, and stores all other
 * datagrams it takes. Each stored datagram also goes through a decoder that joins chunks into
 * frames and notes the stamp of the channel close. Nothing is played in real time: the sample
 * shown at the close is worked out afterwards from the stored stamps. The records are shared with
 * the test's thread under one mutex, and the accessors hand out copies.
 */
#include "tests/fakes/FakeIdnServer.h"

#include <sys/socket.h>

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
    // A large frame arrives as a burst of 64 kB datagrams, more than the default receive buffer
    // holds: a fake that is slow to read on a busy machine would lose part of it. Forced where
    // the process may (root), else as much as the system allows.
    const int buffer = 8 << 20;
    if (::setsockopt(m_socket.Fd(), SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(m_socket.Fd(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (!m_socket.Bind({m_options.address, m_options.port})) return false;
    // With port 0 the system picks a port at the bind, so the real one is read back here; Endpoint
    // gives it only after this.
    m_port = m_socket.LocalAddress().value_or(SocketAddress{}).port;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void FakeIdnServer::Stop()
{
    // The flag goes up before the signal, so the woken thread sees it. The join comes before the
    // close because Run still uses the socket.
    m_stop = true;
    m_waker.Signal();
    if (m_thread.joinable()) m_thread.join();
    m_socket.Close();
}

void FakeIdnServer::Run()
{
    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    std::vector<uint8_t> buffer(70000);
    while (!m_stop) {
        if (m_socket.WaitReadable(1s, m_waker.Fd()) != WaitResult::Ready) continue;
        SocketAddress from;
        size_t size = 0;
        const long n = m_socket.ReceiveFrom(buffer, from, size);
        // Deafness is tested after the receive: the datagram is taken off the socket and lost, not
        // left queued to turn up once the server hears again.
        if (n < 0 || m_deaf) continue;
        // Taken before the lock, so a wait for the test's thread does not shift the recorded time.
        const auto arrival = Clock::now();
        std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
        if (n == 4 && bytes[0] == kIdnScanRequest) {
            {
                std::lock_guard lock(m_mutex);
                ++m_scanRequests;
            }
            IdnScanReply reply;
            // The request's sequence number goes back in the reply, high byte first: bytes 0x12,
            // 0x34 give 0x1234.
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
        // Decoded before the bytes are moved away, and under the same lock, so a test that sees
        // the datagram also sees the frame or close it brought.
        Decode(bytes);
        m_datagrams.push_back({std::move(bytes), arrival});
    }
}

// A whole chunk, or a first one, starts the message over; sequels are appended in the order they
// arrive. One message is put together at a time, and a new start drops an unfinished one.
void FakeIdnServer::Decode(const std::vector<uint8_t>& d)
{
    auto u16 = [&](size_t at) { return uint16_t(d[at] << 8 | d[at + 1]); };
    if (d.size() < kIdnPacketHeaderSize + kIdnChannelHeaderSize || d[0] != kIdnChannelMessage) return;
    const uint16_t content = u16(6);
    const uint32_t stamp = uint32_t(u16(8)) << 16 | u16(10);
    const uint8_t chunk = uint8_t(content & 0xFF);
    const auto payload = d.begin() + kIdnPacketHeaderSize + kIdnChannelHeaderSize;
    if (chunk == 0 && d.size() == 16 && d[13] == 0x02) {
        // The sender's stamp, not the arrival time, so that the close lies on the same clock as
        // the frames.
        m_closedAt = stamp;
        return;
    }
    bool done = false;
    if (chunk == kIdnChunkFrameWhole || chunk == kIdnChunkFrameFirst) {
        m_message.assign(payload, d.end());
        // The same bit has two meanings: in a whole or first chunk it says that a configuration
        // precedes the chunk header, in a sequel that the message is complete.
        m_messageConfig = (content & kIdnContentConfigOrLast) != 0;
        m_messageStamp = stamp;
        done = chunk == kIdnChunkFrameWhole;
    } else if (chunk == kIdnChunkFrameSequel) {
        m_message.insert(m_message.end(), payload, d.end());
        done = (content & kIdnContentConfigOrLast) != 0;
    }
    if (!done) return;
    const size_t at = m_messageConfig ? kIdnConfigSize : 0;
    if (m_message.size() < at + kIdnChunkHeaderSize) return;
    FakeIdnFrame frame;
    frame.timestamp = m_messageStamp;
    // A 24-bit value, high byte first: 0x00, 0x9C, 0x40 give 40000 µs.
    frame.duration = uint32_t(m_message[at + 1]) << 16 | uint32_t(m_message[at + 2]) << 8 | m_message[at + 3];
    frame.messageSize = kIdnChannelHeaderSize + m_message.size();
    // Bytes at the end too few for a whole sample are left out.
    for (size_t i = at + kIdnChunkHeaderSize; i + kIdnSampleSize <= m_message.size(); i += kIdnSampleSize) {
        const uint8_t* p = &m_message[i];
        frame.samples.push_back({int16_t(p[0] << 8 | p[1]), int16_t(p[2] << 8 | p[3]), p[4], p[5], p[6]});
    }
    m_frames.push_back(std::move(frame));
    m_message.clear();
}

std::vector<FakeIdnFrame> FakeIdnServer::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

// Replays the passes up to the close. Take frames of 10000 µs stamped 0, 12000 and 18000, and a
// close at 25000: the first is scanned twice, up to 20000, where the third is taken because it
// came by then, and the second is never shown. The close falls 5000 µs into the third frame's
// pass, so with 101 samples the one at index 50 is returned.
std::optional<FakeIdnSample> FakeIdnServer::LastScannedSample() const
{
    std::lock_guard lock(m_mutex);
    if (!m_closedAt || m_frames.empty()) return std::nullopt;
    // Times relative to the first frame, in µs of the sender's clock.
    const uint32_t origin = m_frames.front().timestamp;
    auto at = [&](uint32_t stamp) { return int64_t{IdnTimeDiff(stamp, origin)}; };
    const int64_t end = at(*m_closedAt);
    if (end < 0) return std::nullopt;
    size_t current = 0;
    int64_t passStart = 0;
    // At least 1, because the period is a divisor below and a frame may carry a duration of 0.
    auto period = [&](size_t k) { return std::max<int64_t>(m_frames[k].duration, 1); };
    for (;;) {
        const size_t next = current + 1;
        if (next >= m_frames.size() || at(m_frames[next].timestamp) > end) break;
        // The next frame starts at the first pass boundary at or after its arrival...
        const int64_t wait = at(m_frames[next].timestamp) - passStart;
        // Rounds the wait up to whole passes: 12000 with a period of 10000 gives 20000, while
        // exactly 20000 stays 20000.
        const int64_t boundary = passStart + (wait + period(current) - 1) / period(current) * period(current);
        if (boundary > end) break;
        // ... and the newest frame that came by then is the one taken.
        size_t taken = next;
        while (taken + 1 < m_frames.size() && at(m_frames[taken + 1].timestamp) <= boundary) ++taken;
        current = taken;
        passStart = boundary;
    }
    const FakeIdnFrame& frame = m_frames[current];
    // Must come before the index is worked out, since size minus one would wrap round on an empty
    // frame.
    if (frame.samples.empty()) return std::nullopt;
    const int64_t into = (end - passStart) % period(current);
    const size_t index = static_cast<size_t>(into * int64_t(frame.samples.size() - 1) / period(current));
    return frame.samples[std::min(index, frame.samples.size() - 1)];
}

// Looks every 2 ms and gives up the lock while it sleeps, so the server thread can record. Even a
// limit of zero gets one look.
bool FakeIdnServer::WaitForClose(std::chrono::milliseconds limit) const
{
    const auto end = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closedAt) return true;
        }
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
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

// The count of scan requests and a message still being put together are kept.
void FakeIdnServer::ClearRecords()
{
    std::lock_guard lock(m_mutex);
    m_datagrams.clear();
    m_frames.clear();
    m_closedAt.reset();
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
