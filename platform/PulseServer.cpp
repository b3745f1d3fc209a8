/*
 * Asks a server for its name on a private main loop that the calling thread turns itself, and
 * remembers per address, under a mutex, whether the name is PipeWire's. Separately, a watch keeps
 * a connection whose loop runs on a thread of its own; a state callback there sets an atomic flag
 * that Lost reads without a lock. The flag is never cleared, so a lost watch stays lost.
 */
#include "platform/PulseServer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

struct Answer {
    bool done = false;
    std::string name;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* answer)
{
    auto* a = static_cast<Answer*>(answer);
    if (info && info->server_name) a->name = info->server_name;
    // Set even when info is null, so a refused question ends the wait at once with an empty name
    // instead of running to the deadline.
    a->done = true;
}

}  // namespace

std::string PulseServerName(const char* server, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return {};
    Answer answer;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Korvantel sound server question");
    pa_operation* asking = nullptr;
    // Never starts a server of its own: the question is what runs.
    if (context && pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!answer.done) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !asking) {
                asking = pa_context_get_server_info(context, &OnServerInfo, &answer);
                if (!asking) break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            // One turn sleeps at most 0.1 s, which also keeps the value within int, and then the
            // deadline is checked again: with 250 ms left it waits up to 100 ms.
            if (pa_mainloop_prepare(loop, static_cast<int>(std::min<long long>(left, 100000))) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    // Cancelled before answer goes out of scope, because the callback holds a pointer to it.
    if (asking) {
        pa_operation_cancel(asking);
        pa_operation_unref(asking);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return answer.done ? answer.name : std::string();
}

bool IsPipeWireServerName(const std::string& name) { return name.find("PipeWire") != std::string::npos; }

bool DefaultPulseServerIsPipeWire(std::chrono::milliseconds limit)
{
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    const char* address = std::getenv("PULSE_SERVER");
    const std::string key = address ? address : "";
    {
        std::lock_guard lock(mutex);
        if (const auto found = known.find(key); found != known.end()) return found->second;
    }
    // Asked without the lock, so a slow server holds up no caller whose address is known; two
    // threads may ask about the same address at once, and the later result is kept.
    const std::string name = PulseServerName(address, limit);
    if (name.empty()) return false;
    const bool pipeWire = IsPipeWireServerName(name);
    std::lock_guard lock(mutex);
    known[key] = pipeWire;
    return pipeWire;
}

struct PulseServerWatch::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::atomic<bool> lost{false};
};

namespace {

void NoteEnd(pa_context* context, void* connection)
{
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) static_cast<PulseServerWatch::Connection*>(connection)->lost.store(true);
}

}  // namespace

PulseServerWatch::PulseServerWatch(const char* server) : m_connection(std::make_unique<Connection>())
{
    Connection& c = *m_connection;
    c.loop = pa_threaded_mainloop_new();
    if (c.loop) c.context = pa_context_new(pa_threaded_mainloop_get_api(c.loop), "Korvantel sound server watch");
    if (!c.context) {
        c.lost.store(true);
        return;
    }
    // The callback is set before connecting so that no change of state is missed. The loop thread
    // starts last, so this set-up needs no loop lock.
    pa_context_set_state_callback(c.context, &NoteEnd, &c);
    if (pa_context_connect(c.context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(c.loop) < 0) c.lost.store(true);
}

PulseServerWatch::~PulseServerWatch()
{
    Connection& c = *m_connection;
    // Stopping waits for the loop thread to end, so no callback runs there while the context is
    // taken down.
    if (c.loop) pa_threaded_mainloop_stop(c.loop);
    if (c.context) {
        pa_context_set_state_callback(c.context, nullptr, nullptr);
        pa_context_disconnect(c.context);
        pa_context_unref(c.context);
    }
    if (c.loop) pa_threaded_mainloop_free(c.loop);
}

bool PulseServerWatch::Lost() const { return m_connection->lost.load(); }
