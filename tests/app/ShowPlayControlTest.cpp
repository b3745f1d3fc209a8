/*
 * Exercises the play rules of ShowPlayControl without a real player or window. One recorder takes
 * both roles, so whatever the control asks of either side lands in a single list, which the tests
 * compare with the expected sequence. A test drives the control through its public calls, clears
 * the list after its set-up steps where they would get in the way, and then checks the new calls
 * and the resulting state. Each test builds its own recorder and control, so nothing carries over
 * between them.
 */
#include "app/ShowPlayControl.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace showplaycontroltest {

namespace {

// Records what the rules ask of the player and the windows, in one list, so that order shows.
struct Recorder : IShowPlayerControl, IShowFrameView {
    std::vector<std::string> calls;
    bool failStart = false;

    void Start() override
    {
        // Recorded before the throw, so a start that fails still shows its place in the sequence.
        calls.push_back("Start");
        if (failStart) throw std::runtime_error("No device.");
    }
    void Resume() override { calls.push_back("Resume"); }
    void Pause() override { calls.push_back("Pause"); }
    void Stop() override { calls.push_back("Stop"); }
    // The suffix appears only when play is set, which lets a test tell a seek while paused ("Seek
    // 12000") from one while playing ("Seek 5000 play").
    void Seek(int32_t ms, bool play) override { calls.push_back("Seek " + std::to_string(ms) + (play ? " play" : "")); }
    void ResetStart() override { calls.push_back("ResetStart"); }
    void ShowBlackout() override { calls.push_back("ShowBlackout"); }
    void HideBlackout() override { calls.push_back("HideBlackout"); }
    void SetSliderSeconds(int32_t seconds) override { calls.push_back("Slider " + std::to_string(seconds)); }
    void EnableSlider() override { calls.push_back("EnableSlider"); }
    void ReportTime(int32_t ms) override { calls.push_back("Time " + std::to_string(ms)); }
    // Narrows character by character, which keeps the text intact only for ASCII messages such as
    // those used here.
    void ShowPlayError(const std::wstring& text) override { calls.push_back("Error " + std::string(text.begin(), text.end())); }
};

using State = ShowPlayControl::State;
using Calls = std::vector<std::string>;

}  // namespace

TEST(ShowPlayControl, PlayPausePlayStartsOnceAndResumesOnce)
{
    Recorder r;
    ShowPlayControl control(r, r);
    control.Play(false);
    control.Pause();
    control.Play(false);
    control.Play(false);  // already playing: nothing
    EXPECT_EQ(r.calls, (Calls{"Start", "EnableSlider", "Pause", "Resume", "EnableSlider"}));
    EXPECT_EQ(control.PlayState(), State::Playing);
}

TEST(ShowPlayControl, SpaceTogglesAndStopResetsTheShow)
{
    Recorder r;
    ShowPlayControl control(r, r);
    control.Space(true);
    EXPECT_EQ(control.PlayState(), State::Playing);
    control.Space(true);
    EXPECT_EQ(control.PlayState(), State::Stopped);
    // The first five seconds of the list's story are the start; the second Space is a full stop,
    // not a pause: the player stops first, then the black-out goes, the slider and time return to
    // 0, and ResetStart comes last.
    EXPECT_EQ(r.calls, (Calls{"ShowBlackout", "Start", "EnableSlider", "Stop", "HideBlackout", "Slider 0", "Time 0", "ResetStart"}));
    r.calls.clear();
    control.Stop(false, false);  // stopped: nothing
    control.Pause();
    control.Time(3000);  // a time the player sent before the stop
    EXPECT_TRUE(r.calls.empty());
}

TEST(ShowPlayControl, TheEndRepeatsOnlyWithRepeatShows)
{
    Recorder r;
    ShowPlayControl control(r, r);
    control.Play(false);
    r.calls.clear();
    control.Stop(true, true);
    // A repeat leaves out HideBlackout and the return of slider and time to 0; ResetStart has to
    // come before the new Start.
    EXPECT_EQ(r.calls, (Calls{"Stop", "ResetStart", "Start"}));
    EXPECT_EQ(control.PlayState(), State::Playing) << "the black-out stays too";

    r.calls.clear();
    control.Stop(true, false);
    EXPECT_EQ(control.PlayState(), State::Stopped);
    // HideBlackout is called even though this play began without a black-out.
    EXPECT_EQ(r.calls, (Calls{"Stop", "HideBlackout", "Slider 0", "Time 0", "ResetStart"}));
}

