// The vision module's code: cameras and video files through cv::VideoCapture, thinning through
// cv::ximgproc. Only KorvantelVisionModule leaves the library (exports.map).
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/ximgproc.hpp>

#include "vision/VisionModule.h"

namespace {

class VideoReader final : public IVideoReader {
public:
    explicit VideoReader(int index) : m_capture(index, cv::CAP_ANY) {}
    explicit VideoReader(const std::string& path) : m_capture(path, cv::CAP_ANY) {}

    bool IsOpened() const override { return m_capture.isOpened(); }
    bool Read(cv::Mat& image) override { return m_capture.read(image) && !image.empty(); }
    bool Rewind() override { return m_capture.set(cv::CAP_PROP_POS_FRAMES, 0); }

private:
    cv::VideoCapture m_capture;
};

std::unique_ptr<IVideoReader> OpenCamera(int index) { return std::make_unique<VideoReader>(index); }

std::unique_ptr<IVideoReader> OpenVideoFile(const std::string& path) { return std::make_unique<VideoReader>(path); }

void Thin(cv::Mat& image) { cv::ximgproc::thinning(image, image, cv::ximgproc::THINNING_ZHANGSUEN); }

const VisionModuleFunctions kFunctions{kVisionModuleInterface, OpenCamera, OpenVideoFile, Thin};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VisionModuleFunctions* KorvantelVisionModule()
{
    // OpenCV's back ends print to standard error each thing they tried for a camera that is not
    // there (four lines for a missing /dev/video0); the program logs what failed itself.
    static const bool quiet = [] {
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        return true;
    }();
    (void)quiet;
    return &kFunctions;
}
