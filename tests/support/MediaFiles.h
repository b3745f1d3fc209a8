// Media files that tests and benchmarks make for themselves: a PCM WAV of an exact length
// written byte by byte, and files encoded by GStreamer pipelines (raw-video AVI, Matroska with a
// subtitle track, MP3s without a header, Ogg files chained from many), with the length that a
// file's sound plays. Header-only so that the benchmarks, built without the tests, share it.
#pragma once

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Gst.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WavHeader.h"

// Tests run without a sound card or a display of their own: the sinks named in list ("audio",
// "video", "audio,video") become synchronising fake sinks.
inline void ForceFakeMediaSinks(const char* list) { ::setenv("KORVANTEL_FAKE_MEDIA_SINKS", list, 1); }

// While it lives, the system's sound output is real but finds no sound server: PulseAudio's
// server is a socket in folder that nobody listens on and ALSA knows no device, as on a machine
// whose sound server is not running. The video sink stays faked.
class NoSoundServer {
public:
    explicit NoSoundServer(const std::filesystem::path& folder)
        : m_pulse("PULSE_SERVER", ("unix:" + (folder / "no-sound-server").string()).c_str()),
          m_alsa("ALSA_CONFIG_PATH", EmptyFile(folder / "no-devices.conf").c_str()),
          m_sinks("KORVANTEL_FAKE_MEDIA_SINKS", "video")
    {
    }

private:
    static std::string EmptyFile(const std::filesystem::path& path)
    {
        std::ofstream(path, std::ios::trunc).close();
        return path.string();
    }
    ScopedEnv m_pulse;
    ScopedEnv m_alsa;
    ScopedEnv m_sinks;
};

// 16-bit mono PCM at rate Hz: exactly rate * ms / 1000 frames of a quiet 440 Hz tone.
inline void WritePcmWav(const std::filesystem::path& path, int ms, uint32_t rate = 44100)
{
    const uint32_t frames = static_cast<uint32_t>(static_cast<uint64_t>(rate) * static_cast<uint64_t>(ms) / 1000u);
    std::vector<char> samples;
    samples.reserve(2u * frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const double sample = 3000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * static_cast<double>(i) / rate);
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(sample));
        samples.push_back(static_cast<char>(v));
        samples.push_back(static_cast<char>(v >> 8));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteWavHeader(out, rate, 1, frames);
    out.write(samples.data(), static_cast<std::streamsize>(samples.size()));
}

