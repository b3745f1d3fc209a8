// What the media host window tells its owner (the project and show players): playback started
// (code 3, which the players also tell themselves) and the media reached its end (code 8).
// Called on the UI thread.
#pragma once

#include <cstdint>

constexpr int32_t kMediaStartedCode = 3;
constexpr int32_t kMediaEndedCode = 8;

class IMediaPlayerHostEvents {
public:
    virtual ~IMediaPlayerHostEvents() = default;
    virtual void OnMediaPlayerEvent(int32_t code) = 0;
};
