#include "playback/ui/PlaylistFrame.h"

#include <wx/aui/framemanager.h>
#include <wx/menu.h>

#include <stdexcept>

#include "core/AppConfiguration.h"
#include "model/DocumentFactory.h"
#include "model/ShowFile.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/Playlist.h"
#include "playback/ShowPlayer.h"
#include "ui/VideoHost.h"
#include "playback/ui/PlaylistViewer.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/BlackoutWnd.h"
#include "ui/MediaLengthProgress.h"
#include "ui/Menus.h"
#include "ui/ShellPrompts.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

constexpr int kPaneId = 2000;
constexpr unsigned kPlaylistFiles = 10397;

std::wstring ExceptionText(const std::exception& e)
{
    const char* text = e.what();
    return text && *text ? Utf8ToWide(text) : L"Unknown exception";
}

}  // namespace

CPlaylistFrame::CPlaylistFrame(wxWindow* parent, IShellPrompts& prompts, const IDisplaySource& displays,
                               const CDocumentKinds& kinds, std::unique_ptr<CPlaylist> playlist, PlaylistFrameOptions options)
    : CKorvantelFrame(parent, res::PlaylistFrame), m_prompts(prompts), m_kinds(kinds), m_options(std::move(options)),
      m_playlist(playlist ? std::move(playlist) : std::make_unique<CPlaylist>()), m_control(*m_playlist, *this),
      m_pollTimer(this)
{
    SetName("PlaylistFrame");
    const wxSize client = parent ? parent->GetClientSize() : wxSize(1000, 700);
    SetSize(client);

    m_viewer = new CPlaylistViewer(this);
    m_viewer->SetSeekHandler([this](int32_t seconds) {
        m_player->Seek(seconds * 1000, m_control.State() == PlayState::Playing);
    });
    m_viewer->Bind(EVT_VIEWER_PROJECTOR_CHANGED, [this](wxCommandEvent& event) {
        m_previewProjector = event.GetInt() < 0 ? 0 : event.GetInt();
    });

    m_filesPane = new CPlaylistFilesPane(this, kPaneId, *m_playlist, m_kinds, *this);
    m_showBrowserPane = new CShowBrowserPane(this, kPaneId, *m_playlist, m_kinds);
    const wxSize paneSize(client.x / 4, client.y);
    Panes().AddPane(m_viewer, wxAuiPaneInfo().Name("viewer").CenterPane().PaneBorder(false).MinSize(FromDIP(wxSize(240, 200))));
    Panes().AddPane(m_filesPane, wxAuiPaneInfo().Name("Playlist").Caption("Playlist").Left().BestSize(paneSize)
                                     .MinSize(FromDIP(wxSize(160, 150))).Gripper(false).Floatable(true).Resizable(true).CloseButton(true).Show());
    Panes().AddPane(m_showBrowserPane, wxAuiPaneInfo().Name("Show Browser").Caption("Show Browser").Right()
                                           .BestSize(paneSize).MinSize(FromDIP(wxSize(160, 150))).Floatable(true).Resizable(true)
                                           .CloseButton(true).Show());
    Panes().Update();

    m_player = std::make_unique<CShowPlayer>(false, m_options.videoHost ? m_options.videoHost(this) : nullptr);
    m_player->CreateVideoWindows(this);
    m_blackout = new CBlackoutWnd(displays);

    BindCommands();
    Bind(wxEVT_CHAR_HOOK, &CPlaylistFrame::OnCharHook, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Guarded([this] { OnPollTimer(); }); }, m_pollTimer.GetId());

    m_playlist->views.push_back(m_filesPane);
    m_filesPane->Update();
    SetLabel(wxString(m_playlist->filePath));
    m_control.LoadInitial();
    m_pollTimer.Start(playlistui::PollMs);
    m_created = true;
}

CPlaylistFrame::~CPlaylistFrame()
{
    m_pollTimer.Stop();
    try {
        m_control.OnDestroy();
    } catch (const std::exception& e) {
        LogError(std::string("The playlist frame could not stop its show: ") + e.what());
    }
    m_player.reset();
    if (m_blackout) m_blackout->Destroy();
    // The panes go with the window's children, after the playlist.
    m_playlist->views.clear();
}

