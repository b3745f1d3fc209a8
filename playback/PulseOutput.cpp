#include "playback/PulseOutput.h"

#include <gst/audio/gstaudiosink.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

struct KorvantelPulseOutput {
    GstAudioSink parent;
    pa_threaded_mainloop* loop;
    pa_context* context;
    pa_stream* stream;
    gint bpf;
    gboolean corked;
    gboolean paused;  // write returns at once
    guint resets;     // a write that sees this change returns
    gboolean failed;  // the stream or the connection failed: said once
    gboolean connected;  // the context was ready: its end is the server's going away
    pa_operation* flushing;  // a reset's flush the server may not have taken yet
};

struct KorvantelPulseOutputClass {
    GstAudioSinkClass parent_class;
};

GType korvantel_pulse_output_get_type();
#define KORVANTEL_PULSE_OUTPUT(obj) (reinterpret_cast<KorvantelPulseOutput*>(obj))

G_DEFINE_TYPE(KorvantelPulseOutput, korvantel_pulse_output, GST_TYPE_AUDIO_SINK)

void Signal(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

void SayGone(KorvantelPulseOutput* self)
{
    if (self->failed) return;
    self->failed = TRUE;
    GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("The sound server went away."), (nullptr));
}

// A connection that ends once ready is told at once, not at the next write: an output that
// waits (stopped, or a spare) would otherwise be taken for one that can play.
void ContextState(pa_context* context, void* output)
{
    auto* self = static_cast<KorvantelPulseOutput*>(output);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) self->connected = TRUE;
    if (!PA_CONTEXT_IS_GOOD(state) && self->connected) SayGone(self);
    Signal(self->loop);
}
void StreamState(pa_stream*, void* loop) { Signal(static_cast<pa_threaded_mainloop*>(loop)); }
void StreamWritable(pa_stream*, size_t, void* loop) { Signal(static_cast<pa_threaded_mainloop*>(loop)); }

// The longest a flush waits for the server's answer: one that stopped answering holds nobody
// for longer.
constexpr pa_usec_t kAnswerLimitUs = 2 * PA_USEC_PER_SEC;

struct AnswerWait {
    pa_threaded_mainloop* loop;
    bool expired;
};

void OperationSettled(pa_operation*, void* wait) { Signal(static_cast<AnswerWait*>(wait)->loop); }

void AnswerTimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* wait)
{
    static_cast<AnswerWait*>(wait)->expired = true;
    Signal(static_cast<AnswerWait*>(wait)->loop);
}

// Under the loop's lock: waits until the server answered operation, and so took every command
// sent before it on this connection, at most kAnswerLimitUs; the operation is let go.
void AwaitAnswer(KorvantelPulseOutput* self, pa_operation* operation)
{
    if (!operation) return;
    AnswerWait wait{self->loop, false};
    pa_operation_set_state_callback(operation, &OperationSettled, &wait);
    pa_time_event* timer = self->context ? pa_context_rttime_new(self->context, pa_rtclock_now() + kAnswerLimitUs, &AnswerTimeUp, &wait) : nullptr;
    while (timer && !wait.expired && pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context)))
        pa_threaded_mainloop_wait(self->loop);
    if (timer) pa_threaded_mainloop_get_api(self->loop)->time_free(timer);
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
}

// Under the loop's lock: what was written before is thrown away at the server. The output's
// stream may be one of two (a spare takes over while the old one still holds its sound) or one
// kept for the next play: nothing new may sound before the server has taken the flush.
pa_operation* Flush(KorvantelPulseOutput* self)
{
    return self->stream ? pa_stream_flush(self->stream, nullptr, nullptr) : nullptr;
}

void ForgetFlush(KorvantelPulseOutput* self)
{
    if (self->flushing) pa_operation_unref(self->flushing);
    self->flushing = nullptr;
}

gboolean Close(GstAudioSink* sink);

// Under the loop's lock.
void Disconnect(KorvantelPulseOutput* self)
{
    if (!self->context) return;
    // Our own end is no server's going away.
    pa_context_set_state_callback(self->context, nullptr, nullptr);
    pa_context_disconnect(self->context);
    pa_context_unref(self->context);
    self->context = nullptr;
    self->connected = FALSE;
}

