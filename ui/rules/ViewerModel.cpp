/*
 * Holds the frame sequence with its position and playing state, and computes where the viewer's
 * parts go. The toolbar commands, Tick and the slider all move m_currentFrame, and Current turns
 * it into the frame to draw. Both ways of loading frames must keep m_lastFrame at the count minus
 * one, because wrapping and clamping rely on it.
 */
#include "ui/rules/ViewerModel.h"

#include <algorithm>

void ViewerModel::SetFrames(std::vector<LaserFrame> frames)
{
    m_frames = std::move(frames);
    m_currentFrame = 0;
    m_lastFrame = static_cast<int32_t>(m_frames.size()) - 1;
    m_playing = !m_frames.empty();
}

// Position and playing state stay as they were, so frames added to an empty sequence don't start
// it. Growing the vector can move the frames, so a pointer from Current must not be kept across
// this call.
void ViewerModel::AppendFrames(std::vector<LaserFrame>&& frames)
{
    if (frames.empty()) return;
    m_frames.insert(m_frames.end(), std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
    m_lastFrame = static_cast<int32_t>(m_frames.size()) - 1;
}

bool ViewerModel::Rewind()
{
    if (m_frames.empty()) return false;
    m_currentFrame = 0;
    return true;
}

bool ViewerModel::Back()
{
    if (m_frames.empty() || !CanBack()) return false;
    m_currentFrame = m_currentFrame == 0 ? m_lastFrame : m_currentFrame - 1;
    return true;
}

bool ViewerModel::Forward()
{
    if (m_frames.empty() || !CanForward()) return false;
    m_currentFrame = m_currentFrame >= m_lastFrame ? 0 : m_currentFrame + 1;
    return true;
}

void ViewerModel::Pause() { m_playing = false; }

void ViewerModel::Play()
{
    // Nothing to animate without frames: the timer would only show a frame that is not there.
    if (!m_frames.empty()) m_playing = true;
}

// Doesn't look at m_playing; the caller ticks only while playing. A single frame wraps to itself
// and still returns true.
bool ViewerModel::Tick()
{
    if (m_frames.empty()) return false;
    m_currentFrame = m_currentFrame >= m_lastFrame ? 0 : m_currentFrame + 1;
    return true;
}

bool ViewerModel::SliderMoved(int32_t position)
{
    if (m_frames.empty()) return false;
    // With 5 frames, position 1 gives index 0 and position 9 is held at 4.
    m_currentFrame = std::clamp(position - 1, 0, m_lastFrame);
    return true;
}

const LaserFrame* ViewerModel::Current() const
{
    if (m_frames.empty()) return nullptr;
    return &m_frames[static_cast<size_t>(std::clamp(m_currentFrame, 0, m_lastFrame))];
}

// Stacks upwards from the bottom edge. Height 600, combo 25 and toolbar 40 put the combo at 575,
// the slider at 545 and the toolbar at 505, leaving 505 for the preview.
ViewerLayout ComputeViewerLayout(int width, int height, int comboHeight, int toolbarHeight, bool hasFrames)
{
    ViewerLayout l;
    const int w = std::max(width, 0);
    const int top = height - comboHeight;
    l.combo = {0, top, w, comboHeight};
    l.barsShown = hasFrames;
    if (hasFrames) {
        const int toolbarTop = top - kViewerSliderHeight - toolbarHeight;
        l.preview = {0, 0, w, std::max(toolbarTop, 0)};
        l.toolbar = {0, toolbarTop, w, toolbarHeight};
        l.slider = {0, top - kViewerSliderHeight, w, kViewerSliderHeight};
    } else {
        l.preview = {0, 0, w, std::max(top, 0)};
    }
    return l;
}