// Plays pipeline to its end and releases it; false on an error or once limit has passed.
inline bool PlayPipelineToEnd(GstElement* pipeline, GstClockTime limit)
{
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, limit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// Runs a gst-launch style pipeline to its end; false on an error or after 30 s.
inline bool RunMediaPipeline(const std::string& description)
{
    if (!StartGStreamer()) return false;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline || error) {
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    return PlayPipelineToEnd(pipeline, 30 * GST_SECOND);
}

// An AVI of uncompressed I420 frames, 160 x 120, all of one colour (0xAARRGGBB).
inline bool WriteRawVideoAvi(const std::filesystem::path& path, int frames, int fps, uint32_t argb)
{
    return RunMediaPipeline("videotestsrc num-buffers=" + std::to_string(frames) +
                            " pattern=solid-color foreground-color=" + std::to_string(argb) +
                            " ! video/x-raw,format=I420,width=160,height=120,framerate=" + std::to_string(fps) +
                            "/1 ! avimux ! filesink location=\"" + path.string() + "\"");
}

// A file of ms of picture and sound, as a show's video is: a test picture of 160 x 120 at 30 fps
// with a key frame every keyMs and no other, and a tone at 44.1 kHz. container: "ogg" (Theora
// and Vorbis), "webm" (VP8 and Vorbis) or "mov" (VP8 and MP3, in the MP4 family's QuickTime form).
inline bool WriteVideoWithSound(const std::filesystem::path& path, const std::string& container, int ms, int keyMs)
{
    const std::string key = std::to_string(keyMs * 30 / 1000);
    const std::string video = container == "ogg" ? "theoraenc keyframe-auto=false keyframe-force=" + key + " keyframe-freq=" + key
                                                 : "vp8enc keyframe-max-dist=" + key;
    const std::string sound = container == "mov" ? "lamemp3enc ! mpegaudioparse" : "vorbisenc";
    const std::string mux = container == "ogg" ? "oggmux" : container == "webm" ? "webmmux" : "qtmux";
    return RunMediaPipeline(mux + " name=mux ! filesink location=\"" + path.string() + "\" videotestsrc num-buffers=" +
                            std::to_string(ms * 30 / 1000) + " ! video/x-raw,format=I420,width=160,height=120,framerate=30/1 ! " + video +
                            " ! mux. audiotestsrc num-buffers=" + std::to_string(ms / 10) +
                            " samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! " + sound + " ! mux.");
}

// Matroska with a PCM audio track of ms and a subtitle track (from a one-line SRT file).
inline bool WriteAudioWithSubtitles(const std::filesystem::path& path, const std::filesystem::path& srt, int ms)
{
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
    const int buffers = ms / 100;
    return RunMediaPipeline("matroskamux name=mux ! filesink location=\"" + path.string() +
                            "\" audiotestsrc num-buffers=" + std::to_string(buffers) +
                            " samplesperbuffer=4410 ! audio/x-raw,format=S16LE,rate=44100,channels=1 ! mux. "
                            "filesrc location=\"" + srt.string() + "\" ! subparse ! text/x-raw,format=utf8 ! mux.");
}

// An MP3 as GStreamer's own encoder writes it: MPEG frames only, without a Xing or Info header,
// so that nothing in the file tells its length. Constant bitrate: a tone of ms at 128 kbit/s.
// Variable: a second of silence then ms - 1000 of noise, each encoded at the rate the sound needs
// (32 kbit/s, then 200 and more), so that a length guessed from the first frames is far off.
inline bool WriteMp3(const std::filesystem::path& path, int ms, bool variable)
{
    auto encode = [](const std::filesystem::path& to, const char* wave, int partMs, const char* rate) {
        return RunMediaPipeline(std::string("audiotestsrc wave=") + wave + " num-buffers=" + std::to_string(partMs / 100) +
                                " samplesperbuffer=4410 ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! lamemp3enc " + rate +
                                " ! filesink location=\"" + to.string() + "\"");
    };
    if (!variable) return encode(path, "sine", ms, "target=bitrate bitrate=128 cbr=true");
    const std::filesystem::path quiet = path.string() + ".quiet";
    const std::filesystem::path loud = path.string() + ".loud";
    if (!encode(quiet, "silence", 1000, "target=quality quality=2") || !encode(loud, "white-noise", ms - 1000, "target=quality quality=2"))
        return false;
    // MPEG audio frames stand alone: the two streams joined are one stream.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& part : {quiet, loud}) {
        std::ifstream in(part, std::ios::binary);
        out << in.rdbuf();
        in.close();
        std::filesystem::remove(part);
    }
    return static_cast<bool>(out);
}

// How long the sound of the file plays, in ms: decoded to its end, where its last samples end.
// -1 when it cannot be decoded.
inline int DecodedLengthMs(const std::filesystem::path& path)
{
    if (!StartGStreamer()) return -1;
    GError* error = nullptr;
    GstElement* pipeline =
        gst_parse_launch(("filesrc location=\"" + path.string() + "\" ! decodebin ! audio/x-raw ! fakesink name=out sync=false").c_str(), &error);
    if (!pipeline || error) {
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return -1;
    }
    gint64 endNs = -1;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            auto* end = static_cast<gint64*>(data);
            if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer))
                *end = std::max(*end, static_cast<gint64>(GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)));
            return GST_PAD_PROBE_OK;
        },
        &endNs, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    const bool ok = PlayPipelineToEnd(pipeline, 30 * GST_SECOND);
    return ok && endNs >= 0 ? static_cast<int>(endNs / GST_MSECOND) : -1;
}

