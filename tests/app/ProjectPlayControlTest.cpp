/*
 * Drives ProjectPlayControl through play, pause, stop, space and failure, and compares the calls
 * it makes with exact expected lists. One recorder serves as both player and window view, so calls
 * to either side land in a single list and their relative order can be checked. Longer tests clear
 * that list after the setup steps, leaving just the calls of the step under test. State and the
 * Can... queries are checked beside the calls, since a command that is ignored leaves no trace in
 * the list.
 */
#include "app/ProjectPlayControl.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace projectplaycontroltest {

namespace {

// Records what the rules ask of the player and the windows, in one list, so that order shows.
struct Recorder : IProjectPlayerControl, IProjectFrameView {
    std::vector<std::string> calls;
    // Can be switched on midway, so that a first start succeeds and a later one fails.
    bool failStart = false;

    void Start() override
    {
        // Recorded before the throw, so a failed attempt still appears in the list.
        calls.push_back("Start");
        if (failStart) throw std::runtime_error("No device.");
    }
    void Resume() override { calls.push_back("Resume"); }
    void Pause() override { calls.push_back("Pause"); }
    void Stop() override { calls.push_back("Stop"); }
    void StopPreview() override { calls.push_back("StopPreview"); }
    void RestartPreview() override { calls.push_back("RestartPreview"); }
    void ShowBlackout() override { calls.push_back("ShowBlackout"); }
    void HideBlackout() override { calls.push_back("HideBlackout"); }
    void EnableEditing(bool enable) override { calls.push_back(enable ? "Enable" : "Disable"); }
    void MoveToTime(int32_t ms) override { calls.push_back("Time " + std::to_string(ms)); }
    // Narrows character by character, which keeps the text intact only for plain ASCII messages
    // such as those used here.
    void ShowStartError(const std::wstring& text) override { calls.push_back("Error " + std::string(text.begin(), text.end())); }
    void ShowPlayError(const std::wstring& text) override { calls.push_back("Warning " + std::string(text.begin(), text.end())); }
};

using State = ProjectPlayControl::State;
using Calls = std::vector<std::string>;

}  // namespace

TEST(ProjectPlayControl, PlayPausePlayStartsOnceAndResumesOnce)
{
    Recorder r;
    ProjectPlayControl control(r, r);
    control.Play(false);
    control.Pause();
    EXPECT_EQ(control.PlayState(), State::Paused);
    control.Play(false);
    control.Play(false);  // already playing: nothing
    // Resuming repeats StopPreview and Disable, but calls Resume in place of a second Start.
    EXPECT_EQ(r.calls, (Calls{"StopPreview", "Disable", "Start", "Pause", "StopPreview", "Disable", "Resume"}));
    EXPECT_EQ(control.PlayState(), State::Playing);

    // Stop from paused returns to stopped and gives the timeline back.
    control.Pause();
    r.calls.clear();
    control.Stop(false, false);
    EXPECT_EQ(r.calls, (Calls{"Time 0", "Stop", "HideBlackout", "Enable", "RestartPreview"}));
    EXPECT_EQ(control.PlayState(), State::Stopped);
    control.Stop(false, false);  // stopped: nothing
    control.Pause();
    // Still the five calls of the first Stop: neither the second Stop nor Pause reached the
    // recorder.
    EXPECT_EQ(r.calls.size(), 5u);
}

TEST(ProjectPlayControl, SpaceResumesWhenPausedStopsWhenPlayingAndIsLeftAloneWhileCuesAreTapped)
{
    Recorder r;
    ProjectPlayControl control(r, r);
    EXPECT_TRUE(control.Space(true));
    EXPECT_EQ(control.PlayState(), State::Playing);
    control.Pause();
    EXPECT_TRUE(control.Space(true));
    EXPECT_EQ(control.PlayState(), State::Playing);
    EXPECT_TRUE(control.Space(true));
    EXPECT_EQ(control.PlayState(), State::Stopped);
    // Three presses and one Pause: four calls to start, one to pause, four to resume with the
    // black-out shown again, five to stop.
    EXPECT_EQ(r.calls, (Calls{"StopPreview", "ShowBlackout", "Disable", "Start", "Pause", "StopPreview", "ShowBlackout", "Disable",
                              "Resume", "Time 0", "Stop", "HideBlackout", "Enable", "RestartPreview"}));

    r.calls.clear();
    control.SetCueTapping(true);
    // False tells the caller that the key was not used; the empty list below covers this press and
    // the refused Play together.
    EXPECT_FALSE(control.Space(true));
    control.Play(false);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_FALSE(control.CanPlay());
    EXPECT_FALSE(control.CanEdit());
    control.SetCueTapping(false);
    EXPECT_TRUE(control.CanPlay());
}

