/*
 * Copy hands RunOnWorker the copying, the cancelling and a factory for the progress window, all
 * joined by one FileCopyWatch on its stack.
 */
#include "ui/FileCopyProgress.h"

#include <memory>

#include "platform/Log.h"
#include "platform/Text.h"
#include "ui/FileCopyDlg.h"
#include "ui/WorkProgress.h"

CFileCopyProgress::CFileCopyProgress(wxWindow* parent, FileCopyFunction copy, IClock& clock)
    : m_parent(parent),
      m_copy(copy ? std::move(copy)
                  : FileCopyFunction([](const std::filesystem::path& s, const std::filesystem::path& t, const FileCopyStep& step) {
                        return CopyFileReplacing(s, t, step);
                    })),
      m_clock(clock)
{
}

bool CFileCopyProgress::Copy(const std::filesystem::path& source, const std::filesystem::path& target)
{
    // The callbacks hold this and the result by reference, which works because the worker has
    // ended when RunOnWorker returns.
    FileCopyWatch watch;
    bool copied = false;
    RunOnWorker(
        m_parent,
        [&] {
            try {
                // The answer of Step goes back to the copying function and tells it whether to go
                // on.
                copied = m_copy(source, target, [&watch](uint64_t done, uint64_t total, bool finishing) {
                    return watch.Step(done, total, finishing);
                });
            } catch (const std::exception& e) {
                // Logged here, where both paths are known, then rethrown so that the failure is
                // not mistaken for a cancelled copy.
                LogWarning("Copying " + PathToUtf8(source) + " to " + PathToUtf8(target) + " failed: " + e.what());
                throw;
            }
        },
        [&watch] { watch.Cancel(); },
        [&](wxWindow* owner, std::function<bool()> done) {
            return std::make_unique<CFileCopyDlg>(owner, PathToWide(source.filename()), watch, std::move(done));
        },
        m_clock);
    return copied;
}
