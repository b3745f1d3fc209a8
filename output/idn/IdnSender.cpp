#include "output/idn/IdnSender.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/Log.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kIdnDarkWait = 3s;

}  // namespace

uint32_t IdnClockMicros(const IClock& clock)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock.Now().time_since_epoch()).count();
    return static_cast<uint32_t>(us);
}

IdnSender::IdnSender(SocketAddress target, IClock& clock)
    : m_clock(clock), m_socket(Socket::Udp()), m_target(target), m_startTime(IdnClockMicros(clock))
{
}

bool IdnSender::SendFrame(std::span<const LaserPoint> points, int32_t pointRate)
{
    m_frameDuration = kIdnFrameDuration;
    m_builder.SetScanSpeed(static_cast<uint32_t>(std::clamp(pointRate, 1000, 65535)));
    if (!m_builder.Open()) return false;
    bool lit = false;
    auto put = [&](const LaserPoint& p) {
        lit = lit || (p.colour & 0xFFFFFF) != 0;
        m_builder.PutSample(p.x, p.y, uint8_t(p.colour), uint8_t(p.colour >> 8), uint8_t(p.colour >> 16));
    };
    const size_t n = points.size();
    if (n <= kIdnMaxFrameSamples) {
        for (const LaserPoint& p : points) put(p);
    } else {
        if (!m_reducedLogged) {
            m_reducedLogged = true;
            LogWarning("IDN frames of more than " + std::to_string(kIdnMaxFrameSamples) + " points are thinned to that many (a frame of " +
                       std::to_string(n) + " points came): receivers drop larger frames.");
        }
        // Evenly spread, first and last point kept.
        for (size_t i = 0; i < kIdnMaxFrameSamples; ++i) put(points[i * (n - 1) / (kIdnMaxFrameSamples - 1)]);
    }
    return PushPaced(lit);
}

bool IdnSender::SendBlank()
{
    m_frameDuration = kIdnFrameDuration;
    if (!m_builder.Open()) return false;
    m_builder.PutSample(0, 0, 0, 0, 0);
    m_builder.PutSample(0, 0, 0, 0, 0);
    return PushPaced(false);
}

bool IdnSender::PushPaced(bool lit)
{
    if (!m_builder.Ready()) {
        m_builder.Discard();
        return false;
    }
    const uint32_t wait = IdnPacingDelay(IdnClockMicros(m_clock), m_frameTimestamp, m_frameDuration, m_builder.FrameCount());
    if (wait > 0) m_clock.SleepUntil(m_clock.Now() + std::chrono::microseconds(wait));
    const auto now = m_clock.Now();
    const uint32_t timestamp = IdnClockMicros(m_clock);
    m_frameTimestamp = timestamp;
    const IClock::Duration duration = std::chrono::microseconds(m_builder.FrameDurationMicros());
    const bool sent = m_builder.Push(timestamp, [this](std::span<const uint8_t> datagram) {
        return m_socket.SendTo(datagram, m_target) == static_cast<long>(datagram.size());
    });
    if (lit) {
        // Even a frame that failed half way may be showing.
        m_lastLit = true;
        m_longestLit = std::max(m_longestLit, duration);
    } else if (sent) {
        // The server finishes the pass it is on (at most the longest lit frame), then scans this;
        // a dark frame after a dark one changes nothing of that.
        m_lastLit = false;
        m_darkFrom = std::max(m_darkFrom, now + m_longestLit + duration);
        m_longestLit = {};
    }
    return sent;
}

bool IdnSender::EndDark()
{
    if (m_builder.FrameCount() == 0) return true;
    if (m_lastLit && !SendBlank()) return false;
    const auto deadline = m_clock.Now() + kIdnDarkWait;
    for (;;) {
        const auto now = m_clock.Now();
        if (m_darkFrom <= now) return true;
        if (now >= deadline) return false;
        // While the server scans the last lit frame to its end, the dark frame goes again at the
        // frame pace: a receiver that hears nothing for its link time-out (commonly 1 s) drops the
        // link, and the close would come too late.
        const auto wake = std::min(m_darkFrom, deadline);
        const auto slot = now + std::chrono::microseconds(IdnPacingDelay(IdnClockMicros(m_clock), m_frameTimestamp, m_frameDuration, m_builder.FrameCount()));
        if (slot >= wake) {
            m_clock.SleepUntil(wake);
            continue;
        }
        if (!SendBlank()) return false;
    }
}

bool IdnSender::Close()
{
    return m_builder.Close(IdnClockMicros(m_clock), [this](std::span<const uint8_t> datagram) {
        return m_socket.SendTo(datagram, m_target) == static_cast<long>(datagram.size());
    });
}
