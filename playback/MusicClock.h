// The players' time while music plays: the media's reported position (ms), made smooth. Sound
// outputs report their position late and in steps; a show that took those positions as they
// came skipped frames and held others.
// Between reports the time runs on the player's clock from the last report, at most kLeadLimit
// past it. When the time and the reports drift apart it bends toward them, never goes back and
// never leaps: it runs at least 1 - 1/kSlowDivisor and at most 1 + 1/kFastDivisor of the clock's
// speed (1 + 1/kCatchUpDivisor while it makes up what it held back at a start). Only a leap of
// the media itself (a seek the player did not make: the reports move by more than kResyncLimit
// at once, or drift that far apart) is taken at once.
// While the media does not play (paused, stopped, at its end) the time stands still, or moves
// forward to the media's position when that is ahead.
// A play segment the player starts itself (a start, a seek, a repeat) begins with Jump at a
// position P, and the time holds there (the first frame) until it knows T, when the music at P
// started sounding; from then the music is at P + (now - T), which the time reaches without a
// leap. T is
// - where the media tells what its sound output holds when full (MediaIntake::heldMs) and a
//   piece of music reached the output that starts that far past P or more: the time that piece
//   came less the music before it beyond what the output holds, which the output had played to
//   make room for it (the earliest such estimate; a busy machine only delays a piece). An
//   output that took nothing for kFullWait and then takes a piece each time one played waited
//   full: it holds less than it had taken by then, whatever it tells, and T is put by that (an
//   output that holds less than it tells is then at most a piece late). A PulseAudio sink takes
//   its fill at once, then nothing until its sound starts (up to two seconds on a sink woken
//   from suspend), while its reported position runs ahead by the fill and reports it ahead of
//   the sound until its clock is right again, as long after the sound started as that took: the
//   time runs from T, never past the reports, until a report that moves comes within
//   kAgreeLimit of the music (or after kOwnRunLimit, or twice as long as the sound took to
//   start), or until the reports run under what the output took, its own clock that no longer
//   waits at its intake; the reports lead from there;
// - otherwise (no sound output, or one that does not tell what it holds) when the reported
//   position first moves, taken as the music's;
// - and when neither has told it kHoldLimit after the jump while the reports move, where the
//   reports say the music is; a sound that comes later still tells T when it is heard, and the
//   time, ahead of it then, slows to it.
// One thread (the player's clock thread) uses it; a tick allocates nothing and takes no lock.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/Clock.h"
#include "playback/MediaPlayerInterface.h"

class MusicClock {
public:
    // How far the time runs past a report that stands still: longer than a sound output's usual
    // steps between reports, short enough that a stall puts the show only this far ahead.
    static constexpr std::chrono::milliseconds kLeadLimit{150};
    // Ahead of the music the time may slow to half speed: a show seen before its sound is noticed
    // sooner than one seen after it, and a slower time skips no frame.
    static constexpr int kSlowDivisor = 2;
    // Behind it, the time runs at most a tenth faster: a 33 ms frame still gets its 10 ms passes.
    static constexpr int kFastDivisor = 10;
    // A difference from the reports beyond this is a jump of the media, taken at once.
    static constexpr std::chrono::milliseconds kResyncLimit{300};
    // What the time held back at a start (the ticks and the piece it waited for) it makes up at
    // most a quarter faster: 100 ms within 400 ms, and a 60 fps frame (17 ms) still lasts 13 ms,
    // more than a projector's 10 ms pass.
    static constexpr int kCatchUpDivisor = 4;
    // The longest the first frame is held while the media plays: longer than a sink woken from
    // suspend takes to sound (about 2 s).
    static constexpr std::chrono::milliseconds kHoldLimit{3000};
    // Reports this close to the music run from T are its position again: less than a PulseAudio
    // sink reports ahead while its clock is wrong (its fill, 110 ms and more).
    static constexpr std::chrono::milliseconds kAgreeLimit{60};
    // The longest the time runs from T on its own: a sink's latency drains within about 2 s, and
    // its reports are right again as long after (a sink that took longer to sound runs on its own
    // twice as long as it took).
    static constexpr std::chrono::milliseconds kOwnRunLimit{5000};
    // An output that took nothing for this long waited full: longer than a busy machine takes to
    // decode the next piece, shorter than a sink takes to wake.
    static constexpr std::chrono::milliseconds kFullWait{200};

    // A new play segment from position (ms): the time is there at once.
    void Jump(int32_t position, IClock::TimePoint now);
    // One tick of the player's clock with the media's reported position, whether it plays and
    // what its sound output has taken; returns the time in ms. A tick before any Jump jumps to
    // the report.
    int32_t Tick(IClock::TimePoint now, int32_t reported, bool playing, const MediaIntake& intake = {});
    // The time of the last tick or jump, in ms.
    int32_t TimeMs() const;

private:
    using Duration = IClock::Duration;

    enum class Phase {
        Holding,    // since the jump: T not known yet, the time stands at P
        OwnRun,     // the music runs from T; the reports may still run ahead of it
        Following,  // the reports lead
    };

    // Sees the output wait full and take again, a piece each time one played: what it took
    // before it waited bounds what it holds, whatever it tells.
    void WatchIntake(const MediaIntake& intake, IClock::TimePoint now);
    void ForgetIntake();
    // When the music at P started sounding by this intake; none when the piece tells nothing.
    bool StartByIntake(const MediaIntake& intake, IClock::TimePoint now, IClock::TimePoint& start) const;
    // A tick while holding (the media plays): decides T or holds.
    void Hold(IClock::TimePoint now, bool changed, Duration elapsed, const MediaIntake& intake);
    // A tick while the reports lead after the hold's bound: true when the first piece of sound
    // told T now, and the music runs from it (the own run).
    bool SoundHeardLate(IClock::TimePoint now, const MediaIntake& intake);
    // A tick of the own run; false when the reports lead from now on.
    bool RunOwn(IClock::TimePoint now, bool changed, Duration elapsed, const MediaIntake& intake);
    // The reports lead from now on; catchUp: the time may be behind them and makes up at most a
    // quarter faster.
    void Follow(IClock::TimePoint now, bool catchUp);

    bool m_started = false;
    Phase m_phase = Phase::Following;
    bool m_catchingUp = false;     // behind what it held back, not yet caught up
    Duration m_time{0};            // the smoothed position in the media
    IClock::TimePoint m_tickAt{};  // of the last tick or jump
    int32_t m_report = 0;          // the last reported position ...
    IClock::TimePoint m_reportAt{};  // ... and when it was first seen (while paused: the last tick)
    // The segment: P and when the player jumped there.
    Duration m_from{0};
    IClock::TimePoint m_jumpAt{};
    bool m_intakeTold = false;     // since the jump the output told what it holds
    IClock::TimePoint m_soundAt{};  // T, once known
    IClock::TimePoint m_ownSince{};  // OwnRun: since when
    bool m_soundAwaited = false;   // the hold's bound passed before the sound told T
    bool m_clockRan = false;       // OwnRun: the last report that moved was under the intake
    // The output's intake as the last tick saw it, the piece it waited full at, the first it took
    // after that, and what it holds by them (ms; 0: what it tells).
    int32_t m_seenTaken = -1;
    IClock::TimePoint m_seenAt{};
    int32_t m_fullTaken = -1;
    int32_t m_pacedTaken = -1;
    IClock::TimePoint m_pacedAt{};
    int32_t m_holdsMs = 0;
};
