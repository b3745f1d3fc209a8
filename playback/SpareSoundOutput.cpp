#include "playback/SpareSoundOutput.h"

#include <gst/audio/gstaudiobasesink.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Log.h"
#include "playback/PulseOutput.h"

struct SpareSoundOutput::Opening {
    enum class State { Opening, Open, Failed, Dropped };
    std::mutex mutex;
    std::condition_variable settled;  // the state left Opening
    State state = State::Opening;     // guarded by mutex
    GstRef<GstElement> sink;          // guarded by mutex; set once open
    // Set from the spare's threads when its own bus carries an error (its server went away).
    std::shared_ptr<std::atomic<bool>> broken = std::make_shared<std::atomic<bool>>(false);
};

namespace {

// An output that goes: off the player's thread, as its server may be slow to let its stream go.
void LetGo(GstRef<GstElement> sink)
{
    if (!sink) return;
    std::thread([sink = std::move(sink)] { gst_element_set_state(sink.get(), GST_STATE_NULL); }).detach();
}

// The sink an output's ghost pad feeds.
GstRef<GstElement> SinkOf(GstElement* output)
{
    GstRef<GstPad> pad(gst_element_get_static_pad(output, "sink"));
    if (!pad || !GST_IS_GHOST_PAD(pad.get())) return {};
    GstRef<GstPad> target(gst_ghost_pad_get_target(GST_GHOST_PAD(pad.get())));
    return target ? GstRef<GstElement>(gst_pad_get_parent_element(target.get())) : GstRef<GstElement>();
}

// Opens a spare: our sink, paused, told the format of the sound to come, at which it opens its
// stream corked (and waits until the server answered). Nothing plays on it until it takes the
// output's place, and its clock counts from what it then plays.
void OpenSpare(const std::shared_ptr<SpareSoundOutput::Opening>& opening, GstCapsRef caps)
{
    using State = SpareSoundOutput::Opening::State;
    GstRef<GstElement> sink = RegisterPulseOutput() ? MakeElement(kPulseOutputFactory) : GstRef<GstElement>();
    bool open = false;
    if (sink) {
        GstRef<GstBus> bus(gst_bus_new());
        DropMessagesNotingErrors(bus.get(), opening->broken);
        gst_element_set_bus(sink.get(), bus.get());
        if (gst_element_set_state(sink.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
            GstRef<GstPad> pad(gst_element_get_static_pad(sink.get(), "sink"));
            open = pad && gst_pad_send_event(pad.get(), gst_event_new_stream_start("korvantel-spare-sound-output")) &&
                   gst_pad_send_event(pad.get(), gst_event_new_caps(caps.get()));
            GstAudioRingBuffer* ring = GST_AUDIO_BASE_SINK(sink.get())->ringbuffer;
            open = open && ring && gst_audio_ring_buffer_is_acquired(ring) && !opening->broken->load();
        }
    }
    {
        std::lock_guard lock(opening->mutex);
        if (open && opening->state == State::Opening) {
            opening->sink = std::move(sink);
            opening->state = State::Open;
        } else if (opening->state == State::Opening) {
            opening->state = State::Failed;
        }
    }
    opening->settled.notify_all();
    if (sink) gst_element_set_state(sink.get(), GST_STATE_NULL);
}

}  // namespace

GstRef<GstElement> SpareSoundOutput::MakeOutput()
{
    GstRef<GstElement> sink = RegisterPulseOutput() ? MakeElement(kPulseOutputFactory) : GstRef<GstElement>();
    if (!sink) return {};
    GstRef<GstElement> output(GST_ELEMENT(gst_object_ref_sink(gst_bin_new("sound-output"))));
    GstRef<GstPad> target(gst_element_get_static_pad(sink.get(), "sink"));
    if (!target || !gst_bin_add(GST_BIN(output.get()), GST_ELEMENT(gst_object_ref(sink.get())))) return {};
    GstPad* ghost = gst_ghost_pad_new("sink", target.get());
    if (!ghost || !gst_element_add_pad(output.get(), ghost)) return {};
    return output;
}

void SpareSoundOutput::Use(GstElement* output)
{
    Drop();
    m_output.reset(output ? GST_ELEMENT(gst_object_ref(output)) : nullptr);
    m_sink = output ? SinkOf(output) : GstRef<GstElement>();
    // Only an output of ours: another (the automatic one) keeps its sink.
    GstElementFactory* factory = m_sink ? gst_element_get_factory(m_sink.get()) : nullptr;
    if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), kPulseOutputFactory) != 0) {
        m_sink.reset();
        m_output.reset();
    }
}