// Under the loop's lock: a connection of our own to the default server, waited for; false when
// the server cannot be reached.
bool Connect(KorvantelPulseOutput* self)
{
    Disconnect(self);
    self->context = pa_context_new(pa_threaded_mainloop_get_api(self->loop), "Korvantel");
    if (!self->context) return false;
    pa_context_set_state_callback(self->context, &ContextState, self);
    bool ready = pa_context_connect(self->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    while (ready) {
        const pa_context_state_t state = pa_context_get_state(self->context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) ready = false;
        else pa_threaded_mainloop_wait(self->loop);
    }
    return ready;
}

// A failed open lets go of what it made: GStreamer closes only an output that opened.
gboolean Open(GstAudioSink* sink)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    self->loop = pa_threaded_mainloop_new();
    if (!self->loop || pa_threaded_mainloop_start(self->loop) < 0) {
        Close(sink);
        return FALSE;
    }
    pa_threaded_mainloop_lock(self->loop);
    const bool ready = Connect(self);
    pa_threaded_mainloop_unlock(self->loop);
    if (!ready) {
        GST_ELEMENT_ERROR(sink, RESOURCE, OPEN_WRITE, ("The sound server cannot be reached."), (nullptr));
        Close(sink);
    }
    return ready;
}

// Under the loop's lock.
void DropStream(KorvantelPulseOutput* self)
{
    ForgetFlush(self);
    if (!self->stream) return;
    pa_stream_set_state_callback(self->stream, nullptr, nullptr);
    pa_stream_set_write_callback(self->stream, nullptr, nullptr);
    pa_stream_disconnect(self->stream);
    pa_stream_unref(self->stream);
    self->stream = nullptr;
}

// The server's channel map for the sound's positions; false for positions it has no name for
// (the server's default order is taken).
bool ChannelMap(const GstAudioInfo& info, pa_channel_map& map)
{
    static const std::pair<GstAudioChannelPosition, pa_channel_position_t> kPositions[] = {
        {GST_AUDIO_CHANNEL_POSITION_MONO, PA_CHANNEL_POSITION_MONO},
        {GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_LEFT},
        {GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT, PA_CHANNEL_POSITION_FRONT_RIGHT},
        {GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_FRONT_CENTER},
        {GST_AUDIO_CHANNEL_POSITION_LFE1, PA_CHANNEL_POSITION_LFE},
        {GST_AUDIO_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_LEFT},
        {GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT, PA_CHANNEL_POSITION_REAR_RIGHT},
        {GST_AUDIO_CHANNEL_POSITION_REAR_CENTER, PA_CHANNEL_POSITION_REAR_CENTER},
        {GST_AUDIO_CHANNEL_POSITION_SIDE_LEFT, PA_CHANNEL_POSITION_SIDE_LEFT},
        {GST_AUDIO_CHANNEL_POSITION_SIDE_RIGHT, PA_CHANNEL_POSITION_SIDE_RIGHT},
        {GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER},
        {GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER},
    };
    const gint channels = GST_AUDIO_INFO_CHANNELS(&info);
    if (channels <= 0 || channels > static_cast<gint>(PA_CHANNELS_MAX)) return false;
    pa_channel_map_init(&map);
    map.channels = static_cast<uint8_t>(channels);
    for (gint i = 0; i < channels; ++i) {
        const auto found = std::find_if(std::begin(kPositions), std::end(kPositions),
                                        [&](const auto& p) { return p.first == GST_AUDIO_INFO_POSITION(&info, i); });
        if (found == std::end(kPositions)) return false;
        map.map[i] = found->second;
    }
    return pa_channel_map_valid(&map) != 0;
}

