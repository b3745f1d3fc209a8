/*
 * Turns choices made in the configuration window into tracing settings, traces on a thread of its
 * own, and records and saves the points. The control handlers carry a change into the document and
 * into the atomics of VisionLiveSettings; the worker loads those at its next pass and calls the
 * matching tracer of CCapture. The result is moved into a vector under a mutex, and Newest copies
 * it out. The recorder collects what its owner passes to Append, and SaveRecordingAsIlda writes
 * such frames to disk. Slider positions differ from stored values, so LayoutForWorkType and the
 * slider handlers must stay inverse to each other.
 */
#include "vision/VisionSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/IldaFile.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

// Copies stored values, not slider positions. The live workType and sourceType are left alone, so
// the caller sets them itself. Contours writes no factor; the old one stays, and TraceContours is
// not given it.
void LoadLiveSettings(const CVisionFile& d, VisionWorkType type, VisionLiveSettings& live)
{
    switch (type) {
    case VisionWorkType::Edges:
        live.kernel = d.edgeKern;
        live.lowThreshold = d.edgeLowThreshold;
        live.factor = d.thresholdFactor;
        live.minLength = d.edgeMinLineLength;
        break;
    case VisionWorkType::Contours:
        live.kernel = d.contourKern;
        live.lowThreshold = d.contourLowThreshold;
        live.minLength = d.contourMinLineLength;
        break;
    case VisionWorkType::Centerline:
        live.kernel = d.centerlineKern;
        live.lowThreshold = d.centerlineThresholdKern;
        live.factor = d.centerlineC;
        live.minLength = d.centerlineMinLineLength;
        live.invert = d.centerlineInvert;
        break;
    case VisionWorkType::Spiral:
        live.spiralSpacing = d.spiralSpacing;
        live.spiralSize = d.spiralSize;
        break;
    default: break;
    }
}

int WorkTypeComboItem(VisionWorkType type)
{
    switch (type) {
    case VisionWorkType::Edges: return 0;
    case VisionWorkType::Centerline: return 1;
    case VisionWorkType::Contours: return 2;
    case VisionWorkType::Spiral: return 3;
    default: return -1;
    }
}

VisionWorkType WorkTypeFromComboItem(int item)
{
    // The order must mirror WorkTypeComboItem: item 1 is Centerline in both. An item outside 0 to
    // 3, such as -1 for no selection, gives Edges.
    constexpr VisionWorkType kTypes[] = {VisionWorkType::Edges, VisionWorkType::Centerline, VisionWorkType::Contours, VisionWorkType::Spiral};
    return item >= 0 && item < 4 ? kTypes[item] : VisionWorkType::Edges;
}

int SourceComboItem(VisionSourceType type)
{
    if (type == VisionSourceType::Camera) return 0;
    if (type == VisionSourceType::Desktop) return 1;
    if (type == VisionSourceType::Video) return 2;
    return -1;
}

