// The file copier of the windows: a copy of a user's file runs on a worker thread
// (CopyFileReplacing) while the window's thread goes on: every window paints and answers, none
// takes input until the copy is over. When that takes more than a moment, a modal progress
// window (CFileCopyDlg) shows how much is copied, with Cancel. A cancelled or failed copy leaves
// nothing (see platform/FileCopy.h). UI thread only; the worker has ended when Copy returns.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/Clock.h"
#include "platform/FileCopy.h"
#include "ui/WorkProgress.h"

class wxWindow;

// Copies source over target on the worker thread, telling step of each chunk (CopyFileReplacing;
// tests pass their own). True when copied, false when step stopped it; throws FileError.
using FileCopyFunction = std::function<bool(const std::filesystem::path& source, const std::filesystem::path& target,
                                            const FileCopyStep& step)>;

class CFileCopyProgress : public IFileCopier {
public:
    static constexpr std::chrono::milliseconds kMoment = kWorkProgressMoment;

    // parent owns the progress window (null: the window active when it shows); copy copies
    // (empty: CopyFileReplacing); the moment is counted on clock.
    explicit CFileCopyProgress(wxWindow* parent = nullptr, FileCopyFunction copy = {}, IClock& clock = SteadyClock());

    // True when copied; false when the user cancelled. Throws the copy's FileError.
    bool Copy(const std::filesystem::path& source, const std::filesystem::path& target) override;

private:
    wxWindow* m_parent = nullptr;
    FileCopyFunction m_copy;
    IClock& m_clock;
};