wxMenuBar* CPlaylistFrame::CreateMenuBar()
{
    wxMenuBar* bar = CreateDocumentMenuBar();
    auto* playlist = new wxMenu;
    playlist->Append(cmd::WxId(cmd::Play), "Play");
    playlist->Append(cmd::WxId(cmd::Stop), "Stop");
    playlist->AppendSeparator();
    playlist->Append(cmd::WxId(playlistui::Previous), "Previous");
    playlist->Append(cmd::WxId(playlistui::Next), "Next");
    playlist->AppendSeparator();
    playlist->AppendCheckItem(cmd::WxId(playlistui::AutoContinue), "Auto Continue");
    bar->Insert(1, playlist, "Playlist");
    return bar;
}

void CPlaylistFrame::BindCommands()
{
    auto command = [this](int id, std::function<void()> run, std::function<void(wxUpdateUIEvent&)> update) {
        Bind(wxEVT_MENU, [this, run](wxCommandEvent&) { Guarded(run); }, cmd::WxId(id));
        Bind(wxEVT_UPDATE_UI, [update](wxUpdateUIEvent& event) { update(event); }, cmd::WxId(id));
    };
    command(cmd::Play, [this] { SetFocus(); m_control.OnPlay(); },
            [this](wxUpdateUIEvent& event) { event.Enable(m_control.CanPlay()); });
    command(cmd::Stop, [this] { m_control.StopPlayback(false); },
            [this](wxUpdateUIEvent& event) { event.Enable(m_control.CanStop()); });
    command(cmd::Pause, [this] { m_control.OnPause(); },
            [this](wxUpdateUIEvent& event) { event.Enable(m_control.CanPause()); });
    command(playlistui::Previous, [this] { m_control.OnPrevious(); },
            [this](wxUpdateUIEvent& event) { event.Enable(m_control.CanStep()); });
    command(playlistui::Next, [this] { m_control.OnNext(); },
            [this](wxUpdateUIEvent& event) { event.Enable(m_control.CanStep()); });
    command(playlistui::AutoContinue, [this] { ToggleAutoContinue(); }, [](wxUpdateUIEvent& event) {
        event.Enable(true);
        const auto configuration = CAppConfiguration::InstanceOrNull();
        event.Check(configuration && configuration->playlistAutoContinue);
    });
    command(cmd::BlackOut, [this] { ShowBlackout(); },
            [this](wxUpdateUIEvent& event) { event.Enable(m_control.State() == PlayState::Playing); });
    command(cmd::LaserOutput, [this] { ToggleLaserOutput(); }, [this](wxUpdateUIEvent& event) {
        event.Enable(true);
        event.Check(m_player->IsLaserOutputEnabled());
    });
    command(cmd::FileSave, [this] { Save(); }, [](wxUpdateUIEvent& event) { event.Enable(true); });
    command(cmd::FileSaveAs, [this] { SaveAs(); }, [](wxUpdateUIEvent& event) { event.Enable(true); });
}

void CPlaylistFrame::Guarded(const std::function<void()>& run)
{
    // The play rules read the configuration, which throws "Instance not set." when there is
    // none: the user sees it instead of the program ending in an event handler.
    try {
        run();
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, ExceptionText(e), LoadStringResource(str::ProductName), MessageIcon::Error);
    }
}

void CPlaylistFrame::VideoDisplayChanged()
{
    if (auto* host = dynamic_cast<CVideoHost*>(m_player->VideoHost())) host->ShowOnConfiguredMonitor();
}

bool CPlaylistFrame::HandleKey(int keyCode)
{
    switch (keyCode) {
    case WXK_SPACE: m_control.OnSpace(); return true;
    case WXK_LEFT:
    case WXK_UP: m_control.OnPrevious(); return true;
    case WXK_RIGHT:
    case WXK_DOWN: m_control.OnNext(); return true;
    default: return false;
    }
}

void CPlaylistFrame::OnCharHook(wxKeyEvent& event)
{
    // A key with a modifier belongs to the menus' accelerators.
    bool consumed = false;
    if (!event.HasAnyModifiers()) Guarded([&] { consumed = HandleKey(event.GetKeyCode()); });
    if (!consumed) event.Skip();
}