TEST(ShowPlayControl, AFailedStartHidesTheBlackoutBeforeTheMessage)
{
    Recorder r;
    r.failStart = true;
    ShowPlayControl control(r, r);
    control.Play(true);
    // The exception's text follows the fixed sentence after a blank line. No "Stop" appears, since
    // nothing began to play.
    EXPECT_EQ(r.calls, (Calls{"ShowBlackout", "Start", "HideBlackout", "Error Unable to load show.\r\n\r\nNo device."}));
    EXPECT_EQ(control.PlayState(), State::Stopped);

    // A repeat that cannot start ends the show as a plain end does.
    r.failStart = false;
    control.Play(false);
    // Set only after the first start has succeeded, so that just the restart inside Stop throws.
    r.failStart = true;
    r.calls.clear();
    control.Stop(true, true);
    EXPECT_EQ(control.PlayState(), State::Stopped);
    EXPECT_EQ(r.calls.back(), "ResetStart");
}

TEST(ShowPlayControl, APlayThatFailsStopsFirstAndThenTellsWhy)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        Recorder r;
        ShowPlayControl control(r, r);
        control.Play(true);
        if (paused) control.Pause();
        r.calls.clear();
        control.PlayFailed(L"The music output is not playing.");
        EXPECT_EQ(control.PlayState(), State::Stopped);
        EXPECT_EQ(r.calls, (Calls{"Stop", "HideBlackout", "Slider 0", "Time 0", "ResetStart", "Error The music output is not playing."}));

        // A report that arrives after the stop tells nothing more.
        r.calls.clear();
        control.PlayFailed(L"The music output is not playing.");
        EXPECT_TRUE(r.calls.empty());
    }
}

TEST(ShowPlayControl, TheSliderSeeksOncePerReleaseAndHoldsWhileDragged)
{
    Recorder r;
    ShowPlayControl control(r, r);
    control.Play(false);
    r.calls.clear();
    control.Time(2500);
    // 2500 ms gives slider position 2, whole seconds rounded down, while the time report keeps the
    // milliseconds.
    EXPECT_EQ(r.calls, (Calls{"Slider 2", "Time 2500"}));
    control.Pause();
    r.calls.clear();

    // False means the drag goes on, true means the release. Of the three calls only the last one
    // seeks, to 12 s * 1000 = 12000 ms.
    control.SliderScrolled(false, 10);
    control.SliderScrolled(false, 12);
    control.Time(3000);  // the slider does not jump while dragged
    control.SliderScrolled(true, 12);
    EXPECT_EQ(r.calls, (Calls{"Seek 12000"})) << "paused: the position moves without play";
    EXPECT_FALSE(control.Tracking());

    control.Play(false);
    r.calls.clear();
    // A release with no drag before it seeks as well, and playing goes on from there.
    control.SliderScrolled(true, 5);
    EXPECT_EQ(r.calls, (Calls{"Seek 5000 play"}));
}

TEST(ShowPlayControl, PreviewsFollowTheChosenProjectorOncePerTime)
{
    Recorder r;
    ShowPlayControl control(r, r);
    EXPECT_FALSE(control.WantsPreview(0, 40)) << "stopped";
    control.Play(false);
    EXPECT_TRUE(control.WantsPreview(0, 40));
    EXPECT_FALSE(control.WantsPreview(0, 40)) << "the same time again";
    // 80 is a new time, so only the projector can be the reason for the refusal.
    EXPECT_FALSE(control.WantsPreview(1, 80)) << "another projector";
    control.PreviewProjectorChanged(1);
    // Time 40 was already accepted for projector 0, so this passes only if the change of projector
    // forgets the last time.
    EXPECT_TRUE(control.WantsPreview(1, 40)) << "a new projector shows its next frame whatever its time";
}

}  // namespace showplaycontroltest
