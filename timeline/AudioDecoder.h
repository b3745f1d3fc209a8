// Decodes an audio or video file's first audio stream to interleaved signed 16-bit
// little-endian stereo PCM through a GStreamer pipeline of our own (decodebin, audioconvert,
// appsink), handing the bytes over in chunks. The whole length in bytes is known before the
// first chunk (from the stream's duration) and the output is cut or padded with silence to it.
// Runs on the calling thread (a worker); cancel is tested between chunks.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

struct PcmLayout {
    int32_t rate = 0;        // frames per second
    int64_t totalBytes = 0;  // 4 bytes per frame, duration x rate frames
};

using PcmBegin = std::function<void(const PcmLayout&)>;
using PcmChunk = std::function<void(std::span<const uint8_t>)>;

// Throws std::runtime_error("An audio stream was not found.") for a file without audio (or one
// that cannot be opened or is not a regular file) and std::runtime_error with GStreamer's text
// for a decoding failure. Returns false when cancelled.
bool DecodeAudioFile(const std::filesystem::path& file, const std::atomic<bool>& cancel, const PcmBegin& begin,
                     const PcmChunk& chunk);
