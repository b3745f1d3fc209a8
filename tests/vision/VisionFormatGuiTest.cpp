// The format choice of a recording's save: every ILDA format in view.
#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>

#include <opencv2/imgproc.hpp>

#include "resources/CommandIds.h"
#include "tests/support/MainWindowFixture.h"
#include "ui/ChoiceDialogLayout.h"
#include "vision/ui/VisionFrame.h"

namespace {

class BlankSource : public IImageSource {
public:
    // Builds a new black image for each grab, so no pixels are shared between grabs.
    cv::Mat Grab(const VisionRect&) override { return cv::Mat(240, 320, CV_8UC3, cv::Scalar(0, 0, 0)); }
};

class VisionFormatTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterVisionDocumentKinds(kinds);
        MainFrameOptions options;
        options.visionSources = [] {
            VisionSources sources;
            sources.camera = std::make_shared<BlankSource>();
            return sources;
        };
        OpenMainWindow(std::move(options));
    }
};

TEST_F(VisionFormatTest, TheFormatListOfARecordingShowsEveryFormat)
{
    Command(cmd::NewVision);
    auto* vision = dynamic_cast<CVisionFrame*>(frame->CurrentFrame());
    ASSERT_NE(vision, nullptr);
    Command(cmd::RecordingStart);
    vision->Tick();
    // Starting values that fail both checks at the end if the dialog never opens and the callback
    // does not run.
    int shown = -1;
    unsigned count = 0;
    prompts.modalResult = wxID_CANCEL;
    // Has to be set before the stop command, which brings up the format dialog. A failed ASSERT in
    // here leaves only the callback, not the test.
    prompts.onModal = [&](wxDialog& dialog) {
        wxListBox* list = ChoiceList(dynamic_cast<wxSingleChoiceDialog&>(dialog));
        ASSERT_NE(list, nullptr);
        dialog.Show();
        // The rows per page are known only once the list is laid out on screen, so the dialog is
        // shown and events are pumped until then.
        ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen() && list->GetCountPerPage() > 0; }, std::chrono::seconds(60)));
        SaveScreenshot(dialog, "vision-ilda-formats");
        shown = list->GetCountPerPage();
        count = list->GetCount();
        dialog.Hide();
    };
    Command(cmd::RecordingStop);
    EXPECT_EQ(count, 4u);
    // At least as many rows fit as there are formats, so nobody has to scroll.
    EXPECT_GE(shown, static_cast<int>(count)) << "whole rows in view";
}

}  // namespace
