#include "tests/support/XDisplayProbe.h"

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

namespace {

// The number of a display on this machine (":5", ":5.0", "unix:5"); none for other names.
std::optional<int> LocalDisplayNumber(const std::string& name)
{
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string host = name.substr(0, colon);
    if (!host.empty() && host != "unix") return std::nullopt;
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::atoi(number.c_str());
}

// Whether the local socket of display number takes a connection, tried as libxcb tries it: the
// abstract name first, then the file. error: errno of the last attempt when none did.
bool LocalSocketTakesConnection(int number, int& error)
{
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte and is not terminated.
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return false;
        }
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        error = errno;
        ::close(fd);
        if (connected) return true;
    }
    return false;
}

}  // namespace

XDisplayProbe::XDisplayProbe()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        m_name = "no DISPLAY";
        m_problem = "DISPLAY is not set: window tests need an X server (scripts/test.sh runs them on a "
                    "virtual one of its own)";
        return;
    }
    m_name = std::string("DISPLAY=") + display;
    // A server that ends the connection before its set-up makes Xlib's first write raise SIGPIPE,
    // which would end the test program before the probe could say why.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    errno = 0;
    m_display = XOpenDisplay(nullptr);
    const int openError = errno;
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (m_display) return;

    int error = 0;
    if (const std::optional<int> number = LocalDisplayNumber(display)) {
        if (!LocalSocketTakesConnection(*number, error))
            m_problem = "no X server answers on " + m_name + " (" + std::strerror(error) + ")";
        else
            m_problem = "the X server on " + m_name +
                        " took the connection but ended it before it was set up: it refused it (the reason "
                        "it gave, if any, is printed above) or it was resetting, as Xvfb without -noreset "
                        "does whenever its last client leaves, dropping the connections made meanwhile";
        return;
    }
    m_problem = "no connection to the X server of " + m_name + " (" +
                (openError ? std::strerror(openError) : "no reason given") + ")";
}

XDisplayProbe::~XDisplayProbe()
{
    if (m_display) XCloseDisplay(m_display);
}
