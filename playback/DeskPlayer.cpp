/*
 * Turns slider positions into output settings and runs a worker thread that plays one clip through
 * them at a fixed pace. Sliders write atomics in DeskControlValues, which each pass with a clip
 * loads afresh, so a move shows from the next frame without a lock. Clip, source pointer and frame
 * index change together under m_clipMutex. The worker holds that mutex just long enough to copy
 * one frame, then applies the effects and calls the sink.
 */
#include "playback/DeskPlayer.h"

#include <exception>

#include "model/GeometricEffects.h"
#include "platform/Log.h"

// The reset position 127 gives value 128, and 128 * 512 - 65535 = 1, so reset lands one unit off
// centre.
float DeskPanFromSlider(int32_t v) { return static_cast<float>(v * 512 - 65535); }

// Truncation makes both middle values rest at zero: 127 gives about -0.7 and 128 about 0.7, and
// both become 0.
int32_t DeskRotationFromSlider(int32_t v) {
    const float degrees = static_cast<float>(v) * 1.4117647f - 180.0f;
    return static_cast<int32_t>(degrees);
}

float DeskZoomFromSlider(int32_t v) { return static_cast<float>(v) * (1.0f / 255.0f); }

void ApplyDeskSlider(DeskControlValues& values, int32_t sliderId, int32_t value) {
    switch (static_cast<DeskSlider>(sliderId)) {
        case DeskSlider::PanX: values.panX.store(DeskPanFromSlider(value)); break;
        case DeskSlider::PanY: values.panY.store(DeskPanFromSlider(value)); break;
        case DeskSlider::Rotate: values.rotation.store(DeskRotationFromSlider(value)); break;
        case DeskSlider::Zoom: values.zoom.store(DeskZoomFromSlider(value)); break;
        case DeskSlider::Intensity: break;
        default: break;
    }
}

// The chain is built from the same two effect objects, so ApplyDeskControls can change them
// through rotate and scale.
DeskEffects::DeskEffects()
    : rotate(std::make_shared<CRotateToAngle>(0, 0, 0)),
      scale(std::make_shared<CScaleTranslate>(100.0f, 100.0f, PointF{0, 0}, 0.5f, 0.5f, PointF{0, 0}, false,
                                              RepeatType::None)),
      chain{rotate, scale} {}

void ApplyDeskControls(const LaserFrame& frame, const DeskControlValues& values, LaserFrame& out,
                       DeskEffects& effects) {
    effects.rotate->xDegreesFinal = values.rotationX.load();
    effects.rotate->yDegreesFinal = values.rotationY.load();
    effects.rotate->zDegreesFinal = values.rotation.load();
    // Loaded once so that both axes get the same scale even if the slider moves meanwhile.
    const float zoom = values.zoom.load();
    effects.scale->x2Scale = zoom;
    effects.scale->y2Scale = zoom;
    effects.scale->EndCenter = PointF{values.panX.load(), values.panY.load()};
    // One frame of one: every effect shows its end state.
    ApplyEffectChain(frame, effects.chain, -1, 1, 1, 30, out, effects.buffers);
}

DeskRect DeskClipButtonRect(int32_t index, int32_t cx, int32_t cy) {
    // 45 is the nine gaps between ten columns, 15 the three between four rows. With cx 1045 and cy
    // 415, index 13 gives column 3, row 1: x 315, y 105, 100 by 100.
    const int32_t width = (cx - 45) / kDeskColumns;
    const int32_t height = (cy - 15) / kDeskRows;
    const int32_t column = index % kDeskColumns;
    const int32_t row = index / kDeskColumns;
    return DeskRect{column * (width + kDeskGap), row * (height + kDeskGap), width, height};
}

DeskRect DeskTrackRect(int32_t cx, int32_t cy, int32_t thumbWidth) {
    return DeskRect{(cx - thumbWidth) / 2, 25, thumbWidth, cy - 90};
}
DeskRect DeskValueLabelRect(int32_t cx, int32_t cy) { return DeskRect{0, cy - 30, cx, 25}; }
DeskRect DeskNameLabelRect(int32_t cx) { return DeskRect{0, 0, cx, 25}; }

CDeskPlayer::CDeskPlayer(const DeskControlValues& values, IDeskFrameSink& sink, IClock& clock)
    : m_values(values), m_sink(sink), m_clock(clock), m_stop(clock) {
    // Started in the body, once every member the worker uses is initialised.
    m_thread = std::thread([this] { Run(); });
}

CDeskPlayer::~CDeskPlayer() { Stop(); }

void CDeskPlayer::Stop() {
    m_stop.Set();
    if (m_thread.joinable()) m_thread.join();
}

void CDeskPlayer::SelectClip(const DeskClip* source) {
    // The copy is made outside the lock; the old one is freed outside it too.
    std::shared_ptr<const DeskClip> copy = source ? std::make_shared<const DeskClip>(*source) : nullptr;
    {
        std::lock_guard lock(m_clipMutex);
        m_clip.swap(copy);
        m_source = source;
        m_frameIndex = 0;
    }
}

void CDeskPlayer::ClipChanged(const DeskClip* source) {
    {
        std::lock_guard lock(m_clipMutex);
        if (!source || source != m_source) return;
    }
    std::shared_ptr<const DeskClip> copy = std::make_shared<const DeskClip>(*source);
    std::lock_guard lock(m_clipMutex);
    // The selection may have changed while the copy was made unlocked.
    if (source != m_source) return;
    m_clip.swap(copy);
    // Playback otherwise continues in place: index 7 stays with ten new frames but restarts with
    // five.
    if (m_frameIndex >= m_clip->size()) m_frameIndex = 0;
}

const DeskClip* CDeskPlayer::Source() const {
    std::lock_guard lock(m_clipMutex);
    return m_source;
}

bool CDeskPlayer::Pass(LaserFrame& work, LaserFrame& out, DeskEffects& effects) {
    {
        std::lock_guard lock(m_clipMutex);
        if (!m_clip) return false;
        if (m_clip->empty()) {
            // An empty clip still sends a frame, a blank one, whereas no clip sends nothing.
            work.points.clear();
            work.isEmpty = true;
        } else {
            if (m_frameIndex >= m_clip->size()) m_frameIndex = 0;
            work = (*m_clip)[m_frameIndex];
            if (++m_frameIndex >= m_clip->size()) m_frameIndex = 0;
        }
    }
    ApplyDeskControls(work, m_values, out, effects);
    m_sink.DeskFrame(out);
    return true;
}

void CDeskPlayer::Run() noexcept {
    LaserFrame work;
    LaserFrame out;
    DeskEffects effects;
    auto next = m_clock.Now() + kPeriod;
    while (!m_stop.WaitUntil(next)) {
        try {
            Pass(work, out, effects);
        } catch (const std::exception& e) {
            LogError(std::string("Desk player: ") + e.what());
        }
        m_passes.fetch_add(1);
        next += kPeriod;
        const auto now = m_clock.Now();
        // A late worker drops the missed time instead of catching up in a burst: due at 66 ms but
        // finished at 80, it continues from 80.
        if (next < now) next = now;
    }
}
