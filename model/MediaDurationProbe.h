// Measures how long an audio or video file plays: the project's length comes from its audio
// file, and the New Project dialog checks the file it is given. An implementation answers
// within a time limit of its own, or lets the user cancel, and plays nothing aloud. Any thread
// the implementation allows; one call at a time per probe object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class IMediaDurationProbe {
public:
    virtual ~IMediaDurationProbe() = default;
    // The duration in ms; nullopt when the file cannot be opened and measured within the limit.
    virtual std::optional<int32_t> Probe(const std::filesystem::path& path) = 0;
    // Why the last Probe found no length (nothing or 0), for the user to read; empty when it
    // found one or cannot say.
    virtual std::wstring FailureText() const { return {}; }
    // The user cancelled the last Probe: the operation that asked stops without a word.
    virtual bool Cancelled() const { return false; }
    // to was just copied from from, byte for byte, after from was probed: whoever opens to next
    // need not measure it again.
    virtual void Copied([[maybe_unused]] const std::filesystem::path& from, [[maybe_unused]] const std::filesystem::path& to) {}
};
