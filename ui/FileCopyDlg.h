// The progress window of a copy of a user's file: the file's name, a gauge of the bytes copied,
// and Cancel. Run modally; it ends by itself once the copy is over (Cancel, Escape and the
// window manager's close cancel the copy and wait for it; after the copy's last look they are
// refused, and the window says the copy had already finished). UI thread only; the copy runs on
// another thread and only shares the FileCopyWatch.
#pragma once

#include <functional>
#include <string>

#include "ui/WorkProgress.h"

class FileCopyWatch;

// The work window of a task whose progress and cancel are the watch's.
class CFileCopyDlg : public CWorkProgressDlg {
public:
    static constexpr char kName[] = "FileCopyProgress";

    // done tells whether the copy has ended; the dialog looks at it and at the watch every few
    // tens of ms.
    CFileCopyDlg(wxWindow* parent, const std::wstring& fileName, FileCopyWatch& watch, std::function<bool()> done);
};
