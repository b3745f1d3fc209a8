// Where an Ether Dream DAC's stream stands, from what was sent to it and what it answered: the
// points the DAC holds and has still to take, where its playing is in time, whether all it still
// plays is dark, and from that the stream's next step (send so many points, wait for answers,
// sleep, ask, prepare, begin). No sockets and no clock of its own: the streaming thread tells it
// each command it sent and each answer it read, with the time of the clock it runs on, and does
// the steps it is given. Tests drive it with a DAC of their own. One thread.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "output/etherdream/EtherdreamPlayClock.h"
#include "output/etherdream/EtherdreamProtocol.h"

constexpr int kEtherdreamAckRingSize = 64;
// The points the stream keeps in the DAC by its reckoning: all of the 1799 an Ether Dream holds
// but a few, for the rounding of the reckoning. The reckoning places the DAC no further on in its
// playing than it can be while commands reach it within their longest way, so it then never
// holds more.
constexpr int kEtherdreamFill = 1780;

// Points the DAC can take now: what it has played since its last answer (see
// EtherdreamPlayClock), less what it held then and what is on the way, up to kEtherdreamFill.
int EtherdreamRoom(int64_t played, int bufferFullness, int unackedPoints);

// Point counts of the 'd' commands awaiting their acknowledgement, oldest first; holds at most
// 63 (one place stays free to tell full from empty): enough points on the way to keep the DAC
// playing at its fastest while its answers come tens of milliseconds late.
class EtherdreamAckRing {
public:
    bool Empty() const { return m_produce == m_consume; }
    bool Full() const { return Size() == kEtherdreamAckRingSize - 1; }
    int Size() const { return (m_produce - m_consume + kEtherdreamAckRingSize) % kEtherdreamAckRingSize; }
    // False when full.
    bool Push(int32_t count);
    // Nothing when empty.
    std::optional<int32_t> Pop();
    void Clear() { m_produce = m_consume = 0; }

private:
    std::array<int32_t, kEtherdreamAckRingSize> m_counts{};
    int m_produce = 0;
    int m_consume = 0;
};

// What an answer means for the stream.
enum class EtherdreamAnswer {
    Taken,       // acknowledged
    RanDry,      // refused by a DAC that ran dry and went idle: the points are lost; it is prepared again
    PointsLost,  // a playing DAC had no room for some points ('F', or 'I' from its firmware): they are lost, the stream goes on
    Refused,     // any other refusal: the stream no longer matches the DAC
    Unexpected,  // an answer to a data command while none was on the way
};

struct EtherdreamStep {
    using TimePoint = std::chrono::steady_clock::time_point;
    enum class Kind {
        Send,     // 'q' and 'd' with points points
        Await,    // read the answers that come, until at most until
        Nap,      // nothing is due and the DAC holds enough: sleep until until
        Ping,     // the DAC has said nothing for a while, or a restart asks its state: '?', and wait for its answer
        Prepare,  // the DAC is idle: 'p', and wait for its answer
        Stop,     // a restart finds the DAC playing out a dark end: 's', and wait for its answer
        Begin,    // the prepared DAC holds enough: 'b' at rate; its answer is not waited for
    };
    Kind kind = Kind::Await;
    int points = 0;
    TimePoint until{};
    int rate = 0;  // Begin: the rate of the first point the DAC holds
};

class EtherdreamPlacement {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // A DAC that stays silent this long while answers are due is gone (cable pulled, power lost):
    // without this limit the waits for answers would loop for ever on a half-open connection.
    static constexpr auto kSilenceLimit = std::chrono::milliseconds(2000);
    // The longest the stream waits for answers before it looks at the DAC's room again.
    static constexpr auto kAckWait = std::chrono::microseconds(1500);

    // A new connection, made at: nothing sent, nothing answered.
    void Reset(TimePoint at);