// The loaded show changes only once the player took the new one: a failure leaves the player,
// the preview's list and the slider as they were.
void CPlaylistFrame::LoadShowFile(const std::wstring& path)
{
    m_failedPath = path;
    std::unique_ptr<CKorvantelFile> document = CreateDocumentFromFile(path, m_kinds);
    auto* show = dynamic_cast<CShowFile*>(document.get());
    if (!show) throw std::runtime_error("Not a show file.");
    std::unique_ptr<CShowFile> loaded(show);
    document.release();
    // The music's length is found off the window's thread, with progress when it takes long:
    // the player that opens it next takes it from there.
    if (const std::filesystem::path media = loaded->audioFile.empty() ? std::filesystem::path() : ShowMediaPath(*loaded); !media.empty()) {
        CMediaLengthProgress probe(this);
        if (!probe.Probe(media) && probe.Cancelled()) throw std::runtime_error(kLengthCancelledText);
    }
    m_player->LoadShow(*loaded);
    m_loadedShow = std::move(loaded);
    m_viewer->SetProjectorNames(m_loadedShow->ProjectorNames);
    m_viewer->SetRangeSeconds(m_loadedShow->duration / 1000);
    m_failedPath.clear();
}

void CPlaylistFrame::ResetPosition()
{
    if (!m_viewer->Tracking()) m_viewer->SetPosition(0);
    TellShowTime(0, m_loadedShow ? m_loadedShow->duration : 0);
}

void CPlaylistFrame::ClearShow()
{
    m_viewer->SetProjectorNames({});
    m_viewer->SetRangeSeconds(0);
    if (!m_viewer->Tracking()) m_viewer->SetPosition(0);
    m_viewer->SetFrame({});
    TellShowTime(0, 0);
}

void CPlaylistFrame::StartPlayer()
{
    m_lastPreviewTime = -1;
    m_ended.store(false);  // an end or failure of the last play not yet taken belongs to that play
    m_failed.store(false);
    m_player->SetStartPosition(0);
    m_player->SetStopwatchOffset(0);
    m_player->Start();
}

void CPlaylistFrame::PausePlayer() { m_player->Pause(); }
void CPlaylistFrame::ResumePlayer() { m_player->Resume(); }
void CPlaylistFrame::StopPlayer()
{
    m_player->Stop(true);
    m_failed.store(false);
    // A time the stopped play reported after the timer's last look belongs to it: taken later,
    // it would put the ended show's time back on the slider and the status bar.
    m_timeChanged.store(false);
}
int32_t CPlaylistFrame::RowCount() const { return m_filesPane->RowCount(); }
void CPlaylistFrame::SelectRow(int32_t row) { m_filesPane->SelectRow(row); }
void CPlaylistFrame::SetListEnabled(bool enabled) { m_filesPane->Enable(enabled); }

// The window shows once the command that wants it has finished: a start that fails hides it
// again before it ever was on the screen (a top-level window hidden before the toolkit mapped it
// would still count as shown).
void CPlaylistFrame::ShowBlackout()
{
    m_blackoutWanted = true;
    CallAfter([this] {
        if (m_blackoutWanted && !m_blackout->IsShown()) m_blackout->Blackout();
    });
}

void CPlaylistFrame::HideBlackout()
{
    m_blackoutWanted = false;
    if (m_blackout->IsShown()) m_blackout->Remove();
}

void CPlaylistFrame::ShowLoadError(const std::wstring& file, const std::wstring& reason)
{
    // The black-out window is top-most: the message would open unseen behind it.
    HideBlackout();
    const std::wstring text = PlaylistLoadErrorText(file, reason);
    // While the frame is being made the main window has not put it in place yet: the message
    // waits until it has.
    if (!m_created) {
        CallAfter([this, text] {
            m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning);
        });
        return;
    }
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning);
}

bool CPlaylistFrame::AutoContinue() const { return CAppConfiguration::Instance()->playlistAutoContinue; }
bool CPlaylistFrame::RepeatShows() const { return CAppConfiguration::Instance()->repeatShows; }
bool CPlaylistFrame::ScreenBlackOut() const { return CAppConfiguration::Instance()->screenBlackOut; }

void CPlaylistFrame::PlayerTime(int32_t timeMs, int32_t detail)
{
    m_eventTime.store(timeMs);
    m_eventDetail.store(detail);
    m_timeChanged.store(true);
}

// The frame takes the previewed projector's newest frame on its timer.
void CPlaylistFrame::PlayerPreview(int32_t, int32_t) {}

void CPlaylistFrame::PlayerEnded() { m_ended.store(true); }

void CPlaylistFrame::PlayerFailed(const std::wstring& text)
{
    {
        std::lock_guard lock(m_failureMutex);
        m_failure = text;
    }
    m_failed.store(true);
}

