#include "output/etherdream/EtherdreamPlacement.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto kPingAfter = 200ms;
// Longest pause between two looks at the DAC when its buffer is full; a hostile fullness value
// must not stall the stream for seconds.
constexpr auto kLongestNap = 100ms;
// The longest a command may take on its way to the DAC (a network or relay that holds packets
// back, the DAC's own network stack) unless the answers show longer: the stream reckons the DAC no
// further on in its playing than commands that slow allow, so that none finds it fuller than
// reckoned, one that comes quicker than those answered or a begin that came late included. Where
// the answers come too late to place the DAC more closely, and no command was seen to take long,
// it costs up to that much of what the DAC holds: about 980 points at 65535 points per second.
constexpr auto kLongestWay = 15ms;
// How long the longest way learned from the answers is remembered: a network that held commands
// back (a Wi-Fi link) is taken to do so again for a while.
constexpr auto kWayMemory = 5s;
// A prepared DAC is begun once it holds more than this.
constexpr int kBeginFullness = 1500;
// The stream sends once the DAC has room for this many points, or, after looking twice, any.
constexpr int kLowWater = 40;

bool IsDataCommand(uint8_t c) { return c == 'd' || c == 'P' || c == 'D' || c == 'e'; }

}  // namespace

int EtherdreamRoom(int64_t played, int bufferFullness, int unackedPoints)
{
    const int64_t room = std::max<int64_t>(played, 0) - bufferFullness - unackedPoints + kEtherdreamFill;
    return static_cast<int>(std::clamp<int64_t>(room, -1000000000, 1000000000));
}

bool EtherdreamAckRing::Push(int32_t count)
{
    if (Full()) return false;
    m_counts[static_cast<size_t>(m_produce)] = count;
    m_produce = (m_produce + 1) % kEtherdreamAckRingSize;
    return true;
}

std::optional<int32_t> EtherdreamAckRing::Pop()
{
    if (Empty()) return std::nullopt;
    const int32_t count = m_counts[static_cast<size_t>(m_consume)];
    m_consume = (m_consume + 1) % kEtherdreamAckRingSize;
    return count;
}

void EtherdreamPlacement::Reset(TimePoint at)
{
    *this = EtherdreamPlacement{};
    m_lastAnswer = m_awaitSince = at;
}

void EtherdreamPlacement::Peak::Note(Duration value, TimePoint at)
{
    if (at - m_since >= kWayMemory) {
        m_previous = at - m_since >= 2 * kWayMemory ? Duration::zero() : m_current;
        m_current = Duration::zero();
        m_since = at;
    }
    m_current = std::max(m_current, value);
}

EtherdreamPlacement::Duration EtherdreamPlacement::LongestWay() const
{
    // The spread between the quickest and the slowest command is time some commands took on
    // their way beyond others. Beyond kLongestWay it shows a way longer than that, on which the
    // quickest command may have been held too: as long as the slowest took beyond kLongestWay.
    // Never more than the longest round trip seen, which no command's way was longer than, and
    // a quarter more for a command held a little longer than any seen. Answers that come late by
    // themselves (a slow way back) leave the spread small and cost nothing; commands held 0 to
    // 30 ms at random raise the way to 30 ms or more.
    const Duration roundTrip = m_roundTrips.Value();
    const Duration learned = std::min(2 * m_spreads.Value() - Duration(kLongestWay), roundTrip + roundTrip / 4);
    return std::max<Duration>(kLongestWay, learned);
}

void EtherdreamPlacement::NoteSent(int answers, TimePoint from, TimePoint until)
{
    if (!AnswersDue()) m_awaitSince = from;
    for (int i = 0; i < answers; ++i) m_sendTimes[m_commandsSent++ % m_sendTimes.size()] = SendTime{from, until};
}