gboolean Prepare(GstAudioSink* sink, GstAudioRingBufferSpec* spec)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    // The pad takes floats alone.
    if (GST_AUDIO_INFO_FORMAT(&spec->info) != GST_AUDIO_FORMAT_F32LE) return FALSE;
    pa_sample_spec sample{};
    sample.format = PA_SAMPLE_FLOAT32LE;
    sample.rate = static_cast<uint32_t>(GST_AUDIO_INFO_RATE(&spec->info));
    sample.channels = static_cast<uint8_t>(GST_AUDIO_INFO_CHANNELS(&spec->info));
    self->bpf = GST_AUDIO_INFO_BPF(&spec->info);
    pa_channel_map map;
    const bool mapped = ChannelMap(spec->info, map);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(spec->segsize * spec->segtotal);
    attr.prebuf = 0;
    attr.minreq = static_cast<uint32_t>(spec->segsize);
    attr.fragsize = static_cast<uint32_t>(-1);
    pa_threaded_mainloop_lock(self->loop);
    // A server that went away since the open (restarted) is connected to afresh: its streams
    // went with it.
    if (!self->context || pa_context_get_state(self->context) != PA_CONTEXT_READY) {
        DropStream(self);
        if (!Connect(self)) {
            pa_threaded_mainloop_unlock(self->loop);
            GST_ELEMENT_ERROR(sink, RESOURCE, OPEN_WRITE, ("The sound server cannot be reached."), (nullptr));
            return FALSE;
        }
    }
    // A stream kept from before in the same format plays on: opening one takes PipeWire 25-50 ms.
    const bool keep = self->stream && PA_STREAM_IS_GOOD(pa_stream_get_state(self->stream)) &&
                      pa_sample_spec_equal(pa_stream_get_sample_spec(self->stream), &sample) &&
                      (!mapped || pa_channel_map_equal(pa_stream_get_channel_map(self->stream), &map));
    if (!keep) {
        DropStream(self);
        self->stream = pa_stream_new(self->context, "Korvantel", &sample, mapped ? &map : nullptr);
    }
    bool ready = self->stream != nullptr;
    if (ready && !keep) {
        pa_stream_set_state_callback(self->stream, &StreamState, self->loop);
        pa_stream_set_write_callback(self->stream, &StreamWritable, self->loop);
        ready = pa_stream_connect_playback(self->stream, nullptr, &attr,
                                           static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                                          PA_STREAM_AUTO_TIMING_UPDATE),
                                           nullptr, nullptr) >= 0;
    }
    while (ready) {
        const pa_stream_state_t state = pa_stream_get_state(self->stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) ready = false;
        else pa_threaded_mainloop_wait(self->loop);
    }
    self->corked = TRUE;
    self->paused = FALSE;
    self->failed = FALSE;
    if (ready) {
        // The ring buffer as long as the server made the stream: what the output holds.
        const pa_buffer_attr* made = pa_stream_get_buffer_attr(self->stream);
        if (made && spec->segsize > 0) spec->segtotal = std::max<gint>(2, static_cast<gint>(made->tlength / static_cast<uint32_t>(spec->segsize)));
    }
    pa_threaded_mainloop_unlock(self->loop);
    if (!ready) GST_ELEMENT_ERROR(sink, RESOURCE, OPEN_WRITE, ("The sound server did not open a stream."), (nullptr));
    return ready;
}

void SetCorked(KorvantelPulseOutput* self, bool corked)
{
    if (self->corked == corked || !self->stream) return;
    self->corked = corked;
    if (pa_operation* o = pa_stream_cork(self->stream, corked ? 1 : 0, nullptr, nullptr)) pa_operation_unref(o);
}

bool Failed(KorvantelPulseOutput* self)
{
    const bool failed = !self->stream || !PA_STREAM_IS_GOOD(pa_stream_get_state(self->stream)) ||
                        !self->context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context));
    if (failed) SayGone(self);
    return failed;
}

// Blocks until the server takes some of the samples. A pause or a reset ends the wait, as
// GStreamer's audio sinks must: the rest of the piece is dropped (at most one segment, 10 ms).
gint Write(GstAudioSink* sink, gpointer data, guint length)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    pa_threaded_mainloop_lock(self->loop);
    // The first sound after a reset waits for the server to have thrown away what came before.
    if (self->flushing) AwaitAnswer(self, std::exchange(self->flushing, nullptr));
    const size_t frame = static_cast<size_t>(self->bpf);
    const guint resets = self->resets;
    size_t writable = 0;
    while (self->resets == resets && !self->paused && !Failed(self) && (writable = pa_stream_writable_size(self->stream)) < frame) {
        // Corked and full: what is in starts to play.
        if (self->corked) SetCorked(self, false);
        pa_threaded_mainloop_wait(self->loop);
    }
    gint written = -1;
    if (self->resets != resets || self->paused) {
        written = static_cast<gint>(length);
    } else if (!self->failed) {
        const size_t take = std::min<size_t>(length, writable - writable % frame);
        if (pa_stream_write(self->stream, data, take, nullptr, 0, PA_SEEK_RELATIVE) == 0) written = static_cast<gint>(take);
        if (self->corked) SetCorked(self, false);
        // The time of the newest answer bounds what delay knows.
        if (pa_operation* o = pa_stream_update_timing_info(self->stream, nullptr, nullptr)) pa_operation_unref(o);
    }
    pa_threaded_mainloop_unlock(self->loop);
    return written;
}

