#include "output/idn/IdnSender.h"

#include <algorithm>
#include <chrono>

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
    if (!m_builder.Open(IdnClockMicros(m_clock))) return false;
    for (const LaserPoint& p : points)
        m_builder.PutSample(p.x, p.y, uint8_t(p.colour), uint8_t(p.colour >> 8), uint8_t(p.colour >> 16));
    return PushPaced();
}

bool IdnSender::SendBlank()
{
    m_frameDuration = kIdnFrameDuration;
    if (!m_builder.Open(IdnClockMicros(m_clock))) return false;
    m_builder.PutSample(0, 0, 0, 0, 0);
    m_builder.PutSample(0, 0, 0, 0, 0);
    return PushPaced();
}

bool IdnSender::PushPaced()
{
    if (!m_builder.Ready()) {
        m_builder.Discard();
        return false;
    }
    const uint32_t wait = IdnPacingDelay(IdnClockMicros(m_clock), m_frameTimestamp, m_frameDuration, m_builder.FrameCount());
    if (wait > 0) m_clock.SleepUntil(m_clock.Now() + std::chrono::microseconds(wait));
    const uint32_t timestamp = IdnClockMicros(m_clock);
    m_frameTimestamp = timestamp;
    return m_builder.Push(timestamp, [this](std::span<const uint8_t> datagram) {
        return m_socket.SendTo(datagram, m_target) == static_cast<long>(datagram.size());
    });
}

bool IdnSender::Close()
{
    return m_builder.Close(IdnClockMicros(m_clock), [this](std::span<const uint8_t> datagram) {
        return m_socket.SendTo(datagram, m_target) == static_cast<long>(datagram.size());
    });
}