void EtherdreamPlacement::SentCommand(uint8_t command, TimePoint from, TimePoint until)
{
    if (command == 'v') return;
    if (command == '?' && m_restart == Restarting::Ask) m_restart = Restarting::MaybeStop;
    if (command == 's' || command == 'p') m_restart = Restarting::No;
    NoteSent(1, from, until);
    ++m_pendingMetaAcks;
}

void EtherdreamPlacement::SentBegin(TimePoint from, TimePoint until)
{
    m_restart = Restarting::No;
    NoteSent(1, from, until);
    ++m_pendingMetaAcks;
    m_beginSent = true;
    // Its answer comes a round trip later, while the DAC already plays.
    m_playClock.Began(m_ackedPoints - m_status.bufferFullness, from, until);
}

void EtherdreamPlacement::SentPoints(std::span<const EtherdreamDacPoint> points, int rate, TimePoint from, TimePoint until)
{
    const int n = static_cast<int>(points.size());
    m_restart = Restarting::No;
    NoteSent(2, from, until);
    ++m_pendingMetaAcks;  // the 'q' is answered as a meta command
    m_acks.Push(n);
    m_unackedPoints += n;
    m_rates.Sent(n, rate);
    int64_t darkEnd = 0;
    while (darkEnd < n && IsDarkEtherdreamPoint(points[points.size() - 1 - static_cast<size_t>(darkEnd)].point)) ++darkEnd;
    m_darkTail = darkEnd == n ? m_darkTail + n : darkEnd;
}

EtherdreamAnswer EtherdreamPlacement::Answered(const EtherdreamResponse& response, TimePoint at)
{
    m_lastAnswer = at;
    m_status = response.status;
    // The command answered; none for the greeting.
    SendTime sent{at, at};
    if (m_answersRead < m_commandsSent) {
        if (m_commandsSent - m_answersRead <= m_sendTimes.size()) {
            sent = m_sendTimes[m_answersRead % m_sendTimes.size()];
            m_roundTrips.Note(at - sent.from, at);
        }
        ++m_answersRead;
    }
    const EtherdreamStatus& status = response.status;
    if (status.playbackState == EtherdreamPlayback::Idle) m_beginSent = false;
    if (IsDataCommand(response.command)) {
        const auto count = m_acks.Pop();
        if (!count) return EtherdreamAnswer::Unexpected;
        m_unackedPoints -= *count;
        m_ackedPoints += *count;
    } else if (m_pendingMetaAcks > 0) {
        --m_pendingMetaAcks;
    }
    const int64_t position = m_ackedPoints - status.bufferFullness;
    if (status.playbackState == EtherdreamPlayback::Playing) {
        m_playClock.Answered(position, sent.from, sent.until, at, m_rates);
        m_spreads.Note(m_playClock.Spread(), at);
    } else if (status.playbackState != EtherdreamPlayback::Prepared || !m_beginSent) {
        m_playClock.Clear();
    }
    // Only once the play clock has moved on to it: the runs played before are what it moved over.
    m_rates.Forget(position);
    if (response.code == 'a') return EtherdreamAnswer::Taken;
    // A DAC that ran dry stops and refuses points and rates until it is prepared again: those
    // points are lost, and the stream prepares the DAC and goes on; a stop that finds it idle has
    // nothing left to do.
    const bool pointsOrRate = IsDataCommand(response.command) || response.command == 'q';
    if (status.playbackState == EtherdreamPlayback::Idle && (pointsOrRate || response.command == 's')) return EtherdreamAnswer::RanDry;
    // A playing DAC keeps the points of a command that fit and drops the rest, answering 'I' (its
    // firmware) or 'F' (its documentation), and plays on: they are lost, and counted as taken,
    // which places the DAC behind where it is (less room) until it has played past them. A stream
    // that cannot begin for want of room is refused.
    if ((response.code == 'F' || response.code == 'I') && status.playbackState == EtherdreamPlayback::Playing && pointsOrRate) {
        // The dropped points may have been dark ones.
        m_darkTail = std::min<int64_t>(m_darkTail, m_unackedPoints);
        return EtherdreamAnswer::PointsLost;
    }
    return EtherdreamAnswer::Refused;
}

