#include "tests/fakes/FakeEtherdreamFirmware.h"

#include <algorithm>

void FakeEtherdreamWay::SetDelay(Duration shortest, Duration longest)
{
    m_shortest = std::max(shortest, Duration::zero());
    m_longest = std::max(longest, m_shortest);
}

FakeEtherdreamWay::TimePoint FakeEtherdreamWay::Through(TimePoint came)
{
    Duration delay = m_shortest;
    if (m_longest > m_shortest) delay = Duration(std::uniform_int_distribution<Duration::rep>(m_shortest.count(), m_longest.count())(m_random));
    m_last = std::max(m_last, came + delay);
    return m_last;
}

FakeEtherdreamFirmware::FakeEtherdreamFirmware(size_t capacity, bool record) : m_capacity(capacity), m_record(record) {}

void FakeEtherdreamFirmware::PlayUntil(TimePoint now)
{
    if (now <= m_lastPlay) return;
    if (m_playback != EtherdreamPlayback::Playing) {
        m_lastPlay = now;
        m_carry = 0;
        return;
    }
    // The DAC takes a point from its buffer at every tick of the rate in force, from one period
    // after the begin on. A point with the rate-change bit reads the next queued rate as it is
    // played: the tick after it comes at the new rate, the tick that played it at the old one.
    double seconds = std::chrono::duration<double>(now - m_lastPlay).count() + m_carry;
    m_lastPlay = now;
    for (;;) {
        const double period = 1.0 / std::max<uint32_t>(m_rate, 1);
        if (seconds < period) break;
        if (m_buffer.empty()) {
            // Ran dry while playing: it stops and waits to be prepared again.
            ++m_underflows;
            if (m_lastPlayed && !IsDarkEtherdreamPoint(*m_lastPlayed)) m_drySpells.push_back(now);
            m_playback = EtherdreamPlayback::Idle;
            m_rateQueue.clear();
            m_carry = 0;
            return;
        }
        seconds -= period;
        const EtherdreamDacPoint& p = m_buffer.front();
        if ((p.control & kEtherdreamRateChangeBit) && !m_rateQueue.empty()) {
            m_rate = m_rateQueue.front();
            m_rateQueue.pop_front();
        }
        ++m_played;
        m_lastPlayed = p.point;
        if (m_record) m_playedPoints.push_back(p.point);
        m_buffer.pop_front();
    }
    m_carry = seconds;
}

char FakeEtherdreamFirmware::Handle(char code, uint32_t rate, std::span<const EtherdreamDacPoint> points, TimePoint now)
{
    // Played past it already: taken as of then, for the DAC's time runs only on.
    now = std::max(now, m_lastPlay);
    PlayUntil(now);
    switch (code) {
    case 'p':
        if (m_playback != EtherdreamPlayback::Idle) return 'I';
        m_buffer.clear();
        m_playback = EtherdreamPlayback::Prepared;
        return 'a';
    case 's': {
        // A stop is refused when there is nothing to stop.
        const bool idle = m_playback == EtherdreamPlayback::Idle;
        Stop();
        return idle ? 'I' : 'a';
    }
    case '?':
    case 'c':
        return 'a';
    case 'b':
        if (m_playback != EtherdreamPlayback::Prepared || m_buffer.empty()) return 'I';
        m_playback = EtherdreamPlayback::Playing;
        m_rate = rate;
        m_lastPlay = now;
        m_carry = 0;
        return 'a';
    case 'q':
        if (m_playback == EtherdreamPlayback::Idle) return 'I';
        m_rateQueue.push_back(rate);
        return 'a';
    case 'd': {
        if (m_playback == EtherdreamPlayback::Idle) return 'I';
        // The points are written as they come while there is room; the rest are dropped and
        // the command is answered as invalid. The DAC plays on.
        const size_t fit = std::min(points.size(), m_capacity - std::min(m_capacity, m_buffer.size()));
        m_buffer.insert(m_buffer.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(fit));
        if (fit == points.size()) return 'a';
        m_overflowTimes.push_back(now);
        return 'I';
    }
    default:
        return 'I';
    }
}

EtherdreamStatus FakeEtherdreamFirmware::Status() const
{
    EtherdreamStatus s;
    s.playbackState = m_playback;
    s.bufferFullness = static_cast<uint16_t>(m_buffer.size());
    s.pointRate = m_rate;
    s.pointCount = m_played;
    return s;
}

void FakeEtherdreamFirmware::Stop()
{
    m_playback = EtherdreamPlayback::Idle;
    m_buffer.clear();
    m_rateQueue.clear();
    m_carry = 0;
}
