// What an Ether Dream DAC does with the commands it takes, as its firmware does it, without
// sockets or threads: the idle / prepared / playing states, a point buffer of a set capacity
// played a point at each tick of the current rate (a rate queued with 'q' is read out as the
// point that carries the rate-change bit is played, and sets the ticks after it), and the answer
// code of every command. A data command with more points than
// the buffer has room for keeps those that fit, drops the rest and is answered 'I'; a DAC that
// runs dry stops and waits to be prepared again. A DAC holds the last point it played when it
// stops or runs dry. Commands reach it late and unevenly (FakeEtherdreamWay). Times are the
// caller's (any clock); one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "output/etherdream/EtherdreamProtocol.h"

// The way commands take to the DAC's firmware: over a network that holds packets back and through
// the DAC's own network stack, which takes them in turn. Each command takes its own time, drawn
// between the shortest and the longest, and none overtakes the one before it: a command held up
// holds up those behind it. Times are the caller's (any clock); one thread at a time.
class FakeEtherdreamWay {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    explicit FakeEtherdreamWay(uint32_t seed = 1) : m_random(seed) {}
    // From now on each command takes between shortest and longest (none: at once).
    void SetDelay(Duration shortest, Duration longest);
    bool Delays() const { return m_longest > Duration::zero(); }
    // A command whole on the DAC's side of the connection at came: when the firmware takes it.
    TimePoint Through(TimePoint came);
    // A command held until then by other means: those behind it come no sooner.
    void HeldUntil(TimePoint until) { m_last = std::max(m_last, until); }
    // A new connection: nothing on the way.
    void Clear() { m_last = TimePoint{}; }

private:
    std::minstd_rand m_random;
    Duration m_shortest{};
    Duration m_longest{};
    TimePoint m_last{};  // when the command before was taken
};

class FakeEtherdreamFirmware {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // record: keep every point played (long benchmark runs need not).
    explicit FakeEtherdreamFirmware(size_t capacity = 1799, bool record = true);

    // Plays the buffer up to now; an earlier time than the last one plays nothing.
    void PlayUntil(TimePoint now);
    // A command that reached the DAC at now (the buffer is played up to then first; a time
    // already played past counts as the last one played to): its letter, its rate ('q', 'b') and
    // its points ('d'). Returns the answer's code.
    char Handle(char code, uint32_t rate, std::span<const EtherdreamDacPoint> points, TimePoint now);
    // The status an answer carries, as of the last time played up to.
    EtherdreamStatus Status() const;
    // Stops the stream, as a DAC does when its connection ends: what it held is dropped and it
    // keeps showing the last point it played.
    void Stop();

    EtherdreamPlayback Playback() const { return m_playback; }
    size_t Buffered() const { return m_buffer.size(); }
    size_t Capacity() const { return m_capacity; }
    std::optional<EtherdreamPoint> LastPlayed() const { return m_lastPlayed; }
    uint32_t PlayedCount() const { return m_played; }
    // The points played, in order (recorded only); ForgetPlayed drops them.
    const std::vector<EtherdreamPoint>& Played() const { return m_playedPoints; }
    void ForgetPlayed() { m_playedPoints.clear(); }
    // Times the DAC ran dry while playing.
    int Underflows() const { return m_underflows; }
    // Of those, the times it ran dry on a lit point: it stopped showing that point, lit, until
    // prepared and begun again. A dark end played out runs dry on a dark point.
    const std::vector<TimePoint>& DrySpells() const { return m_drySpells; }
    // Data commands that did not fit whole, and when they came.
    int Overflows() const { return static_cast<int>(m_overflowTimes.size()); }
    const std::vector<TimePoint>& OverflowTimes() const { return m_overflowTimes; }

private:
    const size_t m_capacity;
    const bool m_record;
    EtherdreamPlayback m_playback = EtherdreamPlayback::Idle;
    std::deque<EtherdreamDacPoint> m_buffer;
    std::deque<uint32_t> m_rateQueue;
    uint32_t m_rate = 0;
    uint32_t m_played = 0;
    std::optional<EtherdreamPoint> m_lastPlayed;
    std::vector<EtherdreamPoint> m_playedPoints;
    double m_carry = 0;  // seconds of playing time not yet spent on a whole point
    TimePoint m_lastPlay{};
    int m_underflows = 0;
    std::vector<TimePoint> m_overflowTimes;
    std::vector<TimePoint> m_drySpells;
};
