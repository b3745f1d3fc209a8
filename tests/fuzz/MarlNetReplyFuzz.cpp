// MARL network controllers of both generations answering with hostile bytes: the
// identification, register reads, DMX input, version and ready answers; and the two settings
// files read as text. Each connection hands out the fuzz input and then ends.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "marlnetserver/MarlError.h"
#include "marlnetserver/MarlServer.h"
#include "marlnetserver/Net2Transport.h"
#include "marlnetserver/NetTransport.h"

using namespace marl;

// Feeds the same input to three consumers in turn: the probe and both transports over socket
// pairs, then the two settings parsers as text. Each connection the transports ask for starts
// again at the first input byte. A MarlError is an accepted outcome, while a broken promise about
// a result traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    // Holds the far ends open until the function returns, so requests can still be written to
    // them. It is declared before the transports and so outlives them.
    std::vector<Socket> peers;
    const Connector connector = [&](const std::string&) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Socket();
        Socket ours(fds[0]);
        Socket theirs(fds[1]);
        // The answer is queued before the near end is handed over, because no second thread is
        // there to send it later.
        theirs.SendAll(std::span<const uint8_t>(data, size), std::chrono::milliseconds(10));
        ::shutdown(theirs.Fd(), SHUT_WR);
        peers.push_back(std::move(theirs));
        return ours;
    };
    const auto limit = std::chrono::milliseconds(5);
    const std::string probe = NetProbeDevice(connector, "127.0.0.1", limit);
    // The probe must give four characters whatever the bytes were.
    if (probe.size() != 4) __builtin_trap();

    NetTransport net(connector, limit);
    net.UseAddress(0, "127.0.0.1");
    std::vector<uint8_t> dmx(512);
    const auto guard = [](auto&& f) {
        try {
            f();
        } catch (const MarlError&) {
        }
    };
    // Each call has its own guard, so a MarlError in one does not keep the next from running.
    guard([&] { (void)reg::GetVersionID(net, 0); });
    guard([&] { (void)reg::GetTTL(net, 0); });
    guard([&] { (void)reg::GetIntDMX(net, 0); });
    guard([&] { reg::GetDMXBuf(net, 0, dmx.data(), dmx.size()); });

    Net2Transport net2(connector, limit);
    const std::vector<uint8_t> points(400 * 8, 1);
    guard([&] { (void)net2.GetVersionID(0, "127.0.0.1"); });
    guard([&] { (void)net2.SetIntCh(1, "127.0.0.1"); });
    guard([&] { net2.SetShowCadr(2, "127.0.0.1", points.data(), 400, 1111, 31); });
    guard([&] { net2.StopShow(2, "127.0.0.1"); });

    // The view is not null-terminated, so the parsers must stop at its size.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& address : ParseNetworkIni(text))
        if (!ParseIpv4(address)) __builtin_trap();
    for (const std::string& port : ParseSerialIni(text))
        if (port.rfind("/dev/", 0) != 0) __builtin_trap();
    return 0;
}
