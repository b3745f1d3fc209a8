#include "output/etherdream/EtherdreamPlayClock.h"

#include <algorithm>
#include <cmath>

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
    for (int i = 0; i + 1 < m_count; ++i) {
        const int64_t end = EndOf(i);
        if (position >= end) continue;
        position = std::max(position, At(i).start);
        const int rate = std::max(At(i).rate, 1);
        const double needed = static_cast<double>(end - position) / rate;
        if (left < needed) return played + static_cast<int64_t>(std::floor(left * rate));
        played += end - position;
        left -= needed;
        position = end;
    }
    // The last run goes on past the end.
    const int rate = std::max(At(m_count - 1).rate, 1);
    return played + static_cast<int64_t>(std::min(std::floor(left * rate), 1e12));
}

double EtherdreamStreamRates::SecondsToPlay(int64_t from, int64_t points) const
{
    if (m_count == 0 || points <= 0) return 0;
    double seconds = 0;
    int64_t position = from;
    int64_t left = points;
    for (int i = 0; i + 1 < m_count; ++i) {
        const int64_t end = EndOf(i);
        if (position >= end) continue;
        position = std::max(position, At(i).start);
        const int64_t n = std::min(left, end - position);
        seconds += static_cast<double>(n) / std::max(At(i).rate, 1);
        left -= n;
        position += n;
        if (left == 0) return seconds;
    }
    // The last run goes on past the end.
    return seconds + static_cast<double>(left) / std::max(At(m_count - 1).rate, 1);
}

int EtherdreamStreamRates::RateAt(int64_t position) const
{
    for (int i = 0; i < m_count; ++i)
        if (position < EndOf(i) || i + 1 == m_count) return At(i).rate;
    return 0;
}

void EtherdreamStreamRates::Forget(int64_t position)
{
    // The last run stays: it gives the rate past the end.
    while (m_count > 1 && EndOf(0) <= position) {
        m_first = (m_first + 1) % kRuns;
        --m_count;
    }
}

namespace {

// How much slower than its rate a DAC's clock may run: the latest times the DAC can have reached
// a position are moved on as for one that slow, so that they stay latest.
constexpr double kSlowestClock = 0.001;

}  // namespace

void EtherdreamPlayClock::Began(int64_t position, TimePoint sent)
{
    const Bound begin{true, position, sent, sent};
    m_quickest = m_slowest = Window{begin, begin};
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

void EtherdreamPlayClock::Answered(int64_t position, TimePoint sent, TimePoint read, const EtherdreamStreamRates& rates)
{
    const Bound bySending{true, position, sent, sent};
    Offer(m_quickest, bySending, true, rates);
    Offer(m_slowest, bySending, false, rates);
    Offer(m_soonest, Bound{true, position, read, read}, false, rates);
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