void CPlaylistFrame::PlayerWarning(const std::wstring& text)
{
    {
        std::lock_guard lock(m_failureMutex);
        m_warning = text;
    }
    m_warned.store(true);
}

void CPlaylistFrame::OnPollTimer()
{
    if (m_timeChanged.exchange(false)) {
        const int32_t time = m_eventTime.load();
        m_viewer->ShowTime(time);
        TellShowTime(time, m_eventDetail.load());
    }
    if (m_control.State() != PlayState::Stopped) ShowPreview();
    if (m_failed.exchange(false)) {
        std::wstring text;
        {
            std::lock_guard lock(m_failureMutex);
            text = m_failure;
        }
        // Play ends (no next show: its music would not play either) before the message, which
        // the black-out would hide.
        m_control.StopPlayback(false);
        m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning);
        return;
    }
    if (m_warned.exchange(false)) {
        std::wstring text;
        {
            std::lock_guard lock(m_failureMutex);
            text = m_warning;
        }
        // Play goes on.
        m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning);
    }
    if (m_ended.exchange(false)) m_control.StopPlayback(true);
    m_control.Poll();
}

void CPlaylistFrame::ShowPreview()
{
    int32_t time = 0;
    const std::vector<LaserPoint> points = m_player->GetPreviewFrame(m_previewProjector, time);
    if (time < 0 || time == m_lastPreviewTime) return;
    m_lastPreviewTime = time;
    m_viewer->SetFrame(points);
}

void CPlaylistFrame::OnPlaylistRowSelected(int32_t row, bool byProgram)
{
    // A selection that only echoes a step (or the first refresh) onto an entry that just failed
    // to load would try it again and show its message twice.
    if (byProgram && !m_failedPath.empty() && row >= 0 &&
        static_cast<size_t>(row) < m_playlist->showPaths.size() &&
        m_playlist->showPaths[static_cast<size_t>(row)] == m_failedPath && m_playlist->currentIndex == row)
        return;
    m_control.OnRowSelected(row);
}
void CPlaylistFrame::OnPlaylistRowActivated(int32_t row) { m_control.OnRowActivated(row); }
void CPlaylistFrame::OnPlaylistEmptied() { m_control.OnListEmptied(); }

void CPlaylistFrame::TellShowTime(int32_t timeMs, int32_t totalMs)
{
    if (!m_options.showTime) return;
    // The main window empties its time once the new frame is in place: the first time follows.
    if (!m_created) {
        CallAfter([this, timeMs, totalMs] { m_options.showTime(timeMs, totalMs); });
        return;
    }
    m_options.showTime(timeMs, totalMs);
}

void CPlaylistFrame::ToggleAutoContinue()
{
    try {
        CAppConfiguration::Edit([](CAppConfiguration& c) { c.playlistAutoContinue = !c.playlistAutoContinue; });
        shellconfig::Save();
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, L"Unable to save configuration.\r\n\r\n" + ExceptionText(e),
                              LoadStringResource(str::ProductName), MessageIcon::Error);
    }
}

void CPlaylistFrame::ToggleLaserOutput() { m_player->SetLaserOutput(!m_player->IsLaserOutputEnabled()); }

bool CPlaylistFrame::CancelClose()
{
    if (!m_playlist->modified) return false;
    // Named by its file, as the other frames name theirs.
    const std::wstring name = m_playlist->filePath.empty() ? LoadStringResource(str::Untitled) : GetFileName(m_playlist->filePath);
    if (name.empty()) return false;
    return AskToSaveChanges(m_prompts, name, [this] { return Save(); });
}

bool CPlaylistFrame::Save()
{
    if (m_playlist->filePath.empty()) return SaveAs();
    return SaveTo(m_playlist->filePath);
}

bool CPlaylistFrame::SaveAs()
{
    const std::optional<std::wstring> path = m_prompts.ChooseFileToSave(
        this, L"Save As", LoadStringResource(kPlaylistFiles) + L" (*.kvll)|*.kvll", L"kvll");
    if (!path) return false;
    return SaveTo(*path);
}

bool CPlaylistFrame::SaveTo(const std::wstring& path)
{
    try {
        SaveDocument(*m_playlist, path);
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, ExceptionText(e), LoadStringResource(str::ProductName), MessageIcon::Error);
        return false;
    }
    SetLabel(wxString(m_playlist->filePath));
    DocumentSaved(path);
    return true;
}
