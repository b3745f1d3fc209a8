/*
 * Pairs the data of one drag with the token that names it, both changed under one mutex. Begin
 * replaces the pair, while Find and End act only when the caller's token equals the stored one.
 * Active and Current look at the slot without a token.
 */
#include "ui/rules/CurrentDrag.h"

#include <unistd.h>

std::string DragFormatName(DragKind kind)
{
    switch (kind) {
    case DragKind::IldaControl: return "application/x-korvantel-ilda-control";
    case DragKind::AnimationElement: return "application/x-korvantel-animation-element";
    case DragKind::DmxElement: return "application/x-korvantel-dmx-element";
    case DragKind::TtlElement: return "application/x-korvantel-ttl-element";
    case DragKind::EffectElement: return "application/x-korvantel-effect-element";
    case DragKind::CueTime: return "application/x-korvantel-cue-time";
    }
    return "application/x-korvantel-unknown";
}

std::string CurrentDragSlot::Begin(DropData data)
{
    std::lock_guard lock(m_mutex);
    std::string token = std::to_string(::getpid());
    token += ':';
    // The serial sets apart two drags of the same kind: in process 4120, kind 512 gives
    // "4120:1:512" first and "4120:2:512" next.
    token += std::to_string(m_nextSerial++);
    token += ':';
    token += std::to_string(static_cast<uint32_t>(data.kind));
    if (data.kind == DragKind::CueTime) {
        token += ':';
        token += std::to_string(data.cueTime);
    }
    // Moved only now, as the token is built from its kind and time.
    m_data = std::move(data);
    m_token = token;
    return token;
}

std::optional<DropData> CurrentDragSlot::Find(std::string_view token) const
{
    std::lock_guard lock(m_mutex);
    // The whole token must match: process, serial, kind (and a cue's time).
    if (!m_data || token.empty() || token != m_token) return std::nullopt;
    // A copy made under the lock, so it outlasts a later End.
    return m_data;
}

void CurrentDragSlot::End(std::string_view token)
{
    std::lock_guard lock(m_mutex);
    // A late End of a replaced drag leaves the newer one in place.
    if (m_data && token == m_token) {
        m_data.reset();
        m_token.clear();
    }
}

bool CurrentDragSlot::Active() const
{
    std::lock_guard lock(m_mutex);
    return m_data.has_value();
}

std::optional<DropData> CurrentDragSlot::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_data;
}

CurrentDragSlot& CurrentDrag()
{
    static CurrentDragSlot slot;
    return slot;
}
