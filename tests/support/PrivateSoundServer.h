// A PulseAudio server of the test's own, on a socket in a folder of its own, with one null sink
// ("null") that stays awake as a sound card does while the server keeps it open. The server is
// the Debian package pulseaudio (scripts/install-deps.sh); the sink is read through libpulse.
#pragma once

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const std::filesystem::path& folder) : m_folder(folder)
    {
        std::filesystem::create_directories(folder / "runtime");
        ::chmod((folder / "runtime").c_str(), 0700);
        std::ofstream(folder / "default.pa") << "load-module module-null-sink sink_name=null rate=48000 channels=2\n"
                                                "set-default-sink null\n"
                                                "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                             << (folder / "native").string() << "\n";
        Start();
    }
    ~PrivateSoundServer() { Stop(); }
    // The server ends, as when its user restarts it, and a new one starts on the same socket.
    void Restart()
    {
        Stop();
        Start();
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // The server runs and this side is connected to it.
    bool Running() const { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    // For PULSE_SERVER.
    std::string Address() const { return "unix:" + (m_folder / "native").string(); }
    std::filesystem::path Log() const { return m_folder / "pulseaudio.log"; }

    // How far the null sink has rendered ahead of what it plays, in ms, as the server tells
    // it: the longest a stream that starts now waits to be heard. -1: not told.
    double SinkAheadMs()
    {
        struct Answer {
            double ms = -1;
            bool done = false;
        } answer;
        pa_operation* operation = pa_context_get_sink_info_by_name(
            m_context, "null",
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (eol != 0) {
                    a->done = true;
                    return;
                }
                if (info) a->ms = static_cast<double>(info->latency) / 1000.0;
            },
            &answer);
        if (!operation) return -1;
        while (!answer.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0) break;
        pa_operation_unref(operation);
        return answer.ms;
    }

private:
    void Start()
    {
        const std::string home = "HOME=" + m_folder.string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + (m_folder / "runtime").string();
        std::vector<std::string> env = {home, runtime, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string config = (m_folder / "default.pa").string();
        const std::string log = "--log-target=file:" + (m_folder / "pulseaudio.log").string();
        std::vector<std::string> args = {"pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--disallow-exit", log};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        if (m_pid <= 0) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(m_folder / "native") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Connect(end);
    }
    void Stop()
    {
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        if (m_loop) pa_mainloop_free(m_loop);
        m_loop = nullptr;
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        std::filesystem::remove(m_folder / "native");
    }
    void Connect(std::chrono::steady_clock::time_point end)
    {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "sound server test");
        if (pa_context_connect(m_context, Address().c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        while (std::chrono::steady_clock::now() < end) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) return;
            pa_mainloop_iterate(m_loop, 0, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};
