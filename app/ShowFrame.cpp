/*
 * Joins the windows of one show to its player, with ShowPlayControl deciding in between. Commands
 * and slider moves go into m_control, which calls back into this frame: as IShowPlayerControl to
 * drive m_player, and as IShowFrameView to change the slider, the black-out and the time display.
 * The player event methods queue their work with CallAfter, so m_control is used on the UI thread
 * alone. Construction only builds the player and the windows; LoadShow then reads the show, and
 * may change its duration.
 */
#include "app/ShowFrame.h"

#include <wx/menu.h>
#include <wx/slider.h>

#include <algorithm>
#include <exception>

#include "core/AppConfiguration.h"
#include "model/ShowFile.h"
#include "platform/Text.h"
#include "playback/ShowPlayer.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/BlackoutWnd.h"
#include "ui/DeviceAssignmentsDlg.h"
#include "ui/FullScreenHostWnd.h"
#include "ui/Menus.h"
#include "ui/ShellPrompts.h"
#include "ui/SliderPosition.h"
#include "ui/VideoHost.h"
#include "ui/Viewer.h"
#include "ui/rules/ShellConfiguration.h"

CShowFrame::CShowFrame(wxWindow* parent, IShellPrompts& prompts, const IDisplaySource& displays, std::unique_ptr<CShowFile> show)
    : CKorvantelFrame(parent, res::ShowFrame), m_prompts(prompts), m_show(std::move(show))
{
    SetName("ShowFrame");
    // The full-screen host places itself by the configuration's video display.
    if (!CAppConfiguration::InstanceOrNull()) throw InstanceNotSetError();
    // The player takes ownership in the next step, which empties this pointer, so the plain
    // pointer for VideoDisplayChanged is taken first.
    auto videoHost = std::make_unique<CVideoHost>(displays);
    m_videoHost = videoHost.get();
    m_player = std::make_unique<CShowPlayer>(true, std::move(videoHost));
    // Created after the configuration check: a constructor that throws never reaches the
    // destructor, which is where this window is destroyed.
    m_blackout = new CBlackoutWnd(displays);

    m_viewer = new CViewer(this, wxID_ANY, wxTAB_TRAVERSAL | wxCLIP_CHILDREN | wxBORDER_SIMPLE);
    // Whole seconds, rounded down: 95500 ms gives a maximum of 95. A show of 800 ms would give 0,
    // an empty range, so the maximum is at least 1.
    m_slider = new wxSlider(this, kSliderId, 0, 0, std::max(1, m_show->duration / 1000), wxDefaultPosition, wxDefaultSize,
                            wxSL_HORIZONTAL);
    Bind(EVT_VIEWER_PROJECTOR_CHANGED, [this](wxCommandEvent& event) { m_control.PreviewProjectorChanged(event.GetInt()); });
    m_viewer->SetProjectorNames(m_show->ProjectorNames);
    m_player->CreateVideoWindows(this);

    // wxEVT_SCROLL_CHANGED is left out on purpose of the list: where a platform sends it after a
    // release, OnSliderScroll would take it as a second release and seek again.
    for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE})
        m_slider->Bind(type, &CShowFrame::OnSliderScroll, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        PlaceChildren(event.GetSize());
        // Skipped so that the base class still handles the resize.
        event.Skip();
    });
    // The hook sees a key before the focused child does, so Space plays or stops even when the
    // slider or a control in the viewer has the focus. Other keys are skipped and reach the child
    // as usual.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_SPACE) {
            event.Skip();
            return;
        }
        OnSpace();
    });
    BindCommands();

    const wxSize client = parent ? parent->GetClientSize() : wxSize(800, 600);
    SetSize(client);
    PlaceChildren(GetClientSize());
    SetLabel(wxString(m_show->name));
}

CShowFrame::~CShowFrame()
{
    // The player's threads end before the frame goes: nothing queues calls to a dead frame.
    if (m_control.PlayState() != ShowPlayControl::State::Stopped) m_player->Stop(true);
    m_player->SetEvents(nullptr);
    // Destroy instead of delete: wxWidgets frees a top-level window later, once its pending events
    // are handled.
    m_blackout->Destroy();
    // Reset by hand, while the frame and m_show, which the player uses, are still whole.
    m_player.reset();
}

