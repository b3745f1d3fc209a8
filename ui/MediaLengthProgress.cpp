/*
 * Runs media work on a worker thread behind a progress window and keeps the outcome of a length
 * search. Probe lets the worker fill a local result, moves it into m_result afterwards and derives
 * its return value from that; FailureText reads the same m_result later. The lambdas may capture
 * locals by reference because RunWithMediaProgress returns only once work has ended.
 */
#include "ui/MediaLengthProgress.h"

#include <limits>
#include <memory>

#include "platform/Log.h"
#include "platform/Text.h"
#include "ui/MediaLengthDlg.h"
#include "ui/WorkProgress.h"

void RunWithMediaProgress(wxWindow* parent, const std::wstring& text, const char* name, MediaLengthSearch& search,
                          const std::function<void()>& work, IClock& clock)
{
    RunOnWorker(
        parent, work, [&search] { search.Cancel(); },
        [&](wxWindow* owner, std::function<bool()> done) {
            return std::make_unique<CMediaLengthDlg>(owner, text, search, std::move(done), name);
        },
        clock);
}

CMediaLengthProgress::CMediaLengthProgress(wxWindow* parent, MediaLengthFinder finder, IClock& clock)
    : m_parent(parent), m_finder(finder ? std::move(finder) : MediaLengthFinder(&FindMediaLength)), m_clock(clock)
{
}

std::optional<int32_t> CMediaLengthProgress::Probe(const std::filesystem::path& path)
{
    MediaLengthSearch search;
    MediaLengthResult result;
    RunWithMediaProgress(m_parent, L"Finding how long \"" + PathToWide(path.filename()) + L"\" plays...", CMediaLengthDlg::kName, search,
                         [&] {
                             // A finder that throws becomes an ordinary CannotPlay result, so its
                             // message reaches the user through FailureText.
                             try {
                                 result = m_finder(path, search);
                             } catch (const std::exception& e) {
                                 LogError("Finding the length of " + PathToUtf8(path) + " failed: " + e.what());
                                 result = MediaLengthResult{std::nullopt, MediaLengthFailure::CannotPlay, e.what()};
                             }
                         },
                         m_clock);
    m_result = std::move(result);
    if (!m_result.length) return std::nullopt;
    // Whole milliseconds, rounded down: 1999999 ns gives 1. Lengths beyond 2147483647 ms, about
    // 24.8 days, are capped instead of overflowing.
    return static_cast<int32_t>(std::min<int64_t>(m_result.length->durationNs / 1000000, std::numeric_limits<int32_t>::max()));
}

std::wstring CMediaLengthProgress::FailureText() const
{
    // Below one millisecond Probe returned 0, not nullopt, so a length that was found can still
    // need a text.
    if (m_result.length) return m_result.length->durationNs < 1000000 ? L"The file plays for no time." : L"";
    return Utf8ToWide(m_result.text);
}
