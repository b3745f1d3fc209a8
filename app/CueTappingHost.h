// What the cues window of the configuration pane asks of the project frame that owns it. UI
// thread only.
#pragma once

#include <cstdint>

class ICueTappingHost {
public:
    // Moves the cursor to the play-range start, disables the timeline, starts the project's music
    // there and has the cursor follow it until StopCueTapping.
    virtual void StartCueTapping() = 0;
    // Ends the tapping (also called by the frame itself at the end of the music); the host then
    // tells the cues window through CCuesConfigWnd::TappingStopped.
    virtual void StopCueTapping() = 0;
    // The music's position in ms (its last position when nothing plays).
    virtual int32_t CueTapPosition() const = 0;
    // Inserts a cue on the timeline at t with colour 0x00BBGGRR.
    virtual void InsertCue(int32_t t, uint32_t colour) = 0;

protected:
    ~ICueTappingHost() = default;
};
