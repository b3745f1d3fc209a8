/*
 * Thins a drawn bar through the loaded module's function table, then offers OpenVisionModule four
 * unusable files and expects an error that names the file and the reason.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <opencv2/imgproc.hpp>

#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"
#include "tests/support/TempDir.h"
#include "vision/VisionModule.h"

namespace {

TEST(VisionModule, LoadsFromBesideTheProgramAndThins)
{
    const VisionModuleFunctions& module = VisionModule();
    // A second call must hand back the same table, so callers may keep the reference.
    EXPECT_EQ(&VisionModule(), &module);
    // A bar three pixels thick thins to a line one pixel thick.
    cv::Mat image(20, 40, CV_8UC1, cv::Scalar(0));
    cv::rectangle(image, cv::Rect(5, 9, 30, 3), cv::Scalar(255), cv::FILLED);
    module.thin(image);
    // The bar covers columns 5 to 34; three at each end are left out, since thinning may shorten a
    // line there.
    for (int x = 8; x < 32; ++x) EXPECT_EQ(cv::countNonZero(image.col(x)), 1) << "column " << x;
}

TEST(VisionModule, AMissingOrForeignFileIsAnErrorForTheUser)
{
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened as a library.
    std::ofstream(dir / "garbage.so") << "not a library";
    const struct {
        std::filesystem::path file;
        const char* says;
    } cases[] = {
        {dir / kVisionModuleFile, "was not found"},
        {dir / "garbage.so", "could not be loaded"},
        {ZLIB_SO, "does not belong to this version"},
        {OTHER_VERSION_MODULE_SO, "does not belong to this version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        DynamicLibrary library;
        try {
            OpenVisionModule(c.file, library);
            ADD_FAILURE() << "loaded";
        } catch (const VisionModuleError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.file.string()), std::string::npos) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
        EXPECT_FALSE(library.IsLoaded());
    }
}

}  // namespace
