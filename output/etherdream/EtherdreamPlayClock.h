// Where an Ether Dream DAC's playing stands in time: the rate of every point of the stream
// (EtherdreamStreamRates) and the earliest and latest times the DAC can have reached the stream
// position its last answer reported (EtherdreamPlayClock), from which it plays on at the rates of
// its points.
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
    // plays), each at its own rate; past the last point sent, at the last rate. The DAC takes a
    // point at each tick of the rate in force, and a point flagged with a new rate changes it as
    // it is taken: the tick that takes the first point of a run comes at the rate of the run
    // before. Where that rate is the faster one, the tick is counted at the slower of the two
    // all the same, which a DAC that changes the rate before that tick plays no slower than.
    int64_t Played(int64_t from, double seconds) const;
    // Seconds the DAC takes to play points points from stream position from, each at its own
    // rate (the inverse of Played); past the last point sent, at the last rate.
    double SecondsToPlay(int64_t from, int64_t points) const;
    // The rate of the point at position (the last rate past the end); 0 before anything was sent.
    int RateAt(int64_t position) const;
    // Forgets the runs that end before the point before position.
    void Forget(int64_t position);

private:
    struct Run {
        int64_t start = 0;  // position of its first point
        int rate = 0;
    };
    static constexpr int kRuns = 32;
    const Run& At(int i) const { return m_runs[static_cast<size_t>((m_first + i) % kRuns)]; }
    int64_t EndOf(int i) const { return i + 1 < m_count ? At(i + 1).start : m_sent; }
    // The rate of the tick that takes the first point of run i (> 0).
    int FirstRate(int i) const;

    std::array<Run, kRuns> m_runs{};
    int m_first = 0;
    int m_count = 0;
    int64_t m_sent = 0;
};

// Where the DAC's playing stands on the stream's clock, from its answers. An answer gives the
// DAC's state when the command it answers reached it: no earlier than the command was sent, and
// no later than the answer was read, nor than the longest a command takes on its way after it was
// sent. Each answer of a playing DAC so bounds, from both sides, the time it reached the stream
// position it reports. Of the last half second or so of answers, the command that found the DAC
// furthest on for when it was sent (the quickest) gives the earliest time it can have been
// there; the one that found it least far on (the slowest), given the longest way, and the answer
// read soonest after it was given give the latest. Older bounds are let go, so that the DAC's
// clock running apart from the stream's does not add up; the latest times are moved on as for a
// DAC whose clock runs up to 0.1 % slow. From a bound the DAC plays on at the rates of its
// points. One thread.
class EtherdreamPlayClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // The DAC does not play (idle, stopped, or prepared and not begun).
    void Clear() { m_quickest = m_slowest = m_soonest = Window{}; }
    // 'b' sent, between sentFrom and sentUntil, to a prepared DAC whose next point is at
    // position: it plays from no earlier than that.
    void Began(int64_t position, TimePoint sentFrom, TimePoint sentUntil);
    // An answer of a playing DAC that plays position next, to a command sent between sentFrom
    // (the clock read before the send) and sentUntil (after it: a busy machine may hold the
    // thread between the two), read at read; rates: the stream's points, which the DAC played
    // from the last position to this one.
    void Answered(int64_t position, TimePoint sentFrom, TimePoint sentUntil, TimePoint read, const EtherdreamStreamRates& rates);
    bool Playing() const { return m_quickest.use.valid; }
    // The position of the last answer, and the earliest time the DAC can have reached it.
    int64_t Position() const { return m_quickest.use.position; }
    TimePoint Reached() const { return m_quickest.use.reached; }
    // The latest time the DAC can have reached Position() if no command takes longer than
    // longestWay to reach it: until an answer is read, longestWay after the begin was sent.
    // Never before Reached().
    TimePoint Placed(Duration longestWay) const;
    // How much longer than the quickest command the slowest of the last half second or so took
    // on its way to the DAC (zero until both are known).
    Duration Spread() const;

private:
    struct Bound {
        bool valid = false;
        int64_t position = 0;
        TimePoint reached{};
        TimePoint since{};  // when the command that gave it was sent, or its answer read
    };
    // The bound that places the DAC furthest one way of those offered since the one in use was,
    // and the next, which takes over once the one in use is older than the window.
    struct Window {
        Bound use;
        Bound next;
    };
    // Moves a bound on to a later position the DAC played up to, at the rates of its points, or
    // (slow) as a DAC whose clock runs slow would.
    static void Rebase(Bound& bound, int64_t position, const EtherdreamStreamRates& rates, bool slow);
    // Offers a bound to a window, both moved on to its position: kept when it is as late as the
    // one in use (keepLatest), or as early (!keepLatest).
    static void Offer(Window& window, const Bound& offered, bool keepLatest, const EtherdreamStreamRates& rates);

    Window m_quickest;  // the latest of the sending times
    Window m_slowest;   // the earliest of the sending times
    Window m_soonest;   // the earliest of the reading times; none before the first answer
};
