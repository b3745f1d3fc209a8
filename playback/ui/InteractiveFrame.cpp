/*
 * Joins the desk's page window, the sliders, the preview and the projector output around one
 * CDeskPlayer. Clip choices and slider moves arrive on the UI thread and go to the player or into
 * m_values; finished frames come back through DeskFrame on the player's worker and go to both the
 * viewer and the output. The output follows two things, the user's switch m_laserOutputOn and the
 * viewer's projector, which UpdatePreviewOutput brings together. Saving and closing both rest on
 * SaveTo, whose result tells whether the desk was written.
 */
#include "playback/ui/InteractiveFrame.h"

#include <wx/aui/framemanager.h>
#include <wx/menu.h>

#include <exception>

#include "output/ProjectorOutput.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/Menus.h"
#include "ui/ShellPrompts.h"
#include "ui/Viewer.h"

namespace {

// Description and pattern are separated by a bar, and two bars end the list.
std::wstring DeskFilter() { return LoadStringResource(10394) + L" (*.kvli)|*.kvli||"; }

}  // namespace

CInteractiveFrame::CInteractiveFrame(wxWindow* parent, IShellPrompts& prompts, std::unique_ptr<CInteractiveFile> desk)
    : CKorvantelFrame(parent, res::InteractiveFrame), m_prompts(prompts), m_desk(std::move(desk)),
      m_previewOutput(std::make_unique<CProjectorOutput>())
{
    SetName("InteractiveFrame");
    // A null desk means a new, empty one, so the rest of the frame can use m_desk without a test.
    if (!m_desk) m_desk = std::make_unique<CInteractiveFile>();

    m_deskWnd = new CDeskWnd(this, wxID_ANY, *this, m_prompts);
    m_controlsPane = new CInteractiveControlsPane(this, kControlsPaneId, *this);
    m_viewerPane = new CViewerPane(this, kViewerPaneId);

    const wxSize client = parent ? parent->GetClientSize() : wxSize(1000, 700);
    SetSize(client);
    Panes().AddPane(m_deskWnd, wxAuiPaneInfo().Name("desk").CenterPane().PaneBorder(false).MinSize(FromDIP(wxSize(400, 200))));
    // The two bottom panes share their row as the client width minus 250 pixels and 250 pixels.
    const int controlsWidth = std::max(client.x - 250, 525);
    wxAuiPaneInfo controls = wxAuiPaneInfo().Name("Controls").Caption("Controls").Bottom().Layer(0).Row(0).Position(0)
                                 .BestSize(controlsWidth, 250).MinSize(200, 150).CloseButton(false).Floatable(true)
                                 .Resizable(true).Show();
    // The proportions divide the row by ratio, not in pixels: 750 and 250 give the controls three
    // quarters of it at whatever width the frame has.
    controls.dock_proportion = controlsWidth;
    wxAuiPaneInfo viewer = wxAuiPaneInfo().Name("Viewer").Caption(wxString(LoadStringResource(10556))).Bottom().Layer(0)
                               .Row(0).Position(1).BestSize(250, 250).MinSize(150, 150).CloseButton(false)
                               .Floatable(true).Resizable(true).Show();
    viewer.dock_proportion = 250;
    Panes().AddPane(m_controlsPane, controls);
    Panes().AddPane(m_viewerPane, viewer);
    Panes().Update();

    SetLabel(wxString(m_desk->name));
    m_deskWnd->SetDocument(m_desk.get());
    BindCommands();
    // A failure to list the projectors is logged and the desk still opens, for use with the
    // preview alone.
    try {
        Viewer()->LoadProjectorNames();
    } catch (const std::exception& e) {
        LogError(std::string("The desk starts without projectors: ") + e.what());
    }
    // Made last: its frames arrive in DeskFrame, which needs the viewer pane and the output to
    // exist.
    m_player = std::make_unique<CDeskPlayer>(m_values, static_cast<IDeskFrameSink&>(*this));
}

CInteractiveFrame::~CInteractiveFrame()
{
    // The worker reaches the viewer and the output: it goes first.
    m_player->Stop();
    m_previewOutput->Stop();
}

CViewer* CInteractiveFrame::Viewer() const { return m_viewerPane->Viewer(); }

