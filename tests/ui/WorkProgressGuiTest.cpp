#include "ui/WorkProgress.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include <memory>

#include "tests/support/GuiTestSupport.h"

namespace {

struct ShownWork {
    int cancelCalls = 0;
    bool cancelled = false;  // what the work's own record says, when the task has one
};

WorkProgressTask TaskOf(ShownWork& shown, bool ownRecord)
{
    WorkProgressTask task;
    task.title = L"Work";
    task.text = L"Working...";
    task.progress = [] { return 0.5; };
    task.cancel = [&shown] {
        ++shown.cancelCalls;
        shown.cancelled = true;
    };
    if (ownRecord) task.cancelled = [&shown] { return shown.cancelled; };
    return task;
}

// Cancel asks the work once however often it is pressed, and the window's loop, which ends once
// the work is over, tells that the work was cancelled.
TEST(WorkProgressWindow, CancelAsksTheWorkOnceAndTheLoopEndsCancelled)
{
    for (const bool ownRecord : {false, true}) {
        SCOPED_TRACE(ownRecord ? "cancelled told by the work" : "cancelled told by the window");
        ShownWork shown;
        bool done = false;
        auto window = std::make_unique<CWorkProgressDlg>(nullptr, TaskOf(shown, ownRecord), [&done] { return done; });
        EXPECT_EQ(window->Gauge()->GetValue(), CProgressDialog::kGaugeRange / 2);
        window->Cancel();
        window->Cancel();
        EXPECT_EQ(shown.cancelCalls, 1);
        EXPECT_FALSE(window->CancelButton()->IsEnabled());
        done = true;
        EXPECT_EQ(window->ShowModal(), wxID_CANCEL);
        window.reset();
        PumpPending();
    }
}

// Work that was stopped by other means than this window (its record says cancelled) is not
// asked again, the window does not say it is cancelling, and its loop ends cancelled; work
// that went to its end ends the loop with OK.
TEST(WorkProgressWindow, TheWorksOwnRecordOfACancelDecidesHowTheLoopEnds)
{
    for (const bool cancelledBefore : {false, true}) {
        SCOPED_TRACE(cancelledBefore ? "stopped by other means" : "went to its end");
        ShownWork shown;
        shown.cancelled = cancelledBefore;
        auto window = std::make_unique<CWorkProgressDlg>(nullptr, TaskOf(shown, true), [] { return true; });
        if (cancelledBefore) {
            window->Cancel();
            EXPECT_EQ(shown.cancelCalls, 0);
            EXPECT_TRUE(window->CancelButton()->IsEnabled());
        }
        EXPECT_EQ(window->ShowModal(), cancelledBefore ? wxID_CANCEL : wxID_OK);
        window.reset();
        PumpPending();
    }
}

}  // namespace
