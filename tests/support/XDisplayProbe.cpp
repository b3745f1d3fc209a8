/*
 * Connects to the X server of DISPLAY and, when that fails, finds out why; with a connection, it
 * puts the server's input state into one line of text. The constructor lets Xlib try first and
 * only after a failure tries the local socket itself, which tells a server that does not answer
 * from one that drops the connection. DescribeDisplayInput asks for pointer, focus and held keys,
 * and has DescribeDisplayWindow name the windows. The latter swaps Xlib's process-wide error
 * handler while it runs and puts the old one back.
 */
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
#include <sstream>

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The number of a display on this machine (":5", ":5.0", "unix:5"); none for other names.
std::optional<int> LocalDisplayNumber(const std::string& name)
{
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string host = name.substr(0, colon);
    if (!host.empty() && host != "unix") return std::nullopt;
    // The screen number is cut off: in ":5.0" the colon is at 0 and the dot at 2, so one
    // character, "5", is taken. Without a dot the length is huge and substr stops at the end of
    // the name.
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    // Digits only and at most six of them, so atoi cannot overflow and the socket path stays short
    // enough for sun_path.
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
        // The address was zeroed, which already supplies the leading zero of the abstract name and
        // the terminator of the file path.
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        // Every byte counted here belongs to an abstract name, so the length must end at the last
        // character; the full structure size would name another socket.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return false;
        }
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        // Saved before close, which may change errno.
        error = errno;
        ::close(fd);
        if (connected) return true;
    }
    return false;
}

}  // namespace

std::string DescribeDisplayWindow(_XDisplay* display, unsigned long window)
{
    // None and PointerRoot are special focus values, not windows, so they are sorted out before
    // any request is made about them.
    if (window == None) return "none";
    if (window == PointerRoot) return "PointerRoot";
    const Window root = DefaultRootWindow(display);
    if (window == root) return "the root window";
    std::ostringstream text;
    text << "0x" << std::hex << window << std::dec;
    // Errors on a window just destroyed must not end the test program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window top = window;
    // Climbs from parent to parent until the parent is the root: that window is the top-level. A
    // failed query means the window went away during the climb, and top becomes None.
    for (Window at = window;;) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &rootReturn, &parent, &children, &count)) {
            top = None;
            break;
        }
        // The list of children is not used, but Xlib allocates it on each round and the caller has
        // to free it.
        if (children) XFree(children);
        if (parent == rootReturn || parent == None) {
            top = at;
            break;
        }
        at = parent;
    }
    if (top == None) {
        text << " (gone)";
    } else {
        char* title = nullptr;
        XFetchName(display, top, &title);
        long pid = -1;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Xlib hands over 32-bit property items as unsigned longs, even where a long has 64 bits,
        // hence the cast below. Without the property no item comes back and pid stays -1.
        if (XGetWindowProperty(display, top, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &items, &after, &data) == Success &&
            data && items == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        XWindowAttributes attributes{};
        // Asked of the window itself, not its top-level: a window is viewable only when it and all
        // its ancestors are mapped.
        const bool viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        if (top != window) text << " in 0x" << std::hex << top << std::dec;
        text << " \"" << (title ? title : "") << "\"";
        if (pid == static_cast<long>(::getpid()))
            text << " of this test";
        else if (pid > 0)
            text << " of process " << pid << (::kill(static_cast<pid_t>(pid), 0) == 0 ? "" : " (ended)");
        else
            text << " of an unnamed process";
        if (!viewable) text << ", not viewable";
        if (title) XFree(title);
    }
    // Errors still on their way must arrive while the ignoring handler is set, so the sync comes
    // before the old handler returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    return text.str();
}

std::string DescribeDisplayInput(_XDisplay* display)
{
    if (!display) return "no display";
    std::ostringstream text;
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, childX = 0, childY = 0;
    unsigned mask = 0;
    const Window root = DefaultRootWindow(display);
    // Asked of the root, this gives the top-level child under the pointer, or None over bare root,
    // and the mask of held buttons and modifiers used below.
    XQueryPointer(display, root, &rootReturn, &child, &x, &y, &childX, &childY, &mask);
    // The deepest window under the pointer.
    Window under = child;
    // Each query names the child of at that contains the pointer, until there is none. The mask
    // goes to a separate variable here, so the one from the first query is kept.
    for (Window at = child; at != None;) {
        under = at;
        Window next = None;
        int cx = 0, cy = 0;
        unsigned m = 0;
        if (!XQueryPointer(display, at, &rootReturn, &next, &x, &y, &cx, &cy, &m)) break;
        at = next;
    }
    text << "pointer at (" << x << ", " << y << ") over " << (child == None ? "the root window" : DescribeDisplayWindow(display, under));
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    text << "; X input focus on " << DescribeDisplayWindow(display, focus);
    if (focus == root || focus == PointerRoot) text << " (keys go to the window under the pointer)";
    std::string held;
    const std::pair<unsigned, const char*> names[] = {{Button1Mask, "button 1"}, {Button2Mask, "button 2"},
        {Button3Mask, "button 3"}, {ShiftMask, "Shift"}, {LockMask, "Caps Lock"}, {ControlMask, "Control"},
        {Mod1Mask, "Alt"}, {Mod4Mask, "Super"}};
    // With button 1 and Shift down this gives "button 1, Shift": the order is that of the table.
    for (const auto& [bit, name] : names)
        if (mask & bit) held += std::string(held.empty() ? "" : ", ") + name;
    text << "; held: " << (held.empty() ? "nothing" : held);
    return text.str();
}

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
    // Cleared so that an error left from earlier is not reported as the reason.
    errno = 0;
    m_display = XOpenDisplay(nullptr);
    // Read before the signal handling is restored, since that call could change errno.
    const int openError = errno;
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (m_display) return;

    int error = 0;
    // For a local name a second, plain connection attempt separates the two causes. It runs only
    // after Xlib has failed, so a success here means that the server accepts but does not complete
    // the set-up.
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
    // Names that are not plainly local cannot be tried by socket, so only the errno left by
    // XOpenDisplay can explain the failure.
    m_problem = "no connection to the X server of " + m_name + " (" +
                (openError ? std::strerror(openError) : "no reason given") + ")";
}

XDisplayProbe::~XDisplayProbe()
{
    if (m_display) XCloseDisplay(m_display);
}
