/*
 * Tests the IPv4 text helpers and the socket wrapper on real loopback sockets. Receiving sides
 * bind port 0 and ask LocalAddress which port the system chose, so no fixed port has to be free.
 * Waits and connects end at kEventLimit at the latest, and comparing the elapsed time with it
 * tells a real event from a limit that ran out.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/Waits.h"

using namespace std::chrono_literals;

TEST(Ipv4Text, ParsesOnlyStrictDottedQuads)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"127.0.0.1", 0x7F000001},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"10.1.2.3", 0x0A010203},
        {"256.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1..3.4", std::nullopt},
        {"0001.2.3.4", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {"<error>", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.value) << c.text;
    EXPECT_EQ(FormatIpv4(0x7F000002), "127.0.0.2");
    EXPECT_EQ(FormatIpv4(0xC0A80AFF), "192.168.10.255");
}

TEST(SocketNet, ClosingTwiceIsHarmlessAndAClosedSocketFails)
{
    Socket s = Socket::Udp();
    ASSERT_TRUE(s.IsOpen());
    s.Close();
    EXPECT_EQ(s.Fd(), -1);
    s.Close();
    const uint8_t byte = 0;
    EXPECT_EQ(s.SendTo(std::span<const uint8_t>(&byte, 1), {kIpv4Loopback, 9}), -1);
    EXPECT_EQ(s.WaitReadable(1ms), WaitResult::Failed);

    // After a move only the target holds the descriptor; the source reads as closed.
    Socket moved = Socket::Tcp();
    const int fd = moved.Fd();
    Socket target = std::move(moved);
    EXPECT_EQ(moved.Fd(), -1);
    EXPECT_EQ(target.Fd(), fd);
}

TEST(SocketNet, DatagramsReportTheirRealLength)
{
    Socket receiver = Socket::Udp();
    ASSERT_TRUE(receiver.Bind({0x7F000001, 0}));
    const SocketAddress to = *receiver.LocalAddress();
    Socket sender = Socket::Udp();
    ASSERT_TRUE(sender.Bind({0x7F000007, 0}));
    const std::vector<uint8_t> big(100, 7);
    ASSERT_EQ(sender.SendTo(big, to), 100);
    ASSERT_EQ(receiver.WaitReadable(kEventLimit), WaitResult::Ready);
    std::vector<uint8_t> small(10);
    SocketAddress from;
    size_t full = 0;
    // The result counts the bytes stored, full the bytes sent, so a caller can notice a datagram
    // cut short. UDP drops the part that did not fit.
    EXPECT_EQ(receiver.ReceiveFrom(small, from, full), 10);
    EXPECT_EQ(full, 100u);
    EXPECT_EQ(from.address, 0x7F000007u);
    EXPECT_EQ(receiver.WaitReadable(20ms), WaitResult::TimedOut) << "the rest of the datagram is gone";
}

TEST(SocketNet, ConnectFailsFastOnARefusedPortAndTalksOnAnOpenOne)
{
    Socket listener = Socket::Tcp();
    ASSERT_TRUE(listener.Bind({0x7F000001, 0}));
    // Read before the close, after which the socket has no address to ask for.
    const SocketAddress at = *listener.LocalAddress();
    listener.Close();  // nobody listens there now
    Socket refused = Socket::Tcp();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(refused.Connect(at, kEventLimit));
    EXPECT_FALSE(refused.IsOpen()) << "a failed connect closes the socket";
    EXPECT_LT(std::chrono::steady_clock::now() - start, kEventLimit) << "the refusal ends the connect, not its time limit";

    Socket server = Socket::Tcp();
    ASSERT_TRUE(server.Bind({0x7F000001, 0}));
    ASSERT_TRUE(server.Listen(1));
    Socket client = Socket::Tcp();
    // Succeeds before Accept is called, because the kernel completes the handshake into the listen
    // queue; one thread can therefore play both sides.
    ASSERT_TRUE(client.Connect(*server.LocalAddress(), kEventLimit));
    EXPECT_TRUE(client.SetNoDelay());
    Socket peer = server.Accept();
    ASSERT_TRUE(peer.IsOpen());
    const std::vector<uint8_t> hello = {'h', 'i'};
    ASSERT_TRUE(client.SendAll(hello, 100ms));
    std::vector<uint8_t> got(8);
    ASSERT_EQ(peer.WaitReadable(kEventLimit), WaitResult::Ready);
    // Receive hands over what has arrived and does not wait to fill the 8 bytes.
    EXPECT_EQ(peer.Receive(got), 2);

    // A peer that is gone: sending must not raise SIGPIPE, and receiving gives 0.
    peer.Close();
    std::this_thread::sleep_for(20ms);
    std::vector<uint8_t> lots(1 << 20, 1);
    // The first send may still succeed into the kernel's buffers before the peer's reset is
    // noticed, so only one of the two has to fail.
    EXPECT_FALSE(client.SendAll(lots, 100ms) && client.SendAll(lots, 100ms));
    EXPECT_LE(client.Receive(got), 0);
}

TEST(SocketNet, ShutDownWakesABlockedWait)
{
    Socket server = Socket::Tcp();
    ASSERT_TRUE(server.Bind({0x7F000001, 0}));
    ASSERT_TRUE(server.Listen(1));
    Socket client = Socket::Tcp();
    ASSERT_TRUE(client.Connect(*server.LocalAddress(), kEventLimit));
    // Kept open to the end, so the wake can come only from the client's own shutdown.
    Socket peer = server.Accept();
    std::thread waker([&] {
        std::this_thread::sleep_for(30ms);
        client.ShutDown();
    });
    auto start = std::chrono::steady_clock::now();
    // The end of the stream counts as readable, hence Ready although no data came.
    EXPECT_EQ(client.WaitReadable(kEventLimit), WaitResult::Ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kEventLimit) << "woken, not timed out";
    waker.join();

    Socket udp = Socket::Udp();
    ASSERT_TRUE(udp.Bind({0x7F000001, 0}));
    SocketWaker wake;
    // Signalled before the wait begins: the signal must stay pending and not be lost.
    wake.Signal();
    start = std::chrono::steady_clock::now();
    // The result is the same as for a limit that ran out, so only the clock below shows the wake.
    EXPECT_EQ(udp.WaitReadable(kEventLimit, wake.Fd()), WaitResult::TimedOut) << "woken, nothing to read";
    EXPECT_LT(std::chrono::steady_clock::now() - start, kEventLimit) << "woken, not timed out";
}
