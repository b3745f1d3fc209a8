/*
 * Expresses a file copy as a general progress task, whose callbacks read the shared FileCopyWatch
 * or cancel through it.
 */
#include "ui/FileCopyDlg.h"

#include <algorithm>
#include <cstdint>

#include "platform/FileCopy.h"

namespace {

// The callbacks keep a reference to watch, so it has to outlive the task and the dialog.
WorkProgressTask CopyTask(const std::wstring& fileName, FileCopyWatch& watch)
{
    WorkProgressTask task;
    task.title = L"Copying File";
    task.text = L"Copying \"" + fileName + L"\"...";
    task.name = CFileCopyDlg::kName;
    task.progress = [&watch] {
        const uint64_t total = watch.Total();
        // A file that grew while it is copied stops the gauge at its end.
        const uint64_t copied = std::min(watch.Copied(), total);
        // A total of 0 shows an empty gauge instead of dividing by zero; 50 of 200 bytes gives
        // 0.25.
        return total == 0 ? 0.0 : static_cast<double>(copied) / static_cast<double>(total);
    };
    task.cancel = [&watch] { watch.Cancel(); };
    task.cancelled = [&watch] { return watch.Cancelled(); };
    task.tooLateText = L"The copy had already finished.";
    return task;
}

}  // namespace

CFileCopyDlg::CFileCopyDlg(wxWindow* parent, const std::wstring& fileName, FileCopyWatch& watch, std::function<bool()> done)
    : CWorkProgressDlg(parent, CopyTask(fileName, watch), std::move(done))
{
}
