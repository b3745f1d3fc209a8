// Where the vision worker's images come from: the camera, a video file, the X11 desktop, or a
// fake in tests. Grab returns the newest image: 8-bit 3 channels (blue, green, red) from the
// camera, 8-bit 4 channels (blue, green, red, unused) from every other source; an empty image
// when there is nothing to grab. Grab is called on the vision worker thread only, Problem on
// any thread.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "vision/VisionFile.h"

class IImageSource {
public:
    virtual ~IImageSource() = default;
    // region: screen pixels, used by the desktop source only.
    virtual cv::Mat Grab(const VisionRect& region) = 0;
    // Why the source gives no real images, for the user to read ("No camera found ..."); empty
    // while it works. Any thread.
    virtual std::wstring Problem() const { return {}; }
};

// Camera `index` (/dev/video<index>) through OpenCV, opened when built; a failed read gives a
// 320 x 240 pure blue image, and Problem names the device tried.
std::unique_ptr<IImageSource> MakeCameraSource(int index = 0);
// The text of a camera source that found no camera at /dev/video<index>.
std::wstring NoCameraText(int index);
// A video file decoded by OpenCV, restarted at its end; empty images when it cannot be opened
// or is not a regular file (a named pipe or a device never reaches the decoder).
std::unique_ptr<IImageSource> MakeVideoFileSource(const std::wstring& path);
// The X11 root window (the whole virtual screen) at half size. Without an X display (Wayland
// without XWayland, no DISPLAY) every grab is empty.
std::unique_ptr<IImageSource> MakeDesktopSource();