VisionControlLayout LayoutForWorkType(const CVisionFile& d, VisionWorkType type)
{
    VisionControlLayout layout;
    layout.spiral = type == VisionWorkType::Spiral;
    layout.highVisible = type == VisionWorkType::Edges || type == VisionWorkType::Centerline;
    layout.invertVisible = type == VisionWorkType::Centerline;
    // Centerline's low slider counts steps of block size, so its end position 20 already means 2 *
    // 20 + 3 = 43.
    layout.lowMax = type == VisionWorkType::Centerline ? 20 : 255;
    layout.highMax = type == VisionWorkType::Centerline ? 20 : 40;
    layout.spacing = d.spiralSpacing;
    layout.size = d.spiralSize;
    switch (type) {
    case VisionWorkType::Edges:
        // Inverse of KernelSlider: a stored kernel of 5 stands at position 2, and position 2 gives
        // 2 * 2 + 1 = 5 again.
        layout.kernel = (d.edgeKern - 1) / 2;
        layout.low = d.edgeLowThreshold;
        // The slider holds tenths, so a factor of 2.5 stands at 25. The clamp comes before the
        // cast because converting a double beyond the range of int is undefined.
        layout.high = static_cast<int>(std::clamp(d.thresholdFactor * 10, 0.0, 1e9));
        layout.length = d.edgeMinLineLength;
        break;
    case VisionWorkType::Contours:
        layout.kernel = (d.contourKern - 1) / 2;
        layout.low = d.contourLowThreshold;
        layout.lengthMin = 1;
        layout.length = d.contourMinLineLength;
        break;
    case VisionWorkType::Centerline:
        layout.kernel = (d.centerlineKern - 1) / 2;
        // Inverse of LowSlider: block size 11 stands at position 4, and 2 * 4 + 3 is 11 again.
        layout.low = (d.centerlineThresholdKern - 3) / 2;
        // The cast drops the fraction: a stored 2.7 shows as 2, while the document keeps 2.7 until
        // the slider is moved.
        layout.high = static_cast<int>(std::clamp(d.centerlineC, 0.0, 1e9));
        layout.length = d.centerlineMinLineLength;
        layout.invertChecked = d.centerlineInvert;
        break;
    default: break;
    }
    return layout;
}

// The document keeps separate values for each work type, but the live settings have one shared
// set. Switching therefore reloads that set, and going back to a type brings its own values back.
void CVisionControls::WorkTypeItemChosen(int item)
{
    const VisionWorkType type = WorkTypeFromComboItem(item);
    m_document.workType = type;
    m_document.modified = true;
    m_live.workType = static_cast<int32_t>(type);
    LoadLiveSettings(m_document, type, m_live);
}

void CVisionControls::SourceItemChosen(int item)
{
    // Items other than 1 and 2 mean Camera, -1 included.
    const VisionSourceType source = item == 1   ? VisionSourceType::Desktop
                                    : item == 2 ? VisionSourceType::Video
                                                : VisionSourceType::Camera;
    m_document.sourceType = source;
    m_document.modified = true;
    m_live.sourceType = static_cast<int32_t>(source);
}

void CVisionControls::MediaFileChosen(const std::wstring& path)
{
    m_document.mediaFile = path;
    m_document.modified = true;
}

void CVisionControls::KernelSlider(int v)
{
    // Odd by construction, as OpenCV requires of a Gaussian kernel: positions 0, 1 and 2 give 1, 3
    // and 5.
    const int32_t k = 2 * v + 1;
    if (m_document.workType == VisionWorkType::Edges) m_document.edgeKern = k;
    else if (m_document.workType == VisionWorkType::Contours) m_document.contourKern = k;
    else m_document.centerlineKern = k;
    m_document.modified = true;
    m_live.kernel = k;
}

void CVisionControls::LowSlider(int v)
{
    if (m_document.workType == VisionWorkType::Edges) m_document.edgeLowThreshold = v;
    else if (m_document.workType == VisionWorkType::Contours) m_document.contourLowThreshold = v;
    else m_document.centerlineThresholdKern = 2 * v + 3;
    m_document.modified = true;
    // For Centerline, position 0 gives a block size of 3 and position 4 gives 11, the same value
    // the document received above.
    m_live.lowThreshold = m_live.workType == static_cast<int32_t>(VisionWorkType::Centerline) ? 2 * v + 3 : v;
}

void CVisionControls::HighSlider(int v)
{
    m_document.modified = true;
    // The live factor is C for Centerline but a ratio of thresholds for Edges, so it is written
    // just when the live work type gives it the meaning this slider has.
    if (m_document.workType == VisionWorkType::Centerline) {
        m_document.centerlineC = v;
        if (m_live.workType == static_cast<int32_t>(VisionWorkType::Centerline)) m_live.factor = v;
    } else {
        // Dividing by 10.0 keeps the tenths: position 25 gives 2.5, where integer division would
        // give 2.
        m_document.thresholdFactor = v / 10.0;
        if (m_live.workType == static_cast<int32_t>(VisionWorkType::Edges)) m_live.factor = v / 10.0;
    }
}

