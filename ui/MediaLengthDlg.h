// The progress window of a search for a media file's length, or of an open of a media file: what
// it does with which file, a gauge of how much of the file the search has read (moving to and
// fro while it cannot tell), and Cancel.
// Run modally; it ends by itself once the search is done (Cancel, Escape and the window
// manager's close cancel the search and wait for it). UI thread only; the search runs on
// another thread and only shares the MediaLengthSearch.
#pragma once

#include <functional>
#include <string>

#include "ui/WorkProgress.h"

class MediaLengthSearch;

// The work window of a task whose progress and cancel are the search's.
class CMediaLengthDlg : public CWorkProgressDlg {
public:
    static constexpr char kName[] = "MediaLengthProgress";
    static constexpr char kOpenName[] = "MediaOpenProgress";  // the window of an open

    // text says what is done; done tells whether the search has ended; the dialog looks at it and
    // at the search's progress every few tens of ms.
    CMediaLengthDlg(wxWindow* parent, const std::wstring& text, MediaLengthSearch& search, std::function<bool()> done,
                    const char* name = kName);
};
