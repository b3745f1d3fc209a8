// The playlist frame's viewer: the preview over a position slider in whole seconds of the show
// (always shown, 30 pixels high) above the projector list. While the user drags the slider the
// play time does not move it; when the user lets it go the frame is asked to seek there. UI
// thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/Viewer.h"

class CPlaylistViewer : public CViewer {
public:
    static constexpr int kSliderHeight = 30;

    explicit CPlaylistViewer(wxWindow* parent);

    // Called with the slider's position (seconds) when the user releases it.
    void SetSeekHandler(std::function<void(int32_t seconds)> seek) { m_seek = std::move(seek); }
    bool Tracking() const { return m_tracking; }

    // The play time moved: the slider follows unless the user holds it.
    void ShowTime(int32_t timeMs);
    void SetPosition(int32_t seconds);
    void SetRangeSeconds(int32_t maximum);

    void RecalcLayout() override;
    // The slider here is a position, not a frame of a sequence.
    void OnSliderScroll() override {}

    // A scroll event of the slider: a release ends tracking and seeks once; anything else
    // (dragging, keys, clicks on the track) is tracking.
    void OnScroll(wxScrollEvent& event);

private:
    bool m_tracking = false;
    std::function<void(int32_t)> m_seek;
};
