// Where an Ether Dream DAC's playing stands in time: the rate of every point of the stream
// (EtherdreamStreamRates) and the earliest time the DAC can have reached the stream position its
// last answer reported (EtherdreamPlayClock), from which it plays on at the rates of its points.
// Positions count the points sent since the connection was made; times are steady_clock time
// points of whichever clock the stream runs on. No sockets; one thread (the streaming thread).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

// The point rate of every point of the stream: each 'q' + 'd' command sets the rate from its
// first point on, so the DAC plays the points it holds at the rates they were queued with, not
// at the rate of the newest frame. Positions count the points sent since the connection was
// made. Keeps runs of one rate in a fixed ring (no allocation); runs the DAC has played are
// forgotten. One thread (the streaming thread).
class EtherdreamStreamRates {
public:
    void Clear() { m_count = 0, m_first = 0, m_sent = 0; }
    // count points at rate follow every point sent before.
    void Sent(int count, int rate);
    int64_t SentTotal() const { return m_sent; }
    // Points the DAC plays in seconds, starting at stream position from (the next point it
    // plays), each at its own rate; past the last point sent, at the last rate.
    int64_t Played(int64_t from, double seconds) const;
    // Seconds the DAC takes to play points points from stream position from, each at its own
    // rate (the inverse of Played); past the last point sent, at the last rate.
    double SecondsToPlay(int64_t from, int64_t points) const;
    // The rate of the point at position (the last rate past the end); 0 before anything was sent.
    int RateAt(int64_t position) const;
    // Forgets the runs that end at or before position.
    void Forget(int64_t position);

private:
    struct Run {
        int64_t start = 0;  // position of its first point
        int rate = 0;
    };
    static constexpr int kRuns = 32;
    const Run& At(int i) const { return m_runs[static_cast<size_t>((m_first + i) % kRuns)]; }
    int64_t EndOf(int i) const { return i + 1 < m_count ? At(i + 1).start : m_sent; }

    std::array<Run, kRuns> m_runs{};
    int m_first = 0;
    int m_count = 0;
    int64_t m_sent = 0;
};

// Where the DAC's playing stands on the stream's clock, from its answers. An answer gives the
// DAC's state when the command it answers arrived there: no earlier than the command was sent,
// and on a network whose answers come late, well before the answer is read. Each answer of a
// playing DAC so bounds the time it reached the stream position it reports; the latest bound of
// the last half second or so places the DAC as far back as the quickest command found it, never
// further ahead. Older bounds are let go, so that the DAC's clock running apart from the
// stream's does not add up. From the bound the DAC plays on at the rates of its points. One
// thread.
class EtherdreamPlayClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The DAC does not play (idle, stopped, or prepared and not begun).
    void Clear() { m_best = m_next = Bound{}; }
    // 'b' sent at sent to a prepared DAC whose next point is at position: it plays from no
    // earlier than that.
    void Began(int64_t position, TimePoint sent);
    // An answer of a playing DAC that plays position next, to a command sent at sent; rates:
    // the stream's points, which the DAC played from the last position to this one.
    void Answered(int64_t position, TimePoint sent, const EtherdreamStreamRates& rates);
    bool Playing() const { return m_best.valid; }
    // The position of the last answer, and the earliest time the DAC can have reached it.
    int64_t Position() const { return m_best.position; }
    TimePoint Reached() const { return m_best.reached; }

private:
    struct Bound {
        bool valid = false;
        int64_t position = 0;
        TimePoint reached{};
        TimePoint since{};  // when the command that gave it was sent
    };
    // Moves a bound on to a later position the DAC played up to.
    static void Rebase(Bound& bound, int64_t position, const EtherdreamStreamRates& rates);

    Bound m_best;  // the latest since m_best.since
    Bound m_next;  // the latest since the bound in use last changed over
};
