// The program as a user starts it, with a fresh profile: its first window appears without
// loading what only later windows need, the OpenGL driver and the vision module with OpenCV's
// videoio and ximgproc (some hundred and seventy libraries between them). Libraries rather than
// times: the load of the machine does not change them. And it starts without a complaint from
// GTK about its layout, under a window manager that reports the frame around each window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/XDisplayProbe.h"

// Last: Xlib's macros (None, Status, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

// The pid GTK records on a top-level window, 0 without one.
pid_t WindowPid(Display* display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

std::string WindowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) && name) text = name;
    if (name) XFree(name);
    return text;
}

// The built program, started with a fresh profile in a folder of its own and without a GDK_GL
// of the caller's; with captureErrors, what it writes on its standard error is kept. Killed when
// this object goes.
class StartedProgram {
public:
    explicit StartedProgram(bool captureErrors)
    {
        const auto replaced = [](const std::string& variable) {
            for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "KORVANTEL_DATA_DIR=", "GDK_GL="})
                if (variable.rfind(name, 0) == 0) return true;
            return false;
        };
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            if (!replaced(*entry)) variables.push_back(*entry);
        for (const auto& [name, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "share"},
                                           {"XDG_CACHE_HOME", "cache"}, {"KORVANTEL_DATA_DIR", "data"}})
            variables.push_back(std::string(name) + "=" + (m_home / folder).string());
        std::vector<char*> environment;
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeEnds[2] = {-1, -1};
        if (captureErrors && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
            m_errors = pipeEnds[0];
            ::fcntl(m_errors, F_SETFL, O_NONBLOCK);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        }
        char program[] = KORVANTEL_PROGRAM;
        char* arguments[] = {program, nullptr};
        if (::posix_spawn(&m_pid, program, &actions, nullptr, arguments, environment.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] != -1) ::close(pipeEnds[1]);
    }
    ~StartedProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_errors != -1) ::close(m_errors);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Ended() const
    {
        int status = 0;
        return m_pid <= 0 || ::waitpid(m_pid, &status, WNOHANG) == m_pid;
    }
    // The standard error's descriptor while it is captured, else -1.
    int ErrorsDescriptor() const { return m_errors; }
    // Takes in what the program has written on its standard error so far.
    void ReadErrors()
    {
        char buffer[4096];
        ssize_t n = 0;
        while (m_errors != -1 && (n = ::read(m_errors, buffer, sizeof buffer)) > 0) m_errorText.append(buffer, size_t(n));
    }
    const std::string& Errors() const { return m_errorText; }

private:
    TempDir m_home;
    pid_t m_pid = 0;
    int m_errors = -1;
    std::string m_errorText;
};

// Waits until a window of the program whose name starts with "Korvantel" is mapped, passing
// every other event to onEvent and taking in the program's errors as they come.
bool WaitForMainWindow(Display* display, StartedProgram& program, std::chrono::seconds limit,
                       const std::function<void(const XEvent&)>& onEvent = {})
{
    const auto end = std::chrono::steady_clock::now() + limit;
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {program.ErrorsDescriptor(), POLLIN, 0}};
    while (std::chrono::steady_clock::now() < end) {
        program.ReadErrors();
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && WindowPid(display, event.xmap.window) == program.Pid() &&
                WindowName(display, event.xmap.window).rfind("Korvantel", 0) == 0) {
                program.ReadErrors();
                return true;
            }
            if (onEvent) onEvent(event);
        }
        if (program.Ended()) return false;  // it ended first
        ::poll(watched, program.ErrorsDescriptor() != -1 ? 2 : 1, 200);
    }
    return false;
}

// The test's own connection to the display, watching the windows that appear on it; events of
// an earlier test are dropped. One for the whole process: a virtual server with no client left
// resets itself, and a test starting meanwhile would find no display.
Display* TestDisplay()
{
    static const XDisplayProbe probe;
    static Display* const display = [] {
        Display* opened = probe.Get();
        if (opened) XSelectInput(opened, DefaultRootWindow(opened), SubstructureNotifyMask);
        return opened;
    }();
    if (display)
        XSync(display, True);
    else
        ADD_FAILURE() << probe.Problem();
    return display;
}

std::set<std::string> MappedFileNames(pid_t pid)
{
    std::set<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos) names.insert(line.substr(slash + 1));
    }
    return names;
}

