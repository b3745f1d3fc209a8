// The drag in progress in this process and the opaque token that its drag data carries:
// "<process id>:<serial>:<kind>" (a cue drag also ":<time>"). The side that starts a drag puts
// the dragged object into the one current-drag slot, which keeps it alive until the drag ends;
// a drop accepts only the token of the current drag of this process, so data from another
// process, a finished drag or malformed text finds nothing. The private drag formats (one MIME
// type per kind) are named here too. UI thread (the drag loop runs on it); guarded anyway.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "timeline/DropData.h"

// The MIME type of a kind's drag data.
std::string DragFormatName(DragKind kind);
// Every kind, in format order (512 ... 517).
inline constexpr DragKind kAllDragKinds[] = {DragKind::IldaControl,  DragKind::AnimationElement, DragKind::DmxElement,
                                             DragKind::TtlElement,   DragKind::EffectElement,    DragKind::CueTime};

class CurrentDragSlot {
public:
    // Makes data the current drag (replacing any) and returns its token.
    std::string Begin(DropData data);
    // The current drag's data when token is its token, else nothing.
    std::optional<DropData> Find(std::string_view token) const;
    // Ends the drag of that token (nothing when another drag is current).
    void End(std::string_view token);
    bool Active() const;
    // The current drag's data, for answering a drag over before its data can be read.
    std::optional<DropData> Current() const;

private:
    mutable std::mutex m_mutex;
    uint64_t m_nextSerial = 1;
    std::optional<DropData> m_data;  // guarded by m_mutex
    std::string m_token;             // guarded by m_mutex
};

// The slot of this process.
CurrentDragSlot& CurrentDrag();

// Ends the drag of a token when it goes out of scope.
class DragScope {
public:
    explicit DragScope(DropData data) : m_token(CurrentDrag().Begin(std::move(data))) {}
    ~DragScope() { CurrentDrag().End(m_token); }
    DragScope(const DragScope&) = delete;
    DragScope& operator=(const DragScope&) = delete;
    const std::string& Token() const { return m_token; }

private:
    std::string m_token;
};