void SpareSoundOutput::Prepare(GstCaps* caps)
{
    if (!m_output || !caps) return;
    if (m_spare) {
        std::lock_guard lock(m_spare->mutex);
        if ((m_spare->state == Opening::State::Opening || m_spare->state == Opening::State::Open) && !m_spare->broken->load()) return;
    }
    Drop();
    m_spare = std::make_shared<Opening>();
    std::thread(&OpenSpare, m_spare, GstCapsRef(gst_caps_ref(caps))).detach();
}

bool SpareSoundOutput::TakeSpare()
{
    if (!m_spare || !m_output) return false;
    GstRef<GstElement> spare;
    {
        std::unique_lock lock(m_spare->mutex);
        m_spare->settled.wait_for(lock, kWait, [&] { return m_spare->state != Opening::State::Opening; });
        // One still opening is left to open for the restart after.
        if (m_spare->state == Opening::State::Opening) return false;
        if (m_spare->state == Opening::State::Open && !m_spare->broken->load()) spare = std::move(m_spare->sink);
    }
    m_spare.reset();
    if (!spare) return false;
    GstRef<GstPad> ghost(gst_element_get_static_pad(m_output.get(), "sink"));
    GstRef<GstPad> target(gst_element_get_static_pad(spare.get(), "sink"));
    // The sink that goes ends its stream and says its clock is lost: the pipeline takes the
    // spare's as it next plays.
    gst_element_set_state(m_sink.get(), GST_STATE_READY);
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost.get()), nullptr);
    gst_bin_remove(GST_BIN(m_output.get()), m_sink.get());
    if (!gst_bin_add(GST_BIN(m_output.get()), GST_ELEMENT(gst_object_ref(spare.get()))) ||
        !gst_ghost_pad_set_target(GST_GHOST_PAD(ghost.get()), target.get())) {
        LogWarning("Media: the spare sound output cannot take the output's place");
        if (GST_OBJECT_PARENT(spare.get()) == GST_OBJECT(m_output.get())) gst_bin_remove(GST_BIN(m_output.get()), spare.get());
        LetGo(std::move(spare));
        GstRef<GstPad> back(gst_element_get_static_pad(m_sink.get(), "sink"));
        gst_bin_add(GST_BIN(m_output.get()), GST_ELEMENT(gst_object_ref(m_sink.get())));
        gst_ghost_pad_set_target(GST_GHOST_PAD(ghost.get()), back.get());
        gst_element_sync_state_with_parent(m_sink.get());
        return false;
    }
    // Left paused, waiting for its preroll: the pipeline takes it on with the rest.
    LetGo(std::exchange(m_sink, std::move(spare)));
    return true;
}

bool SpareSoundOutput::Ready() const
{
    if (!m_spare || !m_output) return false;
    std::lock_guard lock(m_spare->mutex);
    return m_spare->state == Opening::State::Open && !m_spare->broken->load();
}

void SpareSoundOutput::Drop()
{
    if (!m_spare) return;
    GstRef<GstElement> spare;
    {
        std::lock_guard lock(m_spare->mutex);
        spare = std::move(m_spare->sink);
        m_spare->state = Opening::State::Dropped;
    }
    m_spare.reset();
    LetGo(std::move(spare));
}