    // Each command sent is told with the clock read before the send (from) and after it (until).
    // One command answered by a response ('?', 'p', 's', 'c'); 'v' is answered by its text and
    // is not told.
    void SentCommand(uint8_t command, TimePoint from, TimePoint until);
    // 'b', at the rate of the Begin step, to a DAC whose last answer said it was prepared.
    void SentBegin(TimePoint from, TimePoint until);
    // 'q' at rate and 'd' with points, sent together (1..80 points).
    void SentPoints(std::span<const EtherdreamDacPoint> points, int rate, TimePoint from, TimePoint until);
    // The stream starts again after a pause: the DAC may have played out and gone idle, or still
    // play out the dark end of the last output, and would then run dry just as the next points
    // arrive and refuse them. Its state is asked first, and a DAC that holds only dark points is
    // stopped (which shows nothing lit) and prepared anew before points are sent.
    void Restart() { m_restart = Restarting::Ask; }
    // The next answer, read at: the greeting before any command, then one per command, in order.
    EtherdreamAnswer Answered(const EtherdreamResponse& response, TimePoint at);

    // The next step of a stream that has pointsLeft points of its frame to send at rate, having
    // waited looks times since its last send.
    EtherdreamStep Next(TimePoint now, int pointsLeft, int rate, int looks) const;

    // Points the DAC can take now.
    int Room(TimePoint now) const;
    // Answers are due to commands sent.
    bool AnswersDue() const { return m_pendingMetaAcks > 0 || !m_acks.Empty(); }
    uint64_t CommandsSent() const { return m_commandsSent; }
    uint64_t AnswersRead() const { return m_answersRead; }
    // Answers are due and none came for kSilenceLimit (counted from the command that made one due
    // when none was due before: a connection left idle is not silent).
    bool Silent(TimePoint now) const;
    // By the last answer the DAC plays, and every point it holds or is still to take is dark, and
    // so was the last one it played.
    bool PlaysOnlyDark() const;
    // The DAC's state in its last answer.
    const EtherdreamStatus& Status() const { return m_status; }
    // The longest the stream takes a command to take on its way to the DAC: 15 ms, or more where
    // the answers of the last 5 to 10 s showed commands taking longer (see LongestWay in the .cpp).
    Duration LongestWay() const;

private:
    struct Estimate {
        bool playing = false;
        int64_t playPosition = 0;  // stream position of the point it played next at its last answer
        int64_t played = 0;        // points played since
        double since = 0;          // seconds since it reached playPosition, at the earliest
        int room = 0;
    };
    Estimate Place(TimePoint now) const;
    void NoteSent(int answers, TimePoint from, TimePoint until);

    // The greatest value noted over the last 5 to 10 s.
    class Peak {
    public:
        void Note(Duration value, TimePoint at);
        Duration Value() const { return std::max(m_current, m_previous); }

    private:
        Duration m_current{};
        Duration m_previous{};
        TimePoint m_since{};  // when m_current began
    };

    enum class Restarting {
        No,
        Ask,        // the DAC's state is to be asked
        MaybeStop,  // asked: a DAC playing only dark points is stopped before points are sent
    };
    Restarting m_restart = Restarting::No;
    EtherdreamStatus m_status;
    TimePoint m_lastAnswer{};
    TimePoint m_awaitSince{};  // when an answer last became due with none due before
    bool m_beginSent = false;
    EtherdreamAckRing m_acks;
    int32_t m_unackedPoints = 0;
    int32_t m_pendingMetaAcks = 0;
    EtherdreamStreamRates m_rates;  // the rate of every point sent
    int64_t m_ackedPoints = 0;      // points of the stream the DAC answered for
    int64_t m_darkTail = 0;         // dark points at the end of what was sent
    // When the commands the DAC is still to answer were sent, in order: it answers in order.
    struct SendTime {
        TimePoint from;
        TimePoint until;
    };
    std::array<SendTime, 256> m_sendTimes{};
    Peak m_spreads;      // of the play clock's spread between the quickest and slowest command
    Peak m_roundTrips;   // from a command's send to its answer's read
    uint64_t m_commandsSent = 0;
    uint64_t m_answersRead = 0;
    EtherdreamPlayClock m_playClock;
};