wxMenuBar* CInteractiveFrame::CreateMenuBar()
{
    return CreateDocumentMenuBar();
}

void CInteractiveFrame::BindCommands()
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Save(); }, cmd::WxId(cmd::FileSave));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveAs(); }, cmd::WxId(cmd::FileSaveAs));
    // Both commands stay enabled for an unmodified desk too.
    for (const int id : {cmd::FileSave, cmd::FileSaveAs})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, cmd::WxId(id));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleLaserOutput(); }, cmd::WxId(cmd::LaserOutput));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(true);
        event.Check(m_laserOutputOn);
    }, cmd::WxId(cmd::LaserOutput));
    // Another projector: the output moves there.
    Bind(EVT_VIEWER_PROJECTOR_CHANGED, [this](wxCommandEvent&) {
        // UpdatePreviewOutput leaves a running output alone, so without this stop it would stay on
        // the former projector.
        m_previewOutput->Stop();
        UpdatePreviewOutput();
    });
}

bool CInteractiveFrame::PreviewOutputRunning() const { return m_previewOutput->IsRunning(); }

// The switch holds what the user wants, not whether the output runs. It stays on when no projector
// is chosen or the start fails, and choosing another projector then tries again.
void CInteractiveFrame::ToggleLaserOutput()
{
    m_laserOutputOn = !m_laserOutputOn;
    UpdatePreviewOutput();
}

void CInteractiveFrame::UpdatePreviewOutput()
{
    if (!m_laserOutputOn) {
        m_previewOutput->Stop();
        return;
    }
    // Without a projector this is no error: the output waits for one to be chosen.
    if (m_previewOutput->IsRunning() || Viewer()->ProjectorName().empty()) return;
    try {
        m_previewOutput->Start(Viewer()->ProjectorName());
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, Utf8ToWide(e.what()), LoadStringResource(str::ProductName), MessageIcon::Error);
    }
}

void CInteractiveFrame::SelectClip(const DeskClip* clip) { m_player->SelectClip(clip); }

void CInteractiveFrame::ClipChanged(const DeskClip* clip) { m_player->ClipChanged(clip); }

// Changes nothing but m_values, the values the player was made with; the clip stays selected.
void CInteractiveFrame::DeskSliderMoved(int32_t sliderId, int32_t value) { ApplyDeskSlider(m_values, sliderId, value); }

void CInteractiveFrame::DeskFrame(const LaserFrame& frame)
{
    // CViewer::SetFrame off the UI thread copies the points under the preview's lock and queues
    // the repaint; the output copies them under its own lock.
    m_viewerPane->Viewer()->SetFrame(frame.points);
    // Handed over whether or not the output runs; starting and stopping it is left to
    // UpdatePreviewOutput.
    m_previewOutput->SetFrame(frame.points);
}

bool CInteractiveFrame::SaveTo(const std::wstring& path)
{
    try {
        // Throws when the file cannot be written, so the name and the title change only after a
        // successful save.
        SaveInteractiveFile(*m_desk, path);
        m_desk->name = GetFileName(path);
        SetLabel(wxString(m_desk->name));
        DocumentSaved(path);
        return true;
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, L"Unable to save file:  " + GetFileName(path) + L"\r\n" + Utf8ToWide(e.what()),
                              LoadStringResource(str::ProductName), MessageIcon::Error);
        return false;
    }
}

// False lets the frame close, at once if nothing was modified. Otherwise the answer comes from
// AskToSaveChanges, which learns through the result of Save whether the desk was really written.
bool CInteractiveFrame::CancelClose()
{
    if (!m_desk->modified) return false;
    const std::wstring name = m_desk->name.empty() ? LoadStringResource(str::Untitled) : m_desk->name;
    return AskToSaveChanges(m_prompts, name, [this] { return Save(); });
}

bool CInteractiveFrame::Save()
{
    // A desk that has no file yet needs a path from the user first.
    if (m_desk->filePath.empty()) return SaveAs();
    return SaveTo(m_desk->filePath);
}

bool CInteractiveFrame::SaveAs()
{
    const auto path = m_prompts.ChooseFileToSave(this, L"Save As", DeskFilter(), L"kvli");
    // A dismissed dialog counts as not saved, and nothing is written.
    if (!path) return false;
    return SaveTo(*path);
}