guint Delay(GstAudioSink* sink)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    pa_threaded_mainloop_lock(self->loop);
    guint frames = 0;
    if (self->stream) {
        const pa_timing_info* timing = pa_stream_get_timing_info(self->stream);
        if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
            int64_t queued = timing->write_index - timing->read_index;
            if (timing->playing) {
                struct timeval now;
                pa_gettimeofday(&now);
                const int64_t since = static_cast<int64_t>(pa_timeval_diff(&now, &timing->timestamp));
                queued -= static_cast<int64_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(since), pa_stream_get_sample_spec(self->stream)));
            }
            queued = std::max<int64_t>(queued, 0) / self->bpf;
            const pa_sample_spec* spec = pa_stream_get_sample_spec(self->stream);
            frames = static_cast<guint>(queued + static_cast<int64_t>(timing->sink_usec) * spec->rate / 1000000);
        }
    }
    pa_threaded_mainloop_unlock(self->loop);
    return frames;
}

void Reset(GstAudioSink* sink)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    pa_threaded_mainloop_lock(self->loop);
    ++self->resets;
    self->paused = FALSE;
    if (self->stream) {
        SetCorked(self, true);
        ForgetFlush(self);
        self->flushing = Flush(self);
    }
    Signal(self->loop);
    pa_threaded_mainloop_unlock(self->loop);
}

void Pause(GstAudioSink* sink)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    pa_threaded_mainloop_lock(self->loop);
    self->paused = TRUE;
    SetCorked(self, true);
    Signal(self->loop);
    pa_threaded_mainloop_unlock(self->loop);
}

void Resume(GstAudioSink* sink)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    pa_threaded_mainloop_lock(self->loop);
    self->paused = FALSE;
    Signal(self->loop);
    pa_threaded_mainloop_unlock(self->loop);
}

// The stream is kept, corked and emptied, for the next prepare; a failed one goes.
gboolean Unprepare(GstAudioSink* sink)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    pa_threaded_mainloop_lock(self->loop);
    if (self->stream && PA_STREAM_IS_GOOD(pa_stream_get_state(self->stream))) {
        SetCorked(self, true);
        ForgetFlush(self);
        // Waited for: the output's place may go to a spare the moment this returns.
        AwaitAnswer(self, Flush(self));
    } else {
        DropStream(self);
    }
    pa_threaded_mainloop_unlock(self->loop);
    return TRUE;
}

gboolean Close(GstAudioSink* sink)
{
    auto* self = KORVANTEL_PULSE_OUTPUT(sink);
    if (!self->loop) return TRUE;
    pa_threaded_mainloop_lock(self->loop);
    DropStream(self);
    Disconnect(self);
    pa_threaded_mainloop_unlock(self->loop);
    pa_threaded_mainloop_stop(self->loop);
    pa_threaded_mainloop_free(self->loop);
    self->loop = nullptr;
    return TRUE;
}

void korvantel_pulse_output_class_init(KorvantelPulseOutputClass* klass)
{
    auto* sink = GST_AUDIO_SINK_CLASS(klass);
    sink->open = &Open;
    sink->prepare = &Prepare;
    sink->write = &Write;
    sink->delay = &Delay;
    sink->reset = &Reset;
    sink->pause = &Pause;
    sink->resume = &Resume;
    sink->stop = &Reset;
    sink->unprepare = &Unprepare;
    sink->close = &Close;
    // One format, so that every preroll of a file agrees with what a spare was opened for (a
    // spare told other caps opens its stream again); the server mixes in floats.
    GstCaps* caps = gst_caps_from_string("audio/x-raw, format=(string)F32LE, layout=(string)interleaved, "
                                         "rate=(int)[ 1, 384000 ], channels=(int)[ 1, 32 ]");
    gst_element_class_add_pad_template(GST_ELEMENT_CLASS(klass), gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Korvantel PulseAudio output", "Sink/Audio",
                                          "Plays to a PulseAudio server", "Korvantel");
}

void korvantel_pulse_output_init(KorvantelPulseOutput* self)
{
    self->loop = nullptr;
    self->context = nullptr;
    self->stream = nullptr;
    self->bpf = 4;
    self->corked = TRUE;
    self->paused = FALSE;
    self->resets = 0;
    self->failed = FALSE;
    self->connected = FALSE;
    self->flushing = nullptr;
}

}  // namespace

bool RegisterPulseOutput()
{
    static const bool registered = gst_element_register(nullptr, kPulseOutputFactory, GST_RANK_NONE, korvantel_pulse_output_get_type());
    return registered;
}