void CVisionControls::LengthSlider(int v)
{
    if (m_document.workType == VisionWorkType::Edges) m_document.edgeMinLineLength = v;
    else if (m_document.workType == VisionWorkType::Contours) m_document.contourMinLineLength = v;
    else if (m_document.workType == VisionWorkType::Centerline) m_document.centerlineMinLineLength = v;
    // Spiral has no minimum length in the document, so nothing there has changed.
    if (m_document.workType != VisionWorkType::Spiral) m_document.modified = true;
    m_live.minLength = v;
}

void CVisionControls::SpacingSlider(int v)
{
    m_document.spiralSpacing = v;
    m_document.modified = true;
    m_live.spiralSpacing = v;
}

void CVisionControls::SizeSlider(int v)
{
    m_document.spiralSize = v;
    m_document.modified = true;
    m_live.spiralSize = v;
}

void CVisionControls::InvertClicked(bool on)
{
    m_document.centerlineInvert = on;
    m_live.invert = on;
}

void CVisionControls::RegionChosen(const VisionRect& region)
{
    // With another source selected the rectangle is not stored, and the document is not marked as
    // changed.
    if (m_document.sourceType != VisionSourceType::Desktop) return;
    m_document.desktopRegion = region;
    m_document.modified = true;
}

void CVisionRecorder::Start()
{
    // Drops the previous recording, whether or not it was saved.
    m_frames.clear();
    m_recording = true;
}

bool CVisionRecorder::Append(const std::vector<LaserPoint>& points)
{
    if (!m_recording) return false;
    m_frames.push_back(points);
    // Frame 18000 is still kept. That call returns true and later ones return false at the top, so
    // the caller hears of a full recording once.
    if (m_frames.size() < kMaxFrames) return false;
    m_recording = false;
    return true;
}

void SaveRecordingAsIlda(const std::vector<std::vector<LaserPoint>>& frames, const std::wstring& path, int formatCode)
{
    const std::filesystem::path target = PathFromWide(path);
    std::filesystem::path temp = target;
    // Appended to the whole name: show.ild gets a dot, a fresh UUID and .tmp, and stays in the
    // target's folder. The rename then remains within one directory, and two saves do not share a
    // temporary file.
    temp += PathFromWide(L"." + NewUuidText() + L".tmp");
    try {
        // Being local to the try block, the writer is destroyed before the handler below removes
        // its file.
        CIldaFileWriter writer(PathToWide(temp), formatCode, static_cast<int>(frames.size()));
        LaserFrame frame;
        frame.isEmpty = false;
        for (const auto& points : frames) {
            frame.points = points;
            writer.WriteFrame(frame);
        }
        // Closing belongs inside the try: an exception from it still removes the temporary file,
        // and the target has not been touched yet.
        writer.Close();
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("Unable to write file.");
    }
}

void CVisionWorker::Start()
{
    // Assigning to a std::thread that is still joinable would end the program, so a second Start
    // does nothing.
    if (m_thread.joinable()) return;
    {
        std::lock_guard lock(m_stopMutex);
        // Cleared before the thread exists: after an earlier Stop it is still true, and Run would
        // return at its first check.
        m_stop = false;
    }
    m_thread = std::thread(&CVisionWorker::Run, this);
}

void CVisionWorker::Stop()
{
    {
        std::lock_guard lock(m_stopMutex);
        // Set under the mutex so that the change cannot fall between the worker's test of m_stop
        // and its going to sleep, which would lose the wake-up.
        m_stop = true;
    }
    m_wake.notify_all();
    // Waits for the pass under way to end; after this the worker's thread no longer uses m_capture
    // or m_live. A repeated Stop, such as the destructor's, finds nothing to join.
    if (m_thread.joinable()) m_thread.join();
}

void CVisionWorker::SetRegion(const VisionRect& region)
{
    std::lock_guard lock(m_regionMutex);
    m_region = region;
}

