// The display probe of the window tests against stand-in X servers on this machine's abstract
// socket names: each failure names its cause.
#include "tests/support/XDisplayProbe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/TestUtil.h"

namespace {

// A socket bound to the abstract name of a free display number, as an X server binds it.
class StandInServer {
public:
    StandInServer()
    {
        for (m_number = 20000; m_number < 20100; ++m_number) {
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(m_number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~StandInServer()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    bool Bound() const { return m_fd >= 0; }
    std::string DisplayName() const { return ":" + std::to_string(m_number); }
    int Fd() const { return m_fd; }

private:
    int m_number = 0;
    int m_fd = -1;
};

TEST(XDisplayProbe, WithoutDisplayItSaysSo)
{
    ScopedEnv display("DISPLAY", nullptr);
    const XDisplayProbe probe;
    EXPECT_FALSE(probe.Connected());
    EXPECT_EQ(probe.Name(), "no DISPLAY");
    EXPECT_NE(probe.Problem().find("DISPLAY is not set"), std::string::npos) << probe.Problem();
}

// Bound but not listening: connections are refused, as with no server at all.
TEST(XDisplayProbe, WithNoServerOnTheNumberItSaysNoneAnswers)
{
    const StandInServer server;
    ASSERT_TRUE(server.Bound());
    for (const std::string& name : {server.DisplayName(), server.DisplayName() + ".0", "unix" + server.DisplayName()}) {
        SCOPED_TRACE(name);
        ScopedEnv display("DISPLAY", name.c_str());
        const XDisplayProbe probe;
        EXPECT_FALSE(probe.Connected());
        EXPECT_EQ(probe.Name(), "DISPLAY=" + name);
        EXPECT_EQ(probe.Problem().rfind("no X server answers on DISPLAY=" + name + " (", 0), 0u) << probe.Problem();
    }
}

// A server that takes the connection and closes it before answering the set-up, as a resetting
// Xvfb does to the connections made while its last client leaves.
TEST(XDisplayProbe, AConnectionEndedBeforeItsSetUpIsNamedSo)
{
    const StandInServer server;
    ASSERT_TRUE(server.Bound());
    ASSERT_EQ(::listen(server.Fd(), 4), 0);
    std::thread dropper([&] {
        const int connection = ::accept(server.Fd(), nullptr, nullptr);
        if (connection >= 0) ::close(connection);
    });
    ScopedEnv display("DISPLAY", server.DisplayName().c_str());
    const XDisplayProbe probe;
    ::shutdown(server.Fd(), SHUT_RDWR);  // ends the accept of a probe that never connected
    dropper.join();
    EXPECT_FALSE(probe.Connected());
    EXPECT_NE(probe.Problem().find("took the connection but ended it before it was set up"), std::string::npos)
        << probe.Problem();
    EXPECT_NE(probe.Problem().find("-noreset"), std::string::npos) << probe.Problem();
}

}  // namespace
