// The vision module: libKorvantelVision.so beside the program, the part of the vision pipeline
// that calls OpenCV's videoio (cameras and video files) and ximgproc (thinning). Those two bring
// some hundred and fifty libraries (FFmpeg, GStreamer, gphoto2, dnn, ...), so the program loads
// the module when the vision pipeline first needs it instead of at every start, and keeps it
// loaded until the process ends. VisionModule may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

class DynamicLibrary;

// A cv::VideoCapture. One thread at a time.
class IVideoReader {
public:
    virtual ~IVideoReader() = default;
    virtual bool IsOpened() const = 0;
    // The next image; false when there is none (the end of a file, no camera).
    virtual bool Read(cv::Mat& image) = 0;
    // Back to the first frame.
    virtual bool Rewind() = 0;
};

// The module's functions. The layout changes only with kVisionModuleInterface.
struct VisionModuleFunctions {
    int32_t interface;  // kVisionModuleInterface of the module's build
    // Camera `index` through any capture back end; not opened when there is no such camera.
    std::unique_ptr<IVideoReader> (*openCamera)(int index);
    // A video file (UTF-8 path) through any back end; not opened when it cannot be read.
    std::unique_ptr<IVideoReader> (*openVideoFile)(const std::string& path);
    // Zhang-Suen thinning of an 8-bit one-channel image, in place.
    void (*thin)(cv::Mat& image);
};

inline constexpr int32_t kVisionModuleInterface = 1;
inline constexpr char kVisionModuleFile[] = "libKorvantelVision.so";
// extern "C" const VisionModuleFunctions* KorvantelVisionModule();
inline constexpr char kVisionModuleEntry[] = "KorvantelVisionModule";

// The module is missing, cannot be loaded or belongs to another build; what() is for the user.
class VisionModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The functions of the module beside the program, loaded at the first call. Throws
// VisionModuleError; a later call tries again.
const VisionModuleFunctions& VisionModule();

// Loads the module file into `library` and returns its functions; throws VisionModuleError.
const VisionModuleFunctions& OpenVisionModule(const std::filesystem::path& file, DynamicLibrary& library);
