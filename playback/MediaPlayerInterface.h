// What the players need of the media player and of the window that shows a show's video: the
// program adapts its media player and host windows to these; tests pass fakes. Times are ms of
// the media. Threads: the player's operations may come from the UI thread and from a player's
// clock thread (the show clock restarts the media at a repeat); PositionMs and Intake from any
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

class IMediaPlayerHostEvents;

// The last piece of music handed to the sound output, noted as it reached the output. An output
// takes pieces until it holds heldMs of music ahead of its sound (its buffer), then one more each
// time it has played enough to make room: a piece that starts heldMs or more past where the play
// began reached it when the output had played the music in between.
struct MediaIntake {
    int32_t takenMs = -1;  // where the piece ends (ms of the media); -1: none since the last seek
    int32_t pieceMs = 0;   // its length
    int32_t heldMs = 0;    // what the output holds when full; 0: it does not tell
    std::chrono::steady_clock::time_point at{};  // when it reached the output
};

class IMediaPlayer {
public:
    virtual ~IMediaPlayer() = default;
    // Plays from ms, or for a negative ms from where it paused. False when refused (not open,
    // not paused or stopped) or when the media failed.
    virtual bool Start(int32_t ms) = 0;
    // Playing: pauses at the current position.
    virtual void Pause() = 0;
    // Playing or paused: stops.
    virtual void Stop() = 0;
    // True while playing (between a successful Start and Pause, Stop or the end).
    virtual bool IsStarted() const = 0;
    // The published position in ms; kept while paused, stopped or closed.
    virtual int32_t PositionMs() const = 0;
    // What the sound output has taken of the music; takenMs -1 when not told (no sound output).
    virtual MediaIntake Intake() const { return {}; }
    // The opened file's duration in ms.
    virtual int32_t DurationMs() const = 0;
    // What the media reported going wrong since the last Start (the toolkit's own words); empty
    // when nothing did.
    virtual std::wstring ErrorText() const = 0;
    // The open file has sound but no sound output could be opened for it (no sound server): it
    // plays in time, silently.
    virtual bool SoundOutputMissing() const { return false; }
};

// The media host of a show player: the window that plays the show's audio or video (inside a
// full-screen window on the video monitor) and owns its media player. UI thread only, but for
// Player(), whose operations follow IMediaPlayer's rules.
class IVideoHost {
public:
    virtual ~IVideoHost() = default;
    // Opens the file with position tracking, closing what was open; true when it opened.
    virtual bool OpenMedia(const std::filesystem::path& file) = 0;
    // Closes the open file.
    virtual void CloseMedia() = 0;
    virtual IMediaPlayer& Player() = 0;
    // Where the host reports the start (code 3) and the end (code 8) of the media, on the UI
    // thread; null for nobody.
    virtual void SetEventSink(IMediaPlayerHostEvents* sink) = 0;
};
