/*
 * Gets images from a camera, a video file or the X11 desktop and hands each kind out behind one
 * interface. A source opens its device, file or display connection when it is built, and Grab then
 * pulls one image through what was opened. The camera and the video file are read through readers
 * from VisionModule(), while the desktop source calls Xlib itself. Video and desktop images leave
 * here with four channels at half size; a camera frame is passed on as read. The desktop grab
 * swaps the process-wide X error handler around its request and learns of a failure through the
 * globals next to that handler.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <opencv2/imgproc.hpp>

#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "vision/ImageSource.h"
#include "vision/VisionModule.h"

namespace {

// Opens the camera once, in the constructor; Grab never tries to open it again. m_missing is
// atomic because Grab sets it on the worker thread while Problem may read it on another.
class CameraSource : public IImageSource {
public:
    explicit CameraSource(int index) : m_index(index), m_camera(VisionModule().openCamera(index))
    {
        // OpenCV's own warning goes to standard error only; the log and Problem tell the user.
        m_missing = !m_camera->IsOpened();
        if (m_missing) LogWarning(WideToUtf8(NoCameraText(index)));
    }

    cv::Mat Grab(const VisionRect&) override
    {
        cv::Mat image;
        // The order matters: Read is skipped when the camera is not open. One good read clears the
        // flag again, so the text from Problem disappears by itself.
        m_missing = !m_camera->IsOpened() || !m_camera->Read(image);
        if (m_missing) return cv::Mat(240, 320, CV_8UC3, cv::Scalar(255, 0, 0));
        return image;
    }

    std::wstring Problem() const override { return m_missing ? NoCameraText(m_index) : std::wstring(); }

private:
    const int m_index;
    const std::unique_ptr<IVideoReader> m_camera;
    std::atomic<bool> m_missing{false};  // the opening or the last grab gave no image
};

class VideoFileSource : public IImageSource {
public:
    // An empty path or a file that fails the check leaves m_video null, which Grab answers with
    // empty images. The FileError is logged here and does not reach the caller.
    explicit VideoFileSource(const std::wstring& path)
    {
        if (path.empty()) return;
        const std::filesystem::path file = PathFromWide(path);
        // The decoder opens the name itself: a named pipe would block that open (on the window's
        // thread) for ever and a device would be read without end.
        try {
            CheckRegularFile(file);
        } catch (const FileError& e) {
            LogWarning("Video file " + PathToUtf8(file) + ": " + e.what());
            return;
        }
        m_video = VisionModule().openVideoFile(file.string());
    }

    cv::Mat Grab(const VisionRect&) override
    {
        if (!m_video || !m_video->IsOpened()) return {};
        cv::Mat frame;
        // A failed read is taken as the end of the file: rewind and try once more. A second
        // failure gives an empty image, so an unreadable file cannot loop here.
        if (!m_video->Read(frame)) {
            m_video->Rewind();
            if (!m_video->Read(frame)) return {};
        }
        // Like the window grab it replaces: four channels at half size.
        cv::Mat half, out;
        // The lower bound of 1 keeps the target size valid for tiny frames: 641 x 1 becomes 320 x
        // 1, not 320 x 0, which resize would reject.
        cv::resize(frame, half, cv::Size(std::max(1, frame.cols / 2), std::max(1, frame.rows / 2)), 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(half, out, half.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
        return out;
    }

private:
    std::unique_ptr<IVideoReader> m_video;
};

// The X error handler is process-wide: errors of our own connection are recorded, every other
// one goes to the handler that was there before (GDK's), so the window system keeps its own.
std::mutex g_xErrorMutex;
// Null outside a grab, so that the handler then claims no connection's errors as its own.
Display* g_grabDisplay = nullptr;
bool g_grabFailed = false;
XErrorHandler g_previousHandler = nullptr;

// Returning 0 for our own connection lets the program go on after a failed request; Xlib's default
// handler would end the process.
int RecordGrabError(Display* display, XErrorEvent* event)
{
    if (display == g_grabDisplay) {
        g_grabFailed = true;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

// Owns its own display connection, separate from the window system's, which is what lets
// RecordGrabError tell the errors of a grab from all others.
class DesktopSource : public IImageSource {
public:
    DesktopSource() : m_display(XOpenDisplay(nullptr)) {}
    ~DesktopSource() override
    {
        if (m_display) XCloseDisplay(m_display);
    }

    cv::Mat Grab(const VisionRect& region) override
    {
        if (!m_display) return {};
        const Window root = DefaultRootWindow(m_display);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, root, &attributes)) return {};
        // In 64 bits, intersected with the virtual screen: an empty result is an empty image.
        const int64_t left = std::max<int64_t>(region.left, 0);
        const int64_t top = std::max<int64_t>(region.top, 0);
        const int64_t right = std::min<int64_t>(region.right, attributes.width);
        const int64_t bottom = std::min<int64_t>(region.bottom, attributes.height);
        // Two pixels is the least that halves to a non-empty image. With a 1920 wide root, a
        // region from -10 to 1930 is cut to 0 to 1920, and one starting at 1919 gives nothing.
        if (right - left < 2 || bottom - top < 2) return {};
        const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);

        // Handler and globals are shared by the whole process, so one grab at a time may install,
        // use and restore them.
        std::lock_guard lock(g_xErrorMutex);
        g_grabDisplay = m_display;
        g_grabFailed = false;
        g_previousHandler = XSetErrorHandler(RecordGrabError);
        XImage* image = XGetImage(m_display, root, static_cast<int>(left), static_cast<int>(top), static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        // X errors arrive asynchronously. The sync makes the server answer everything outstanding
        // while our handler is still installed; restoring first could send a late error to the
        // previous handler.
        XSync(m_display, False);
        XSetErrorHandler(g_previousHandler);
        g_grabDisplay = nullptr;
        if (!image) return {};
        cv::Mat full(height, width, CV_8UC4);
        if (!g_grabFailed) {
            if (image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
                for (int y = 0; y < height; ++y) {
                    // Rows are copied one by one because bytes_per_line may include padding beyond
                    // width * 4.
                    const auto* row = reinterpret_cast<const uint8_t*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
                    std::copy(row, row + static_cast<size_t>(width) * 4, full.ptr<uint8_t>(y));
                }
            } else {
                // Scales one colour field of any width to 0..255. With mask 0xF800 the shift is 11
                // and max is 31, so a field of 31 gives 255 and one of 16 gives 131.
                const auto channel = [](unsigned long pixel, unsigned long mask) -> uint8_t {
                    if (!mask) return 0;
                    int shift = 0;
                    while (!((mask >> shift) & 1)) ++shift;
                    const unsigned long max = mask >> shift;
                    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
                };
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const unsigned long pixel = XGetPixel(image, x, y);
                        full.at<cv::Vec4b>(y, x) = {channel(pixel, image->blue_mask), channel(pixel, image->green_mask),
                                                    channel(pixel, image->red_mask), 0};
                    }
            }
        }
        // The flag is copied and the image destroyed before the early return, so a failed grab
        // does not leak the XImage.
        const bool failed = g_grabFailed;
        XDestroyImage(image);
        if (failed) return {};
        cv::Mat half;
        cv::resize(full, half, cv::Size(width / 2, height / 2), 0, 0, cv::INTER_NEAREST);
        return half;
    }

private:
    Display* m_display;
};

}  // namespace

std::unique_ptr<IImageSource> MakeCameraSource(int index) { return std::make_unique<CameraSource>(index); }

std::wstring NoCameraText(int index) { return L"No camera found: /dev/video" + std::to_wstring(index); }
std::unique_ptr<IImageSource> MakeVideoFileSource(const std::wstring& path) { return std::make_unique<VideoFileSource>(path); }
std::unique_ptr<IImageSource> MakeDesktopSource() { return std::make_unique<DesktopSource>(); }
