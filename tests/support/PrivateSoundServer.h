// A sound server of the test's own with one null sink ("null") that stays awake as a sound card
// does while the server keeps it open, on a socket in a folder of its own: a PulseAudio server
// (the Debian package pulseaudio), or PipeWire with its PulseAudio server and its session manager
// (pipewire, pipewire-pulse, wireplumber), as a default Debian desktop runs, under a D-Bus
// session of its own. Both are installed by scripts/install-deps.sh. The sink is read through
// libpulse, and every wait is on the server's answers and events, within a limit.
#pragma once

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

enum class SoundServerKind { PulseAudio, PipeWire };

inline const char* SoundServerName(SoundServerKind kind) { return kind == SoundServerKind::PipeWire ? "PipeWire" : "PulseAudio"; }
inline std::ostream& operator<<(std::ostream& out, SoundServerKind kind) { return out << SoundServerName(kind); }

class PrivateSoundServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLimit{60};

    // suspendAfter: PipeWire's sink suspends once idle that long (its session manager suspends
    // it); 0: it stays awake.
    explicit PrivateSoundServer(const std::filesystem::path& folder, SoundServerKind kind = SoundServerKind::PulseAudio,
                                std::chrono::seconds suspendAfter = std::chrono::seconds(0))
        : m_folder(folder), m_kind(kind)
    {
        std::filesystem::create_directories(folder / "runtime");
        ::chmod((folder / "runtime").c_str(), 0700);
        if (kind == SoundServerKind::PulseAudio) {
            std::ofstream(folder / "default.pa") << "load-module module-null-sink sink_name=null rate=48000 channels=2\n"
                                                    "set-default-sink null\n"
                                                    "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                                 << (folder / "native").string() << "\n";
        } else {
            // The null sink never suspends unless asked.
            const std::filesystem::path drop = folder / "config" / "pipewire" / "pipewire.conf.d";
            std::filesystem::create_directories(drop);
            std::ifstream in(TestSupportFolder() / "pipewire-null-sink.conf");
            std::string conf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string placeholder = "@SUSPEND_SECONDS@";
            if (const size_t at = conf.find(placeholder); at != std::string::npos) conf.replace(at, placeholder.size(), std::to_string(suspendAfter.count()));
            std::ofstream(drop / "null-sink.conf") << conf;
            std::filesystem::create_directories(folder / "runtime" / "pulse");
            ::chmod((folder / "runtime" / "pulse").c_str(), 0700);
        }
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
    void Freeze() { ::kill(-m_pid, SIGSTOP); }
    void Thaw() { ::kill(-m_pid, SIGCONT); }
    // The server runs and this side is connected to it.
    bool Running() const { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    // For PULSE_SERVER.
    std::string Address() const { return "unix:" + Socket().string(); }
    std::filesystem::path Log() const { return m_folder / "server.log"; }
    SoundServerKind Kind() const { return m_kind; }
    // The server's binaries are installed.
    static bool Installed(SoundServerKind kind)
    {
        const std::vector<const char*> needed = kind == SoundServerKind::PulseAudio
                                                    ? std::vector<const char*>{"/usr/bin/pulseaudio"}
                                                    : std::vector<const char*>{"/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/dbus-run-session", "/usr/bin/pw-profiler"};
        return std::all_of(needed.begin(), needed.end(), [](const char* path) { return ::access(path, X_OK) == 0; });
    }

    // How far the null sink has rendered ahead of what it plays, in ms, as the server tells
    // it: the longest a stream that starts now waits to be heard. -1: not told. (PipeWire's
    // PulseAudio server tells 0.)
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

    // Waits until the sink is suspended (or, for false, awake), as the server tells it.
    bool WaitForSinkSuspended(bool suspended)
    {
        const auto deadline = Clock::now() + kLimit;
        while (Clock::now() < deadline) {
            m_inputsChanged = false;
            int state = -1;
            bool done = false;
            auto answer = [&](const pa_sink_info* info, int eol) {
                if (eol != 0)
                    done = true;
                else if (info)
                    state = info->state;
            };
            if (!Ask(pa_context_get_sink_info_by_name(m_context, "null", &Answer<pa_sink_info, decltype(answer)>, &answer), done)) return false;
            if ((state == PA_SINK_SUSPENDED) == suspended && state >= 0) return true;
            if (!RunUntil([&] { return m_inputsChanged; }, deadline)) return false;
        }
        return false;
    }

    // PipeWire: the period its graph runs at now, in ms, as its profiler reports the cycles
    // (the longest of a few after the first); -1 when none came within the limit.
    double GraphPeriodMs()
    {
        const std::filesystem::path log = m_folder / "profiler.log";
        std::filesystem::remove(log);
        const std::string runtime = "XDG_RUNTIME_DIR=" + (m_folder / "runtime").string();
        std::vector<std::string> env = {runtime, "PATH=/usr/bin:/bin"};
        std::vector<std::string> args = {"pw-profiler", "-o", log.string()};
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t profiler = -1;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // It leaves its plots where it runs.
        posix_spawn_file_actions_addchdir_np(&files, m_folder.c_str());
        const bool started = posix_spawnp(&profiler, args[0].c_str(), &files, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&files);
        if (!started) return -1;
        // It writes its cycles a few at a time, one line each: the quantum's length (us) fourth.
        std::vector<double> periods;
        const auto deadline = Clock::now() + kLimit;
        while (periods.size() < 12 && Clock::now() < deadline) {
            periods.clear();
            std::ifstream in(log);
            std::string line;
            while (std::getline(in, line) && !in.eof()) {
                double fields[4] = {};
                if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &fields[0], &fields[1], &fields[2], &fields[3]) == 4)
                    periods.push_back(fields[3] / 1000.0);
            }
            if (periods.size() < 12) ::usleep(20000);
        }
        ::kill(profiler, SIGINT);
        int status = 0;
        while (::waitpid(profiler, &status, 0) < 0 && errno == EINTR) {
        }
        if (periods.size() < 12) return -1;
        return *std::max_element(periods.begin() + 2, periods.end());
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

    // A stream on the sink as the server lists it.
    struct Input {
        uint32_t index = 0;       // the server's number for the stream, never given twice
        std::string name;         // media.name: what sound mixers show
        std::string application;  // application.name
        bool corked = false;
        bool linked = false;  // the server put it on a sink (PipeWire's answers a new stream only then)
    };
    // The streams on the sink now; false when the server did not answer.
    bool ListInputs(std::vector<Input>& inputs)
    {
        inputs.clear();
        bool done = false;
        auto answer = [&](const pa_sink_input_info* info, int eol) {
            if (eol != 0) {
                done = true;
                return;
            }
            if (!info) return;
            Input input;
            input.index = info->index;
            input.corked = info->corked != 0;
            input.linked = info->sink != PA_INVALID_INDEX;
            if (const char* name = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME)) input.name = name;
            if (const char* application = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME)) input.application = application;
            inputs.push_back(std::move(input));
        };
        return Ask(pa_context_get_sink_input_info_list(m_context, &Answer<pa_sink_input_info, decltype(answer)>, &answer), done);
    }
    // Waits until the streams on the sink are as wanted, as the server tells them after each
    // change; false after the limit. inputs: the last list read.
    bool WaitForInputs(const std::function<bool(const std::vector<Input>&)>& wanted, std::vector<Input>& inputs)
    {
        const auto deadline = Clock::now() + kLimit;
        while (Clock::now() < deadline) {
            m_inputsChanged = false;
            if (!ListInputs(inputs)) return false;
            if (wanted(inputs)) return true;
            if (!RunUntil([&] { return m_inputsChanged; }, deadline)) return false;
        }
        return false;
    }
    // Waits until a stream plays on the sink (one not corked), as the server tells it.
    bool WaitForAStreamPlaying()
    {
        std::vector<Input> inputs;
        return WaitForInputs(
            [](const std::vector<Input>& now) { return std::any_of(now.begin(), now.end(), [](const Input& i) { return !i.corked; }); },
            inputs);
    }
    // Waits until no stream at all is on the sink, as the server tells it.
    bool WaitForNoStream()
    {
        std::vector<Input> inputs;
        return WaitForInputs([](const std::vector<Input>& now) { return now.empty(); }, inputs);
    }

