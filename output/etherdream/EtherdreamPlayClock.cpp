#include "output/etherdream/EtherdreamPlayClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

void EtherdreamStreamRates::Sent(int count, int rate)
{
    if (count <= 0) return;
    if (m_count > 0 && At(m_count - 1).rate == rate) {
        m_sent += count;
        return;
    }
    if (m_count == kRuns) {
        // Only runs long played can be this old: the DAC holds a few frames at most.
        m_first = (m_first + 1) % kRuns;
        --m_count;
    }
    m_runs[static_cast<size_t>((m_first + m_count) % kRuns)] = Run{m_sent, rate};
    ++m_count;
    m_sent += count;
}

int64_t EtherdreamStreamRates::Played(int64_t from, double seconds) const
{
    if (m_count == 0 || !(seconds > 0)) return 0;
    double left = seconds;
    int64_t played = 0;
    int64_t position = from;
    for (int i = 0; i < m_count; ++i) {
        // The last run goes on past the end.
        const bool last = i + 1 == m_count;
        const int64_t end = last ? std::numeric_limits<int64_t>::max() : EndOf(i);
        if (position >= end) continue;
        position = std::max(position, At(i).start);
        const int rate = std::max(At(i).rate, 1);
        if (position == At(i).start && i > 0) {
            const double first = 1.0 / FirstRate(i);
            if (left < first) return played;
            left -= first;
            ++played;
            ++position;
        }
        if (last) return played + static_cast<int64_t>(std::min(std::floor(left * rate), 1e12));
        const double needed = static_cast<double>(end - position) / rate;
        if (left < needed) return played + static_cast<int64_t>(std::floor(left * rate));
        played += end - position;
        left -= needed;
        position = end;
    }
    return played;
}

double EtherdreamStreamRates::SecondsToPlay(int64_t from, int64_t points) const
{
    if (m_count == 0 || points <= 0) return 0;
    double seconds = 0;
    int64_t position = from;
    int64_t left = points;
    for (int i = 0; i < m_count; ++i) {
        // The last run goes on past the end.
        const bool last = i + 1 == m_count;
        const int64_t end = last ? std::numeric_limits<int64_t>::max() : EndOf(i);
        if (position >= end) continue;
        position = std::max(position, At(i).start);
        if (position == At(i).start && i > 0) {
            seconds += 1.0 / FirstRate(i);
            ++position;
            if (--left == 0) return seconds;
        }
        const int64_t n = last ? left : std::min(left, end - position);
        seconds += static_cast<double>(n) / std::max(At(i).rate, 1);
        left -= n;
        position += n;
        if (left == 0) return seconds;
    }
    return seconds;
}

int EtherdreamStreamRates::FirstRate(int i) const { return std::max(std::min(At(i - 1).rate, At(i).rate), 1); }

int EtherdreamStreamRates::RateAt(int64_t position) const
{
    for (int i = 0; i < m_count; ++i)
        if (position < EndOf(i) || i + 1 == m_count) return At(i).rate;
    return 0;
}

void EtherdreamStreamRates::Forget(int64_t position)
{
    // The last run stays: it gives the rate past the end; so does the run of the point before
    // position, whose rate the tick to the point at position may still take.
    while (m_count > 1 && EndOf(0) < position) {
        m_first = (m_first + 1) % kRuns;
        --m_count;
    }
}

namespace {

// How much slower than its rate a DAC's clock may run: the latest times the DAC can have reached
// a position are moved on as for one that slow, so that they stay latest.
constexpr double kSlowestClock = 0.001;

}  // namespace

void EtherdreamPlayClock::Began(int64_t position, TimePoint sentFrom, TimePoint sentUntil)
{
    const Bound earliest{true, position, sentFrom, sentFrom};
    const Bound latest{true, position, sentUntil, sentUntil};
    m_quickest = Window{earliest, earliest};
    m_slowest = Window{latest, latest};
    m_soonest = Window{};
}

void EtherdreamPlayClock::Rebase(Bound& bound, int64_t position, const EtherdreamStreamRates& rates, bool slow)
{
    if (!bound.valid || position == bound.position) return;
    if (position < bound.position) {
        bound.valid = false;
        return;
    }
    const double seconds = rates.SecondsToPlay(bound.position, position - bound.position) * (slow ? 1 + kSlowestClock : 1);
    bound.reached += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    bound.position = position;
}

void EtherdreamPlayClock::Offer(Window& window, const Bound& offered, bool keepLatest, const EtherdreamStreamRates& rates)
{
    constexpr auto kWindow = std::chrono::milliseconds(500);
    // The windows that keep the earliest times give the latest the DAC can have reached a
    // position: they are moved on as for a slow clock, so that they still do.
    Rebase(window.use, offered.position, rates, !keepLatest);
    Rebase(window.next, offered.position, rates, !keepLatest);
    const auto kept = [&](const Bound& b) { return !b.valid || (keepLatest ? offered.reached >= b.reached : offered.reached <= b.reached); };
    if (kept(window.next)) window.next = offered;
    if (kept(window.use)) {
        window.use = offered;
    } else if (offered.since - window.use.since > kWindow) {
        window.use = window.next;
        window.next = offered;
    }
}

void EtherdreamPlayClock::Answered(int64_t position, TimePoint sentFrom, TimePoint sentUntil, TimePoint read, const EtherdreamStreamRates& rates)
{
    Offer(m_quickest, Bound{true, position, sentFrom, sentFrom}, true, rates);
    Offer(m_slowest, Bound{true, position, sentUntil, sentUntil}, false, rates);
    Offer(m_soonest, Bound{true, position, read, read}, false, rates);
}

EtherdreamPlayClock::Duration EtherdreamPlayClock::Spread() const
{
    if (!m_quickest.use.valid || !m_slowest.use.valid || m_quickest.use.position != m_slowest.use.position) return Duration::zero();
    return std::max(m_quickest.use.reached - m_slowest.use.reached, Duration::zero());
}

EtherdreamPlayClock::TimePoint EtherdreamPlayClock::Placed(Duration longestWay) const
{
    const TimePoint earliest = m_quickest.use.reached;
    // No command took longer than longestWay: the quickest took no longer than that less how
    // much longer the slowest took. A command that took more than longestWay longer than the
    // quickest shows a way slower than that, for a while at least (a network or a DAC that
    // stalled): the quickest may then have taken as much too, up to longestWay.
    const Duration spread = m_slowest.use.valid ? earliest - m_slowest.use.reached : Duration::zero();
    const Duration allowed = spread <= longestWay ? longestWay - spread : std::min(spread - longestWay, longestWay);
    TimePoint latest = earliest + allowed;
    if (m_soonest.use.valid) latest = std::min(latest, m_soonest.use.reached);
    return std::max(latest, earliest);
}