// The part of a window manager that GTK asks about the frame it draws around a window: the root
// window names a manager that supports _NET_REQUEST_FRAME_EXTENTS, and each request is answered
// with a frame of 4 pixels and a 24-pixel title bar on the requesting window. The display is
// shared, so the root window's properties go again with this object (the test runs alone).
class FrameExtentsManager {
public:
    explicit FrameExtentsManager(Display* display)
        : m_display(display),
          m_check(XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0)),
          m_supportingCheck(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)),
          m_supported(XInternAtom(display, "_NET_SUPPORTED", False)),
          m_request(XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False)),
          m_extents(XInternAtom(display, "_NET_FRAME_EXTENTS", False))
    {
        const Window root = DefaultRootWindow(display);
        for (const Window window : {m_check, root})
            XChangeProperty(display, window, m_supportingCheck, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&m_check), 1);
        const Atom supported[] = {m_supportingCheck, m_supported, m_request, m_extents};
        XChangeProperty(display, root, m_supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 4);
        XSync(display, False);
    }
    ~FrameExtentsManager()
    {
        XDeleteProperty(m_display, DefaultRootWindow(m_display), m_supported);
        XDeleteProperty(m_display, DefaultRootWindow(m_display), m_supportingCheck);
        XDestroyWindow(m_display, m_check);
        XSync(m_display, False);
    }
    FrameExtentsManager(const FrameExtentsManager&) = delete;
    FrameExtentsManager& operator=(const FrameExtentsManager&) = delete;

    // As a reparenting manager does, the window is first told where it stands (a synthetic
    // ConfigureNotify with its present geometry), then given its frame.
    void Answer(const XEvent& event)
    {
        if (event.type != ClientMessage || event.xclient.message_type != m_request) return;
        const Window window = event.xclient.window;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes)) return;
        XEvent notice{};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.send_event = True;
        notice.xconfigure.event = notice.xconfigure.window = window;
        notice.xconfigure.x = attributes.x;
        notice.xconfigure.y = attributes.y;
        notice.xconfigure.width = attributes.width;
        notice.xconfigure.height = attributes.height;
        XSendEvent(m_display, window, False, StructureNotifyMask, &notice);
        const long extents[] = {4, 4, 24, 4};  // left, right, top, bottom
        XChangeProperty(m_display, window, m_extents, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(extents), 4);
        XFlush(m_display);
    }

private:
    Display* m_display;
    Window m_check;
    Atom m_supportingCheck, m_supported, m_request, m_extents;
};

TEST(Startup, TheFirstWindowLoadsNeitherOpenGlNorTheVisionModule)
{
    Display* display = TestDisplay();
    ASSERT_NE(display, nullptr) << "no X display";

    std::set<std::string> loaded;
    bool shown = false;
    {
        StartedProgram program(false);
        ASSERT_GT(program.Pid(), 0);
        shown = WaitForMainWindow(display, program, std::chrono::seconds(60));
        loaded = MappedFileNames(program.Pid());
    }

    ASSERT_TRUE(shown) << "no main window within a minute";
    const auto has = [&](const std::string& prefix) {
        for (const std::string& name : loaded)
            if (name.rfind(prefix, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("libwx_gtk3u_core")) << "not the program's own map";
    for (const char* absent : {"libKorvantelVision", "libopencv_videoio", "libopencv_ximgproc", "libavcodec", "libGLX_mesa", "swrast_dri", "libLLVM"})
        EXPECT_FALSE(has(absent)) << absent << " is loaded at start";
}

// Under such a manager the toolkit holds the first show of a window back until the frame is
// known; the main window must come up all the same without GTK's criticals or warnings.
TEST(Startup, TheFirstWindowComesUpWithoutToolkitComplaints)
{
    Display* display = TestDisplay();
    ASSERT_NE(display, nullptr) << "no X display";

    std::string errors;
    bool shown = false;
    {
        FrameExtentsManager manager(display);
        StartedProgram program(true);
        ASSERT_GT(program.Pid(), 0);
        shown = WaitForMainWindow(display, program, std::chrono::seconds(60), [&](const XEvent& e) { manager.Answer(e); });
        errors = program.Errors();
    }

    ASSERT_TRUE(shown) << "no main window within a minute";
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.find("Gtk-CRITICAL") == std::string::npos && line.find("Gtk-WARNING") == std::string::npos) << line;
}

}  // namespace
