// The rules of the interactive desk window: the slider mappings (slider values 0-255, pan in
// LaserPoint units, rotation in degrees, zoom as a scale factor), the layout of the clip grid and
// of the "Controls" pane in pixels, and CDeskPlayer, the worker that plays the clicked clip about
// 30 frames a second through the desk's effects. The UI thread selects and replaces clips and
// moves sliders; the worker reads the slider values as atomics and hands each frame to an
// IDeskFrameSink on its own thread (the sink must not touch windows).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/LaserFrame.h"
#include "model/Effect.h"
#include "platform/Clock.h"
#include "playback/InteractiveFile.h"

// Slider ids of the "Controls" pane.
enum class DeskSlider : int32_t {
    PanX = 1,
    PanY = 2,
    Rotate = 3,
    Intensity = 4,
    Zoom = 5,
};

// Value v (0-255) of the pan sliders: -65535 to +65025.
float DeskPanFromSlider(int32_t v);
// Value v of "Rotate": -180 to +180 degrees, truncated toward zero.
int32_t DeskRotationFromSlider(int32_t v);
// Value v of "Zoom": 0.0 to 1.0.
float DeskZoomFromSlider(int32_t v);

// The desk's output settings, written by the UI thread and read by the worker.
struct DeskControlValues {
    std::atomic<float> zoom{0.5f};
    std::atomic<float> panX{0.0f};
    std::atomic<float> panY{0.0f};
    std::atomic<int32_t> rotationX{0};  // no control changes it
    std::atomic<int32_t> rotationY{0};  // no control changes it
    std::atomic<int32_t> rotation{0};   // in the picture plane
};
// A slider moved to v; "Intensity" and unknown ids change nothing.
void ApplyDeskSlider(DeskControlValues& values, int32_t sliderId, int32_t value);

class CRotateToAngle;
class CScaleTranslate;

// The two effects of the desk, made once per thread so that a pass allocates nothing.
struct DeskEffects {
    DeskEffects();
    std::shared_ptr<CRotateToAngle> rotate;
    std::shared_ptr<CScaleTranslate> scale;
    EffectChain chain;
    EffectChainBuffers buffers;
};

// frame turned by the rotations, then scaled by zoom about the field's centre and moved by the pan.
void ApplyDeskControls(const LaserFrame& frame, const DeskControlValues& values, LaserFrame& out,
                       DeskEffects& effects);

struct DeskRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const DeskRect&) const = default;
};

// Clip buttons: 10 columns by 4 rows, 5 pixels apart, in a page of cx by cy pixels.
constexpr int32_t kDeskColumns = 10;
constexpr int32_t kDeskRows = 4;
constexpr int32_t kDeskGap = 5;
DeskRect DeskClipButtonRect(int32_t index, int32_t cx, int32_t cy);

// The "Controls" pane: five sliders 105 pixels wide, side by side.
constexpr int32_t kDeskSliderWidth = 105;
struct DeskSliderDef {
    const wchar_t* name;
    int32_t id;
    int32_t left;
};
inline constexpr DeskSliderDef kDeskSliders[] = {
    {L"Zoom", 5, 0}, {L"Pan X", 1, 105}, {L"Pan Y", 2, 210}, {L"Rotate", 3, 315}, {L"Intensity", 4, 420},
};
// The trackbar runs 0-255 with 255 at the top; the value is 255 - position.
constexpr int32_t kDeskSliderResetPosition = 127;
inline int32_t DeskSliderValue(int32_t trackPosition) { return 255 - trackPosition; }
// Inside one slider control of cx by cy pixels.
DeskRect DeskTrackRect(int32_t cx, int32_t cy, int32_t thumbWidth);
DeskRect DeskValueLabelRect(int32_t cx, int32_t cy);
DeskRect DeskNameLabelRect(int32_t cx);

// Receives every frame the worker plays, on the worker's thread.
class IDeskFrameSink {
public:
    virtual ~IDeskFrameSink() = default;
    virtual void DeskFrame(const LaserFrame& frame) = 0;
};

class CDeskPlayer {
public:
    static constexpr std::chrono::milliseconds kPeriod{33};

    // Starts the worker; it plays nothing until a clip is selected. sink and clock outlive it.
    CDeskPlayer(const DeskControlValues& values, IDeskFrameSink& sink, IClock& clock = SteadyClock());
    // Stops the worker.
    ~CDeskPlayer();
    CDeskPlayer(const CDeskPlayer&) = delete;
    CDeskPlayer& operator=(const CDeskPlayer&) = delete;

    // Plays a copy of clip from its first frame; null stops playing (the sink keeps the last
    // frame). source identifies the clip for ClipChanged.
    void SelectClip(const DeskClip* source);
    // The clip at source was replaced: when it is the one playing, the worker takes the new
    // frames, and a frame index past their end starts them again at frame 0.
    void ClipChanged(const DeskClip* source);
    // Signals the worker and joins it; idempotent.
    void Stop();

    // For tests: the passes the worker has made.
    uint64_t Passes() const { return m_passes.load(); }
    const DeskClip* Source() const;

private:
    void Run() noexcept;
    // One pass: the next frame of the clip to the sink; false when no clip plays.
    bool Pass(LaserFrame& work, LaserFrame& out, DeskEffects& effects);

    const DeskControlValues& m_values;
    IDeskFrameSink& m_sink;
    IClock& m_clock;
    ClockEvent m_stop;
    mutable std::mutex m_clipMutex;                  // guards m_clip, m_source and m_frameIndex
    std::shared_ptr<const DeskClip> m_clip;          // the worker's copy of the playing clip
    const DeskClip* m_source = nullptr;              // the clip it was copied from
    size_t m_frameIndex = 0;
    std::atomic<uint64_t> m_passes{0};
    std::thread m_thread;
};
