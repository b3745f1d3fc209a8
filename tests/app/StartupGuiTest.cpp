// The program as a user starts it, with a fresh profile: its first window appears without
// loading what only later windows need, the OpenGL driver and the vision module with OpenCV's
// videoio and ximgproc (some hundred and seventy libraries between them). Libraries rather than
// times: the load of the machine does not change them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <set>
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

// Waits until a window of process pid whose name starts with "Korvantel" is mapped.
bool WaitForMainWindow(Display* display, pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && WindowPid(display, event.xmap.window) == pid &&
                WindowName(display, event.xmap.window).rfind("Korvantel", 0) == 0)
                return true;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // it ended first
        ::poll(&connection, 1, 200);
    }
    return false;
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

TEST(Startup, TheFirstWindowLoadsNeitherOpenGlNorTheVisionModule)
{
    const XDisplayProbe probe;
    ASSERT_TRUE(probe.Connected()) << probe.Problem();
    Display* display = probe.Get();
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    TempDir home;
    // The test's environment with a fresh profile, and without a GDK_GL of the caller's.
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
        variables.push_back(std::string(name) + "=" + (home / folder).string());
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);

    char program[] = KORVANTEL_PROGRAM;
    char* arguments[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program, nullptr, nullptr, arguments, environment.data()), 0);
    const bool shown = WaitForMainWindow(display, pid, std::chrono::seconds(60));
    const std::set<std::string> loaded = MappedFileNames(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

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

}  // namespace