void CShowFrame::LoadShow()
{
    m_player->LoadShow(*m_show);
    // A show without its own length takes the media's.
    m_slider->SetRange(0, std::max(1, m_show->duration / 1000));
    // A slider the user is dragging stays under the mouse.
    if (!m_control.Tracking()) SetSliderPosition(*m_slider, 0);
    // Posted: the main window shows the time once this frame is its current one.
    CallAfter([this] { ReportTime(0); });
}

wxMenuBar* CShowFrame::CreateMenuBar()
{
    wxMenuBar* bar = CreateMainMenuBar();
    // Position 2 makes Close the third entry of the File menu.
    bar->GetMenu(0)->Insert(2, cmd::WxId(cmd::FileClose), "&Close");
    // After the Video Output submenu, whose position the main window relies on.
    wxMenu* settings = bar->GetMenu(1);
    settings->AppendSeparator();
    settings->Append(cmd::WxId(cmd::DeviceAssignments), "Device Assignments...");
    return bar;
}

void CShowFrame::BindCommands()
{
    using State = ShowPlayControl::State;
    // Ties a command id to its action and to the condition that enables it. wxWidgets asks for the
    // condition through update events, so a change of play state needs no code to refresh menu or
    // toolbar. The handlers keep copies of run and enabled, because they outlive this function.
    auto command = [this](int id, std::function<void()> run, std::function<bool()> enabled) {
        Bind(wxEVT_MENU, [run](wxCommandEvent&) { run(); }, cmd::WxId(id));
        Bind(wxEVT_UPDATE_UI, [enabled](wxUpdateUIEvent& event) { event.Enable(enabled()); }, cmd::WxId(id));
    };
    // Play is also enabled while paused, where it resumes.
    command(cmd::Play, [this] { OnPlay(); }, [this] { return PlayState() != State::Playing; });
    command(cmd::Stop, [this] { OnStop(); }, [this] { return PlayState() != State::Stopped; });
    command(cmd::Pause, [this] { OnPause(); }, [this] { return PlayState() == State::Playing; });
    command(cmd::BlackOut, [this] { OnBlackOut(); }, [this] { return PlayState() == State::Playing; });
    command(cmd::DeviceAssignments, [this] { OnDeviceAssignments(); }, [this] { return PlayState() == State::Stopped; });
    // Laser output can be switched at any time; the button shows whether it is on.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleLaserOutput(); }, cmd::WxId(cmd::LaserOutput));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(true);
        event.Check(m_player->IsLaserOutputEnabled());
    }, cmd::WxId(cmd::LaserOutput));
}

wxSize CShowFrame::MinimumFrameSize()
{
    // Uses the fixed height as long as there is no slider to measure.
    const int sliderHeight = m_slider ? std::max(kSliderHeight, m_slider->GetBestSize().y) : kSliderHeight;
    return FromDIP(wxSize(240, 200)) + wxSize(0, sliderHeight);
}

void CShowFrame::PlaceChildren(const wxSize& client)
{
    if (!m_viewer || !m_slider) return;
    // The slider takes its height from the bottom and the viewer gets the rest: a client height of
    // 300 and a slider of 30 put the slider at y 270. The limit at 0 matters in a very low frame,
    // since wxWidgets reads a size or position of -1 as "default".
    const int sliderHeight = std::max(kSliderHeight, m_slider->GetBestSize().y);
    m_viewer->SetSize(0, 0, client.x, std::max(0, client.y - sliderHeight));
    m_slider->SetSize(0, std::max(0, client.y - sliderHeight), client.x, sliderHeight);
}

void CShowFrame::ShowError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Error);
}

void CShowFrame::OnPlay()
{
    bool blackOut = false;
    try {
        // Read at each play, so a changed setting counts from the next one. If it cannot be read,
        // the error is shown and the play state stays as it was.
        blackOut = shellconfig::ScreenBlackOut();
    } catch (const std::exception& e) {
        ShowError(Utf8ToWide(e.what()));
        return;
    }
    m_control.Play(blackOut);
}

void CShowFrame::OnPause() { m_control.Pause(); }

void CShowFrame::OnStop() { m_control.Stop(false, false); }

void CShowFrame::OnSpace()
{
    const bool wasPlaying = PlayState() == ShowPlayControl::State::Playing;
    if (wasPlaying) {
        m_control.Stop(false, false);
        SetFocus();
    } else {
        OnPlay();
    }
}

void CShowFrame::OnBlackOut() { m_blackout->Blackout(); }

void CShowFrame::ToggleLaserOutput() { m_player->SetLaserOutput(!m_player->IsLaserOutputEnabled()); }