private:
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

    std::filesystem::path Socket() const
    {
        return m_kind == SoundServerKind::PulseAudio ? m_folder / "native" : m_folder / "runtime" / "pulse" / "native";
    }

    void Start()
    {
        const std::string home = "HOME=" + m_folder.string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + (m_folder / "runtime").string();
        const std::string config = "XDG_CONFIG_HOME=" + (m_folder / "config").string();
        const std::string state = "XDG_STATE_HOME=" + (m_folder / "state").string();
        std::vector<std::string> env = {home, runtime, config, state, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args;
        if (m_kind == SoundServerKind::PulseAudio)
            args = {"pulseaudio", "-n", "-F", (m_folder / "default.pa").string(), "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--disallow-exit", "--log-target=file:" + Log().string()};
        else
            args = {"dbus-run-session", "--", "pipewire"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Watched before the server starts, so that its socket's creation is not missed.
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch >= 0) inotify_add_watch(watch, Socket().parent_path().c_str(), IN_CREATE);
        // PipeWire's processes (D-Bus, PipeWire, its PulseAudio server, the session manager) form
        // a process group of their own, ended as one; this process adopts them when their parent
        // ends, so that Stop can wait until the last has gone and freed the socket.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, Log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        if (m_kind == SoundServerKind::PipeWire) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (posix_spawnp(&m_pid, args[0].c_str(), &files, &attributes, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        const auto deadline = Clock::now() + kLimit;
        if (m_pid > 0 && watch >= 0) {
            pollfd wait{watch, POLLIN, 0};
            char events[4096];
            while (!std::filesystem::exists(Socket()) && Clock::now() < deadline) {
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
        if (pa_operation* subscribe =
                pa_context_subscribe(m_context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                                     nullptr, nullptr))
            pa_operation_unref(subscribe);
        // PipeWire links streams to a sink only once its session manager runs, which then makes
        // the null sink the default: the server is ready for players from then on.
        while (Clock::now() < deadline) {
            m_inputsChanged = false;
            std::string sink;
            bool done = false;
            auto answer = [&](const pa_server_info* info) {
                if (info && info->default_sink_name) sink = info->default_sink_name;
                done = true;
            };
            pa_operation* operation = pa_context_get_server_info(
                m_context, [](pa_context*, const pa_server_info* info, void* data) { (*static_cast<decltype(answer)*>(data))(info); },
                &answer);
            if (!Ask(operation, done)) break;
            if (sink == "null") return;
            if (!RunUntil([&] { return m_inputsChanged; }, deadline)) break;
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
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
            ::kill(-m_pid, SIGTERM);
            ::kill(-m_pid, SIGCONT);
            // Every process of the group, the adopted ones too, has ended.
            int status = 0;
            while (::waitpid(-m_pid, &status, 0) > 0 || errno == EINTR) {
            }
        }
        m_pid = -1;
        std::filesystem::remove(Socket());
    }

    std::filesystem::path m_folder;
    SoundServerKind m_kind;
    pid_t m_pid = -1;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_inputsChanged = false;  // a stream on the sink, the sink or the server's defaults changed
};

// While it lives, the media player of this process plays its sound on server (PULSE_SERVER names
// it), and only its video sink is faked.
class PlayerSoundOn {
public:
    explicit PlayerSoundOn(const PrivateSoundServer& server)
        : m_pulse("PULSE_SERVER", server.Address().c_str()), m_sinks("KORVANTEL_FAKE_MEDIA_SINKS", "video")
    {
    }

private:
    ScopedEnv m_pulse;
    ScopedEnv m_sinks;
};
