// A MARL Light USB controller answering with hostile bytes: the identification, version, ready
// and frame answers read from a port whose input is the fuzz data.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "marlnetserver/LightTransport.h"
#include "marlnetserver/MarlError.h"
#include "platform/Socket.h"

using namespace marl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    Socket theirs(fds[1]);
    theirs.SendAll(std::span<const uint8_t>(data, size), std::chrono::milliseconds(10));
    ::shutdown(theirs.Fd(), SHUT_WR);

    const auto limit = std::chrono::milliseconds(5);
    SerialPort port = SerialPort::Adopt(fds[0], limit);
    (void)LightProbePort(port);
    LightTransport light(limit);
    light.Attach(0, std::move(port));
    const std::vector<uint8_t> points(200 * 8, 3);
    const auto guard = [](auto&& f) {
        try {
            f();
        } catch (const MarlError&) {
        }
    };
    guard([&] { (void)light.GetVersionID(0); });
    guard([&] { (void)light.SetIntCh(0); });
    guard([&] { light.SetShowCadr(0, points.data(), 200, 1111, 30); });
    guard([&] { light.SetTTL(0, 0x0102); });
    guard([&] { light.StopShow(0); });
    light.CloseDevices();
    return 0;
}
