// How many bytes GStreamer's file sources read of one file while this counts: the buffers every
// "filesrc" of that file hands on, in any pipeline of the process. Unlike the process's read
// count (ProcessReads.h) it counts neither pipes nor what the sanitizers read for themselves
// (ThreadSanitizer rereads /proc/self/maps, some 90 kB, as it symbolizes a report it
// suppresses). Sources made while it counts are seen; made before, they are not. Header-only.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class FileSourceReads {
public:
    // GStreamer is started already.
    explicit FileSourceReads(const std::filesystem::path& file) : m_counted(std::make_shared<Counted>())
    {
        m_counted->location = file.string();
        m_hook = g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, &ElementAdded,
                                            new std::shared_ptr<Counted>(m_counted), &Forget);
    }
    ~FileSourceReads()
    {
        m_counted->counting.store(false);
        g_signal_remove_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), m_hook);
    }
    FileSourceReads(const FileSourceReads&) = delete;
    FileSourceReads& operator=(const FileSourceReads&) = delete;

    uint64_t Bytes() const { return m_counted->bytes.load(); }

private:
    // Shared with the probes, which may outlive the counter on elements still in use.
    struct Counted {
        std::string location;
        std::atomic<bool> counting{true};
        std::atomic<uint64_t> bytes{0};
    };

    static void Forget(gpointer counted) { delete static_cast<std::shared_ptr<Counted>*>(counted); }

    static GstPadProbeReturn Read(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        Counted& counted = **static_cast<std::shared_ptr<Counted>*>(data);
        if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info); buffer && counted.counting.load())
            counted.bytes.fetch_add(gst_buffer_get_size(buffer));
        return GST_PAD_PROBE_OK;
    }

    static gboolean ElementAdded(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
    {
        const auto& counted = *static_cast<std::shared_ptr<Counted>*>(data);
        if (count < 2 || !counted->counting.load()) return TRUE;
        auto* element = GST_ELEMENT(g_value_get_object(&values[1]));
        GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
        if (!factory || std::string(GST_OBJECT_NAME(factory)) != "filesrc") return TRUE;
        gchar* location = nullptr;
        g_object_get(element, "location", &location, nullptr);
        const bool ours = location && counted->location == location;
        g_free(location);
        if (!ours) return TRUE;
        if (GstPad* pad = gst_element_get_static_pad(element, "src")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Read, new std::shared_ptr<Counted>(counted), &Forget);
            gst_object_unref(pad);
        }
        return TRUE;
    }

    std::shared_ptr<Counted> m_counted;
    gulong m_hook = 0;
};
