// A vision module of another build: every function is there, only the interface number differs,
// as when an old libKorvantelVision.so is left beside a newer program.
#include "vision/VisionModule.h"

namespace {

std::unique_ptr<IVideoReader> OpenCamera(int) { return nullptr; }
std::unique_ptr<IVideoReader> OpenVideoFile(const std::string&) { return nullptr; }
void Thin(cv::Mat&) {}

const VisionModuleFunctions kFunctions{kVisionModuleInterface + 1, OpenCamera, OpenVideoFile, Thin};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VisionModuleFunctions* KorvantelVisionModule() { return &kFunctions; }
