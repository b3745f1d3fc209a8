// Measures how long an audio or video file plays: the project's length comes from its audio
// file, and the New Project dialog checks the file it is given. An implementation answers
// within a time limit of its own and plays nothing aloud. Any thread; one call at a time per
// probe object.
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
};
