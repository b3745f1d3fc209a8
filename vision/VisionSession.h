// What the vision frame runs, without windows: the live settings its worker reads, the rules of
// the configuration window's controls (each change goes into the document and the live
// settings), the worker that traces continuously, the recorder and its ILDA file, and the
// fitting of an image into a pane. The worker thread reads the live settings (atomics) and the
// region (under its mutex); everything else runs on the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/LaserFrame.h"
#include "vision/Capture.h"
#include "vision/VisionFile.h"

struct VisionLiveSettings {
    std::atomic<int32_t> kernel{5};        // Gaussian kernel of the grab
    std::atomic<int32_t> workType{0};      // VisionWorkType code
    std::atomic<int32_t> sourceType{0};    // VisionSourceType code
    std::atomic<int32_t> lowThreshold{30};  // Edges, Contours: threshold; Centerline: block size
    std::atomic<double> factor{2.5};       // Edges: high = low x factor; Centerline: constant C
    std::atomic<int32_t> minLength{10};    // points
    std::atomic<bool> invert{false};       // Centerline
    std::atomic<int32_t> spiralSpacing{5};  // pixels
    std::atomic<int32_t> spiralSize{60};    // laser units per pixel
};

// The live settings of a work type from the document (Spiral leaves the tracer settings alone).
void LoadLiveSettings(const CVisionFile& document, VisionWorkType type, VisionLiveSettings& live);

// Work type <-> item of the type combo ("Edges", "Centerline", "Contours", "Spiral"); -1 for
// codes the combo does not offer. Source <-> item of the source combo ("Camera", "Desktop",
// "Video": the document's media file).
int WorkTypeComboItem(VisionWorkType type);
VisionWorkType WorkTypeFromComboItem(int item);
int SourceComboItem(VisionSourceType type);

// What the configuration window shows for a work type: visibility, ranges and positions.
struct VisionControlLayout {
    bool spiral = false;      // spacing and size visible; kernel, low, high and length hidden
    bool highVisible = false;  // Edges and Centerline
    bool invertVisible = false;
    bool invertChecked = false;
    int kernel = 0;
    int low = 0, lowMax = 255;
    int high = 0, highMax = 40;
    int length = 0, lengthMin = 0;
    int spacing = 5, size = 60;
};
VisionControlLayout LayoutForWorkType(const CVisionFile& document, VisionWorkType type);

// The configuration window's control handlers with the frame's answers to them: each writes the
// document (marking it modified) and updates the live settings.
class CVisionControls {
public:
    CVisionControls(CVisionFile& document, VisionLiveSettings& live) : m_document(document), m_live(live) {}

    void WorkTypeItemChosen(int item);
    void SourceItemChosen(int item);  // Camera, Desktop or Video
    // The media file the Video source plays.
    void MediaFileChosen(const std::wstring& path);
    void KernelSlider(int v);         // kernel 2v + 1
    void LowSlider(int v);            // Centerline: block size 2v + 3
    void HighSlider(int v);           // Edges: factor v / 10; Centerline: C = v
    void LengthSlider(int v);
    void SpacingSlider(int v);
    void SizeSlider(int v);
    void InvertClicked(bool on);
    // A rectangle chosen on the desktop: kept in the document while the source is Desktop.
    void RegionChosen(const VisionRect& region);

private:
    CVisionFile& m_document;
    VisionLiveSettings& m_live;
};

// Collects every shown frame between Start and Stop; stops itself at kMaxFrames.
class CVisionRecorder {
public:
    static constexpr size_t kMaxFrames = 18000;  // about ten minutes at 30 frames a second

    void Start();
    // Appends while recording; true when this frame filled the recording (it stops then).
    bool Append(const std::vector<LaserPoint>& points);
    void Stop() { m_recording = false; }
    bool Recording() const { return m_recording; }
    const std::vector<std::vector<LaserPoint>>& Frames() const { return m_frames; }

private:
    bool m_recording = false;
    std::vector<std::vector<LaserPoint>> m_frames;
};

// Writes the frames as an ILDA file of format 0, 1, 4 or 5 through a temporary file renamed over
// path; a failure leaves an old file intact and throws.
void SaveRecordingAsIlda(const std::vector<std::vector<LaserPoint>>& frames, const std::wstring& path, int formatCode);

// Traces with the live settings until stopped, publishing each pass's points; every OpenCV or
// standard exception of a pass is logged once, publishes nothing and the next pass follows.
class CVisionWorker {
public:
    CVisionWorker(CCapture& capture, const VisionLiveSettings& live) : m_capture(capture), m_live(live) {}
    ~CVisionWorker() { Stop(); }
    CVisionWorker(const CVisionWorker&) = delete;
    CVisionWorker& operator=(const CVisionWorker&) = delete;

    void Start();
    void Stop();  // signals and joins
    void SetRegion(const VisionRect& region);
    VisionRect Region() const;
    // The newest result (copied under the output mutex); passes counts the published passes.
    std::vector<LaserPoint> Newest() const;
    uint64_t Passes() const { return m_passes; }

    // One pass on the calling thread (the worker's body; tests call it directly).
    std::vector<LaserPoint> TraceOnce();

private:
    void Run() noexcept;

    CCapture& m_capture;
    const VisionLiveSettings& m_live;
    mutable std::mutex m_regionMutex;  // guards m_region
    VisionRect m_region;
    mutable std::mutex m_outputMutex;  // guards m_newest
    std::vector<LaserPoint> m_newest;
    std::atomic<uint64_t> m_passes{0};
    std::mutex m_stopMutex;  // guards m_stop for the wait
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_errorLogged = false;  // worker thread only
    std::thread m_thread;
};

// The destination of a cols x rows image fitted into a width x height pane keeping its aspect
// and centred (x, y, width, height).
struct FitRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FitRect&) const = default;
};
FitRect FitImage(int paneWidth, int paneHeight, int cols, int rows);
