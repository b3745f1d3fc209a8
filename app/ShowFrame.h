// The document frame of a compiled show: the viewer (the frames of the projector chosen in its
// list while laser output is off) over a position slider in whole seconds, and an embedded show
// player that repeats the show at its end when Repeat Shows is on. Play, Pause, Stop, Space,
// Black Out, Laser Output and Device Assignments; the play rules are ShowPlayControl. The frame
// owns the show, the player (with the video host: the media window on the video monitor) and the
// black-out window. UI thread; the player's threads reach the frame only through queued calls,
// and the player is stopped before the frame goes.
#pragma once

#include <functional>
#include <memory>

#include "app/ShowPlayControl.h"
#include "playback/Player.h"
#include "ui/KorvantelFrame.h"

class CBlackoutWnd;
class CShowFile;
class CShowPlayer;
class CVideoHost;
class CViewer;
class IDisplaySource;
class IShellPrompts;
class wxMenuBar;
class wxScrollEvent;
class wxSlider;

class CShowFrame : public CKorvantelFrame, private IShowPlayerControl, private IShowFrameView, private IPlayerEvents {
public:
    static constexpr int kSliderId = 1101;
    static constexpr int kSliderHeight = 20;  // the bottom of the frame

    // Throws "Instance not set." without a configuration; the show is not read yet (LoadShow).
    CShowFrame(wxWindow* parent, IShellPrompts& prompts, const IDisplaySource& displays, std::unique_ptr<CShowFile> show);
    ~CShowFrame() override;

    // Reads the show's frame file and opens its media. Throws what reading throws: the opener
    // then drops the frame and reports the failure.
    void LoadShow();

    // The main window's menu with Close in File and Device Assignments in Settings.
    static wxMenuBar* CreateMenuBar();

    // Where the play time goes (the main window's status pane): current and total ms.
    void SetTimeReport(std::function<void(int32_t currentMs, int32_t totalMs)> report) { m_timeReport = std::move(report); }

    void VideoDisplayChanged() override;
    // The viewer with its controls above the position slider.
    wxSize MinimumFrameSize() override;

    // Commands, as the toolbar, the menu and the space bar give them.
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnSpace();
    void OnBlackOut();
    void ToggleLaserOutput();
    void OnDeviceAssignments();

    ShowPlayControl::State PlayState() const { return m_control.PlayState(); }
    CShowFile& Show() const { return *m_show; }
    CShowPlayer& Player() const { return *m_player; }
    CViewer* Viewer() const { return m_viewer; }
    wxSlider* PositionSlider() const { return m_slider; }
    CBlackoutWnd* Blackout() const { return m_blackout; }
    CVideoHost* VideoHost() const { return m_videoHost; }

private:
    // IShowPlayerControl
    void Start() override;
    void Resume() override;
    void Pause() override;
    void Stop() override;
    void Seek(int32_t ms, bool play) override;
    void ResetStart() override;
    // IShowFrameView
    void ShowBlackout() override;
    void HideBlackout() override;
    void SetSliderSeconds(int32_t seconds) override;
    void EnableSlider() override;
    void ReportTime(int32_t ms) override;
    void ShowPlayError(const std::wstring& text) override;
    // IPlayerEvents (player threads)
    void PlayerTime(int32_t timeMs, int32_t detail) override;
    void PlayerPreview(int32_t projectorIndex, int32_t timeMs) override;
    void PlayerEnded() override;
    void PlayerFailed(const std::wstring& text) override;
    void PlayerWarning(const std::wstring& text) override;

    void BindCommands();
    void OnPreview(int32_t projectorIndex, int32_t timeMs);
    void OnSliderScroll(wxScrollEvent& event);
    void PlaceChildren(const wxSize& client);
    void ShowError(const std::wstring& text);

    IShellPrompts& m_prompts;
    std::unique_ptr<CShowFile> m_show;      // outlives the player, which plays it
    std::unique_ptr<CShowPlayer> m_player;
    CVideoHost* m_videoHost = nullptr;      // owned by the player
    CBlackoutWnd* m_blackout = nullptr;     // a top-level window of its own, destroyed with the frame
    CViewer* m_viewer = nullptr;
    wxSlider* m_slider = nullptr;
    ShowPlayControl m_control{*this, *this};
    std::function<void(int32_t, int32_t)> m_timeReport;
};