TEST(ProjectPlayControl, TheEndStartsAgainWithRepeatShowsAndStopsWithout)
{
    Recorder r;
    ProjectPlayControl control(r, r);
    control.Play(true);
    r.calls.clear();
    control.Stop(true, true);
    // With both arguments true the black-out stays up and editing stays disabled between the runs,
    // so neither HideBlackout nor Enable appears.
    EXPECT_EQ(r.calls, (Calls{"Time 0", "Stop", "Start"}));
    EXPECT_EQ(control.PlayState(), State::Playing);

    r.calls.clear();
    control.Stop(true, false);
    EXPECT_EQ(r.calls, (Calls{"Time 0", "Stop", "HideBlackout", "Enable", "RestartPreview"}));
    EXPECT_EQ(control.PlayState(), State::Stopped);

    // A restart that fails ends stopped, with the black-out gone before the message.
    control.Play(true);
    // Set after Play has succeeded, so that only the restart inside Stop throws.
    r.failStart = true;
    r.calls.clear();
    control.Stop(true, true);
    // Time 0 comes once, ahead of Stop, and is not repeated after the failed Start.
    EXPECT_EQ(r.calls, (Calls{"Time 0", "Stop", "Start", "HideBlackout", "Enable", "Error No device.", "RestartPreview"}));
    EXPECT_EQ(control.PlayState(), State::Stopped);
}

TEST(ProjectPlayControl, AFailedStartHidesTheBlackoutBeforeItsMessageAndStaysStopped)
{
    Recorder r;
    r.failStart = true;
    ProjectPlayControl control(r, r);
    control.Play(true);
    // No Stop is expected, because the player never started; the preview returns only after the
    // message.
    EXPECT_EQ(r.calls, (Calls{"StopPreview", "ShowBlackout", "Disable", "Start", "HideBlackout", "Enable", "Time 0",
                              "Error No device.", "RestartPreview"}));
    EXPECT_EQ(control.PlayState(), State::Stopped);
    EXPECT_TRUE(control.CanEdit());
}

TEST(ProjectPlayControl, CommandsAreEnabledByThePlayState)
{
    struct Row {
        const char* steps;  // p play, a pause
        bool play, pause, stop, blackOut, edit, preview;
    };
    // Stopped, playing and paused in turn. Paused still allows play and stop, but not black-out,
    // editing or preview.
    const Row rows[] = {
        {"", true, false, false, false, true, true},
        {"p", false, true, true, true, false, false},
        {"pa", true, false, true, false, false, false},
    };
    for (const Row& row : rows) {
        Recorder r;
        ProjectPlayControl control(r, r);
        // An empty string skips the loop and leaves the new control in its initial state.
        for (const char* s = row.steps; *s; ++s) {
            if (*s == 'p') control.Play(false);
            if (*s == 'a') control.Pause();
        }
        // Adds the steps to any failure message below, which would otherwise not tell which row
        // failed.
        SCOPED_TRACE(row.steps);
        EXPECT_EQ(control.CanPlay(), row.play);
        EXPECT_EQ(control.CanPause(), row.pause);
        EXPECT_EQ(control.CanStop(), row.stop);
        EXPECT_EQ(control.CanBlackOut(), row.blackOut);
        EXPECT_EQ(control.CanEdit(), row.edit);
        EXPECT_EQ(control.CanPreview(), row.preview);
    }
}

TEST(ProjectPlayControl, AFailedPlayStopsBeforeItsMessageAndALateReportTellsNothing)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        Recorder r;
        ProjectPlayControl control(r, r);
        control.Play(true);
        if (paused) control.Pause();
        r.calls.clear();
        control.PlayFailed(L"The music output is not playing.");
        EXPECT_EQ(control.PlayState(), State::Stopped);
        // The same five calls as an ordinary stop, whether playing or paused, and then the
        // warning. Here the preview restarts before the message, whereas a failed start shows its
        // message first.
        EXPECT_EQ(r.calls, (Calls{"Time 0", "Stop", "HideBlackout", "Enable", "RestartPreview", "Warning The music output is not playing."}));

        r.calls.clear();
        // The control is already stopped, so a repeated report must not show a second warning.
        control.PlayFailed(L"The music output is not playing.");
        EXPECT_TRUE(r.calls.empty());
    }
}

}  // namespace projectplaycontroltest