// An Ogg Vorbis file of ms (a multiple of 10) of a tone at hz (stereo, at rate: 44.1 or 48 kHz).
inline bool WriteOggVorbis(const std::filesystem::path& path, int ms, int hz = 440, int rate = 44100)
{
    const int buffers = ms / 10;
    return RunMediaPipeline("audiotestsrc num-buffers=" + std::to_string(buffers) + " samplesperbuffer=" + std::to_string(rate / 100) +
                            " freq=" + std::to_string(hz) + " ! audio/x-raw,rate=" + std::to_string(rate) +
                            ",channels=2 ! audioconvert ! vorbisenc ! oggmux ! filesink location=\"" + path.string() + "\"");
}

// A chained Ogg file, as streams and joined files are: Ogg Vorbis files of the lengths in ms
// joined byte for byte, each a tone of its own with its own stream serial number, at the rates
// given (44.1 kHz where none is).
inline bool WriteChainedOgg(const std::filesystem::path& path, const std::vector<int>& chainMs, const std::vector<int>& rates = {})
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::filesystem::path part = path.string() + ".part";
    for (size_t i = 0; i < chainMs.size(); ++i) {
        const int rate = i < rates.size() ? rates[i] : 44100;
        if (!WriteOggVorbis(part, chainMs[i], 440 + 110 * static_cast<int>(i % 8), rate)) return false;
        out << std::ifstream(part, std::ios::binary).rdbuf();
    }
    out.close();
    std::error_code ec;
    std::filesystem::remove(part, ec);
    return static_cast<bool>(out);
}

// The Ogg pages of bytes with their stream serial number replaced by serial, their checksums
// made anew; false when bytes are not whole Ogg pages.
inline bool ReplaceOggSerial(std::vector<uint8_t>& bytes, uint32_t serial)
{
    const auto crc = [](const uint8_t* p, size_t n) {
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i) {
            value ^= static_cast<uint32_t>(p[i]) << 24;
            for (int bit = 0; bit < 8; ++bit) value = value & 0x80000000u ? (value << 1) ^ 0x04C11DB7u : value << 1;
        }
        return value;
    };
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < 27 || std::string(bytes.begin() + at, bytes.begin() + at + 4) != "OggS") return false;
        const size_t segments = bytes[at + 26];
        if (bytes.size() - at < 27 + segments) return false;
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += bytes[at + 27 + i];
        if (bytes.size() - at < length) return false;
        for (int i = 0; i < 4; ++i) bytes[at + 14 + i] = static_cast<uint8_t>(serial >> (8 * i));
        for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = 0;
        const uint32_t sum = crc(bytes.data() + at, length);
        for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<uint8_t>(sum >> (8 * i));
        at += length;
    }
    return true;
}

// A chained Ogg file of chains Ogg Vorbis files of ms each, one after the other (each chain
// another stream serial number), as joined streams are.
inline bool WriteManyChainedOgg(const std::filesystem::path& path, int chains, int ms)
{
    const std::filesystem::path one = path.string() + ".one";
    if (!WriteOggVorbis(one, ms)) return false;
    std::ifstream in(one, std::ios::binary);
    const std::vector<uint8_t> chain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove(one);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < chains; ++i) {
        std::vector<uint8_t> bytes = chain;
        if (!ReplaceOggSerial(bytes, 0x4B560000u + static_cast<uint32_t>(i))) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return static_cast<bool>(out);
}

// Two chains: an Ogg Vorbis file of firstMs followed by one of secondMs.
inline bool WriteChainedOgg(const std::filesystem::path& path, int firstMs, int secondMs)
{
    return WriteChainedOgg(path, std::vector<int>{firstMs, secondMs});
}