void CShowFrame::OnDeviceAssignments()
{
    // The update handler only greys the menu and toolbar command; a direct call while playing or
    // paused is turned away here.
    if (PlayState() != ShowPlayControl::State::Stopped) return;
    RunDeviceAssignments(this, m_prompts, m_show->ProjectorNames, m_show->TtlDeviceConfigurations,
                         m_show->DmxDeviceConfigurations, m_show->id);
}

void CShowFrame::VideoDisplayChanged()
{
    try {
        m_videoHost->ShowOnConfiguredMonitor();
    } catch (const std::exception& e) {
        ShowError(Utf8ToWide(e.what()));
    }
}

void CShowFrame::OnSliderScroll(wxScrollEvent& event)
{
    // A drag seeks once, at its release; a step by key or click is a release of its own.
    const wxEventType type = event.GetEventType();
    // Drag events keep the control tracking, and while it tracks, other scroll types are ignored
    // until the release. Dragging to 42 and letting go gives one seek to 42000 ms; a page click
    // with no drag under way seeks at once.
    if (type == wxEVT_SCROLL_THUMBTRACK)
        m_control.SliderScrolled(false, event.GetPosition());
    else if (type == wxEVT_SCROLL_THUMBRELEASE || !m_control.Tracking())
        m_control.SliderScrolled(true, event.GetPosition());
}

void CShowFrame::OnPreview(int32_t projectorIndex, int32_t timeMs)
{
    // Asked before the fetch, as the answer depends on the play state and the chosen projector; a
    // yes also records timeMs as the last one shown.
    const bool wanted = m_control.WantsPreview(projectorIndex, timeMs);
    // Fetched even when not shown: the player announces a projector's next frame only after
    // this one was taken.
    int32_t time = -2;
    const std::vector<LaserPoint> points = m_player->GetPreviewFrame(projectorIndex, time);
    // time now tells which frame was really fetched. If it is not the announced one, the points
    // belong to another moment and are dropped.
    if (wanted && time == timeMs) m_viewer->SetFrame(points);
}

// An exception from the player passes through to ShowPlayControl, which turns it into a message.
void CShowFrame::Start() { m_player->Start(); }

void CShowFrame::Resume() { m_player->Resume(); }

void CShowFrame::Pause() { m_player->Pause(); }

void CShowFrame::Stop() { m_player->Stop(true); }

void CShowFrame::Seek(int32_t ms, bool play) { m_player->Seek(ms, play); }

void CShowFrame::ResetStart()
{
    // Only the start value of the mode in use is cleared; the other one keeps its value.
    if (m_player->StopwatchMode())
        m_player->SetStopwatchOffset(0);
    else
        m_player->SetStartPosition(0);
}

void CShowFrame::ShowBlackout() { m_blackout->Blackout(); }

void CShowFrame::HideBlackout() { m_blackout->Remove(); }

void CShowFrame::SetSliderSeconds(int32_t seconds) { SetSliderPosition(*m_slider, seconds); }

void CShowFrame::EnableSlider() { m_slider->Enable(); }

void CShowFrame::ReportTime(int32_t ms)
{
    if (m_timeReport) m_timeReport(ms, m_show->duration);
}

void CShowFrame::ShowPlayError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning);
}

void CShowFrame::PlayerTime(int32_t timeMs, int32_t)
{
    // The time is captured by value and may be handled after a stop; ShowPlayControl::Time ignores
    // it then.
    CallAfter([this, timeMs] { m_control.Time(timeMs); });
}

void CShowFrame::PlayerPreview(int32_t projectorIndex, int32_t timeMs)
{
    CallAfter([this, projectorIndex, timeMs] { OnPreview(projectorIndex, timeMs); });
}

void CShowFrame::PlayerEnded()
{
    CallAfter([this] {
        bool repeat = false;
        try {
            // Read when the show ends, so switching Repeat Shows during play still counts. A
            // setting that cannot be read means no repeat, and the show simply stops.
            repeat = shellconfig::RepeatShows();
        } catch (const std::exception&) {
        }
        m_control.Stop(true, repeat);
    });
}

void CShowFrame::PlayerFailed(const std::wstring& text)
{
    // The lambda holds its own copy of text, since the caller's string may be gone when the call
    // runs.
    CallAfter([this, text] { m_control.PlayFailed(text); });
}

void CShowFrame::PlayerWarning(const std::wstring& text)
{
    // Goes past m_control: a warning leaves the play state alone.
    CallAfter([this, text] { m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning); });
}