VisionRect CVisionWorker::Region() const
{
    std::lock_guard lock(m_regionMutex);
    return m_region;
}

std::vector<LaserPoint> CVisionWorker::Newest() const
{
    std::lock_guard lock(m_outputMutex);
    return m_newest;
}

std::vector<LaserPoint> CVisionWorker::TraceOnce()
{
    const auto source = static_cast<VisionSourceType>(m_live.sourceType.load());
    // One copy of the region serves the whole pass. The other settings are loaded one by one, so a
    // change made meanwhile may reach this pass in part and the next in full.
    const VisionRect region = Region();
    switch (static_cast<VisionWorkType>(m_live.workType.load())) {
    case VisionWorkType::Edges:
        return m_capture.TraceEdges(m_live.kernel, m_live.lowThreshold, m_live.factor, m_live.minLength, source, region);
    case VisionWorkType::Contours:
        return m_capture.TraceContours(m_live.kernel, m_live.lowThreshold, m_live.minLength, source, region);
    case VisionWorkType::Centerline:
        return m_capture.TraceCenterline(m_live.kernel, m_live.lowThreshold, m_live.factor, m_live.minLength, source, m_live.invert, region);
    default:  // Spiral, and Raster, which no tracer handles
        return m_capture.Spiral(source, m_live.spiralSpacing, m_live.spiralSize, region);
    }
}

// An exception leaving a thread function ends the program, hence the handlers around the whole
// pass. After a failed pass m_newest still holds the points of the last good one.
void CVisionWorker::Run() noexcept
{
    while (true) {
        {
            std::unique_lock lock(m_stopMutex);
            if (m_stop) return;
        }
        try {
            // Traced without a lock, so Newest waits for a move at most, not for a whole pass.
            std::vector<LaserPoint> points = TraceOnce();
            {
                std::lock_guard lock(m_outputMutex);
                m_newest = std::move(points);
            }
            // Counted after publishing: whoever sees the count rise finds that pass's points, or
            // newer ones, in Newest.
            ++m_passes;
        } catch (const std::exception& e) {
            // Settings or images OpenCV refuses: this pass gives nothing, the next one may.
            if (!m_errorLogged) LogError(std::string("Vision pass failed: ") + e.what());
            // Stays set for the life of the object, across Stop and Start, so a setting that fails
            // at each pass does not flood the log.
            m_errorLogged = true;
        } catch (...) {
            if (!m_errorLogged) LogError("Vision pass failed");
            m_errorLogged = true;
        }
        std::unique_lock lock(m_stopMutex);
        // A short pause between passes that Stop can cut short. The predicate also catches a stop
        // requested before the wait began.
        m_wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stop; });
    }
}

FitRect FitImage(int paneWidth, int paneHeight, int cols, int rows)
{
    // An empty pane or image gives an all-zero rectangle and keeps the divisions below from
    // dividing by zero.
    if (paneWidth <= 0 || paneHeight <= 0 || cols <= 0 || rows <= 0) return {};
    const double paneAspect = static_cast<double>(paneWidth) / paneHeight;
    FitRect r;
    // The pane is wider than the image, so height decides. A 640 x 480 image in an 800 x 400 pane
    // becomes 533 x 400 at x = 133.
    if (paneAspect > static_cast<double>(cols) / rows) {
        r.height = paneHeight;
        r.width = static_cast<int>(std::floor(static_cast<double>(paneHeight) * cols / rows));
        r.x = static_cast<int>(std::floor((paneWidth - r.width) * 0.5));
        r.y = 0;
    } else {
        r.width = paneWidth;
        // Width decides here: 640 x 480 in a 400 x 400 pane becomes 400 x 300 at y = 50.
        r.height = static_cast<int>(std::floor(static_cast<double>(paneWidth) * rows / cols));
        r.x = 0;
        r.y = static_cast<int>(std::floor((paneHeight - r.height) / 2.0));
    }
    return r;
}
