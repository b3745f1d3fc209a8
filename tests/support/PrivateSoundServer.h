// A PulseAudio server of the test's own, on a socket in a folder of its own, with one null sink
// ("null") that stays awake as a sound card does while the server keeps it open. The server is
// the Debian package pulseaudio (scripts/install-deps.sh); the sink is read through libpulse, and
// every wait is on the server's answers and events, within a limit.
#pragma once

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

class PrivateSoundServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLimit{60};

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
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // The server ends, as when its user restarts it, and a new one starts on the same socket.
    void Restart()
    {
        Stop();
        Start();
    }

    // The server stops answering, as one frozen by the system does, and later answers again.
    // This side's own connection waits meanwhile.
    void Freeze() { ::kill(m_pid, SIGSTOP); }
    void Thaw() { ::kill(m_pid, SIGCONT); }
    // The server runs and this side is connected to it.
    bool Running() const { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    // For PULSE_SERVER.
    std::string Address() const { return "unix:" + (m_folder / "native").string(); }
    std::filesystem::path Log() const { return m_folder / "pulseaudio.log"; }

    // How far the null sink has rendered ahead of what it plays, in ms, as the server tells
    // it: the longest a stream that starts now waits to be heard. -1: not told.
    double SinkAheadMs()
    {
        double ms = -1;
        bool done = false;
        auto answer = [&](const pa_sink_info* info, int eol) {
            if (eol != 0)
                done = true;
            else if (info)
                ms = static_cast<double>(info->latency) / 1000.0;
        };
        Ask(pa_context_get_sink_info_by_name(m_context, "null", &Answer<pa_sink_info, decltype(answer)>, &answer), done);
        return ms;
    }

    // The sink suspends and wakes again, as an idle sound card does: what it rendered before
    // is dropped, and it renders on at the latency asked of it now.
    bool SuspendAndWake()
    {
        for (const int suspend : {1, 0}) {
            bool done = false;
            int success = 0;
            struct Result {
                bool* done;
                int* success;
            } result{&done, &success};
            pa_operation* operation = pa_context_suspend_sink_by_name(
                m_context, "null", suspend,
                [](pa_context*, int ok, void* data) {
                    auto* r = static_cast<Result*>(data);
                    *r->success = ok;
                    *r->done = true;
                },
                &result);
            if (!Ask(operation, done) || !success) return false;
        }
        return true;
    }

    // Waits until a stream plays on the sink (one not corked), as the server tells it.
    bool WaitForAStreamPlaying()
    {
        return WaitForStreams([](int, int playing) { return playing > 0; });
    }
    // Waits until no stream at all is on the sink, as the server tells it.
    bool WaitForNoStream()
    {
        return WaitForStreams([](int streams, int) { return streams == 0; });
    }

private:
    // Waits until enough(streams on the sink, those of them not corked) holds.
    bool WaitForStreams(const std::function<bool(int, int)>& enough)
    {
        const auto deadline = Clock::now() + kLimit;
        while (Clock::now() < deadline) {
            m_inputsChanged = false;
            int streams = 0;
            int playing = 0;
            bool done = false;
            auto answer = [&](const pa_sink_input_info* info, int eol) {
                if (eol != 0) {
                    done = true;
                } else if (info) {
                    ++streams;
                    if (!info->corked) ++playing;
                }
            };
            if (!Ask(pa_context_get_sink_input_info_list(m_context, &Answer<pa_sink_input_info, decltype(answer)>, &answer), done))
                return false;
            if (enough(streams, playing)) return true;
            if (!RunUntil([&] { return m_inputsChanged; }, deadline)) return false;
        }
        return false;
    }

    template <typename Info, typename F>
    static void Answer(pa_context*, const Info* info, int eol, void* data)
    {
        (*static_cast<F*>(data))(info, eol);
    }

    // Runs the connection's events until done() or the deadline; false at the deadline or when
    // the connection ended.
    bool RunUntil(const std::function<bool()>& done, Clock::time_point deadline)
    {
        while (!done()) {
            if (!m_loop || Clock::now() >= deadline || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (pa_mainloop_prepare(m_loop, static_cast<int>(std::max<int64_t>(left, 0))) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }
    bool Ask(pa_operation* operation, const bool& done)
    {
        if (!operation) return false;
        const bool answered = RunUntil([&] { return done; }, Clock::now() + kLimit);
        if (!answered) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return answered;
    }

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
        // Watched before the server starts, so that its socket's creation is not missed.
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch >= 0) inotify_add_watch(watch, m_folder.c_str(), IN_CREATE);
        if (posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        const auto deadline = Clock::now() + kLimit;
        if (m_pid > 0 && watch >= 0) {
            pollfd wait{watch, POLLIN, 0};
            char events[4096];
            while (!std::filesystem::exists(m_folder / "native") && Clock::now() < deadline) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (::poll(&wait, 1, static_cast<int>(std::max<int64_t>(left, 0))) > 0 && ::read(watch, events, sizeof events) < 0) break;
            }
        }
        if (watch >= 0) ::close(watch);
        if (m_pid > 0) Connect(deadline);
    }
    void Connect(Clock::time_point deadline)
    {
        m_loop = pa_mainloop_new();
        // The socket exists a moment before the server listens on it: a refused connection is
        // tried again.
        while (Clock::now() < deadline) {
            m_context = pa_context_new(pa_mainloop_get_api(m_loop), "sound server test");
            if (pa_context_connect(m_context, Address().c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
                RunUntil([&] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, deadline);
                if (Running()) break;
            }
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        if (!Running()) return;
        pa_context_set_subscribe_callback(
            m_context, [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) { static_cast<PrivateSoundServer*>(self)->m_inputsChanged = true; },
            this);
        if (pa_operation* subscribe = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
            pa_operation_unref(subscribe);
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
            // A frozen server takes its end only once it runs again.
            ::kill(m_pid, SIGTERM);
            ::kill(m_pid, SIGCONT);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        std::filesystem::remove(m_folder / "native");
    }

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_inputsChanged = false;
};
