// The rules of the frame viewer, without the toolkit: the animated sequence (current and last
// frame, playing or paused, the play toolbar's commands and when they are enabled, the slider's
// numbering from 1) and the layout of the preview, toolbar, slider and projector list. CViewer
// forwards its input here and shows the result. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/LaserFrame.h"

class ViewerModel {
public:
    // A new sequence; it plays from frame 0 when it has frames.
    void SetFrames(std::vector<LaserFrame> frames);
    // Frames read later are added at the end; the animation goes on.
    void AppendFrames(std::vector<LaserFrame>&& frames);

    // The play toolbar. Each returns true when another frame is now shown.
    bool Rewind();
    bool Back();
    bool Forward();
    void Pause();
    void Play();
    // One animation tick: the next frame, after the last one the first again.
    bool Tick();
    // The slider moved to position (1 to the frame count).
    bool SliderMoved(int32_t position);

    bool CanRewind() const { return true; }
    bool CanBack() const { return !m_playing; }
    bool CanPause() const { return m_playing; }
    bool CanPlay() const { return !m_playing; }
    bool CanForward() const { return !m_playing; }

    bool HasFrames() const { return !m_frames.empty(); }
    bool Playing() const { return m_playing; }
    int32_t CurrentIndex() const { return m_currentFrame; }
    int32_t LastIndex() const { return m_lastFrame; }
    int32_t FrameCount() const { return static_cast<int32_t>(m_frames.size()); }
    int32_t SliderPosition() const { return m_currentFrame + 1; }
    // The frame shown, or null without frames.
    const LaserFrame* Current() const;
    const std::vector<LaserFrame>& Frames() const { return m_frames; }

private:
    std::vector<LaserFrame> m_frames;
    int32_t m_currentFrame = 0;
    int32_t m_lastFrame = 0;
    bool m_playing = false;
};

struct ViewerRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ViewerRect&) const = default;
};

struct ViewerLayout {
    ViewerRect preview;
    ViewerRect toolbar;
    ViewerRect slider;
    ViewerRect combo;
    bool barsShown = false;  // toolbar and slider
};

inline constexpr int kViewerSliderHeight = 30;

// The projector list along the bottom; with frames the slider above it and the toolbar above
// the slider; the preview takes what is left at the top.
ViewerLayout ComputeViewerLayout(int width, int height, int comboHeight, int toolbarHeight, bool hasFrames);
