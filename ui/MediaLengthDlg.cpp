/*
 * Describes a media search as a task for the work window, wrapping its progress, cancel and
 * cancelled state in callbacks.
 */
#include "ui/MediaLengthDlg.h"

#include "playback/MediaLength.h"

namespace {

WorkProgressTask SearchTask(const std::wstring& text, MediaLengthSearch& search, const char* name)
{
    WorkProgressTask task;
    task.title = L"Media File";
    task.text = text;
    task.name = name;
    // The callbacks hold a reference, so search has to outlive the dialog.
    task.progress = [&search] { return search.Progress(); };
    task.cancel = [&search] { search.Cancel(); };
    task.cancelled = [&search] { return search.Cancelled(); };
    return task;
}

}  // namespace

CMediaLengthDlg::CMediaLengthDlg(wxWindow* parent, const std::wstring& text, MediaLengthSearch& search, std::function<bool()> done,
                                 const char* name)
    : CWorkProgressDlg(parent, SearchTask(text, search, name), std::move(done))
{
}