bool EtherdreamPlacement::Silent(TimePoint now) const { return AnswersDue() && now - std::max(m_lastAnswer, m_awaitSince) > kSilenceLimit; }

bool EtherdreamPlacement::PlaysOnlyDark() const
{
    // Every point the DAC holds or is still to take is in the dark tail, and at least one more:
    // the last point it played is dark as well.
    return m_status.playbackState == EtherdreamPlayback::Playing && int64_t{m_status.bufferFullness} + m_unackedPoints < m_darkTail;
}

EtherdreamPlacement::Estimate EtherdreamPlacement::Place(TimePoint now) const
{
    Estimate e;
    e.playing = m_playClock.Playing();
    // The DAC plays on from the oldest point it held at the last answer, from the latest time it
    // can have been there: points sent now may reach it sooner than the commands answered did,
    // and must find room. Until an answer places it, a DAC begun plays from the longest way after
    // the begin was sent.
    e.playPosition = m_ackedPoints - m_status.bufferFullness;
    if (e.playing) {
        e.since = std::chrono::duration<double>(now - m_playClock.Placed(LongestWay())).count();
        e.played = m_rates.Played(e.playPosition, e.since);
    }
    e.room = EtherdreamRoom(e.played, m_status.bufferFullness, m_unackedPoints);
    return e;
}

int EtherdreamPlacement::Room(TimePoint now) const { return Place(now).room; }

EtherdreamStep EtherdreamPlacement::Next(TimePoint now, int pointsLeft, int rate, int looks) const
{
    using Kind = EtherdreamStep::Kind;
    if (m_restart == Restarting::Ask) return {Kind::Ping};
    if (m_restart == Restarting::MaybeStop && PlaysOnlyDark()) return {Kind::Stop};
    // Every data command on the way has its place in the ring: the answers free them.
    if (m_acks.Full()) return {Kind::Await, 0, now + kAckWait};
    if (now - m_lastAnswer > kPingAfter) return {Kind::Ping};
    if (m_status.playbackState == EtherdreamPlayback::Idle) return {Kind::Prepare};
    // Only once every point sent is answered for: a begin queued behind points the network held up
    // would reach the DAC as late as they do, while the stream counted the DAC as playing.
    if (m_status.bufferFullness > kBeginFullness && m_status.playbackState == EtherdreamPlayback::Prepared && !m_beginSent && m_acks.Empty())
        return {Kind::Begin, 0, {}, std::max(m_rates.RateAt(m_ackedPoints - m_status.bufferFullness), 1)};
    const Estimate e = Place(now);
    if (e.room > kLowWater || (looks > 1 && e.room >= 0))
        return {Kind::Send, std::clamp(std::min({e.room, pointsLeft, kEtherdreamMaxPointsPerSend}), 1, kEtherdreamMaxPointsPerSend)};
    // An answer read after a nap would pass for the DAC's state at the end of the nap, and the
    // stream would take the DAC for fuller than it is: answers due are waited for on the
    // connection (a network round trip) before any nap.
    if (AnswersDue()) return {Kind::Await, 0, now + kAckWait};
    // Asleep until the DAC's buffer, played at the rates its points were queued with, reaches the
    // low-water mark: a slow point playing now says nothing of the fast ones behind it.
    const int64_t missing = std::max(kLowWater - e.room, 0);
    Duration nap = std::chrono::milliseconds(missing * 1000LL / std::max(rate, 1) + 1);
    if (e.playing) {
        const double until = m_rates.SecondsToPlay(e.playPosition, e.played + missing) - e.since;
        nap = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::max(until, 0.0))) + 1ms;
    }
    return {Kind::Nap, 0, now + std::min<Duration>(nap, kLongestNap)};
}
