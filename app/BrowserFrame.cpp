/*
 * Joins the browser pane, the viewer and the projector output through events: a chosen file is
 * read into the viewer, the viewer announces the frame it shows, and that frame's points go to the
 * preview output. m_laserOutputOn records what the user asked for; UpdatePreviewOutput alone
 * starts the output from it, while several paths stop it. The loader works with m_ildaReader, so
 * it has to be stopped before the reader is used for another file or destroyed.
 */
#include "app/BrowserFrame.h"

#include <wx/aui/framemanager.h>

#include "output/ProjectorOutput.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/IldaBrowserPane.h"
#include "ui/IldaFilePreview.h"
#include "ui/ShellPrompts.h"
#include "ui/Viewer.h"

namespace {


}  // namespace

CBrowserFrame::CBrowserFrame(wxWindow* parent, IShellPrompts& prompts)
    : CKorvantelFrame(parent, res::BrowserFrame), m_prompts(prompts), m_previewOutput(std::make_unique<CProjectorOutput>())
{
    SetName("BrowserFrame");
    m_viewer = new CViewer(this, wxID_ANY, wxTAB_TRAVERSAL | wxCLIP_CHILDREN | wxBORDER_SIMPLE);
    m_browserPane = new CIldaBrowserPane(this, kBrowserPaneId);
    m_browserPane->SetOwner(this);

    // The docks take their sizes at the first layout: lay out at the size the frame will have.
    const wxSize client = parent ? parent->GetClientSize() : wxSize(800, 600);
    SetSize(client);
    Panes().AddPane(m_viewer, wxAuiPaneInfo().Name("viewer").CenterPane().PaneBorder(false).MinSize(FromDIP(wxSize(240, 200))));
    // The best width is half the client width but at least 200: a client 800 wide gives 400, one
    // 300 wide gives max(150, 200) = 200.
    Panes().AddPane(m_browserPane, wxAuiPaneInfo()
                                       .Name("Browser")
                                       .Caption("Browser")
                                       .Right()
                                       .BestSize(std::max(client.x / 2, 200), 400)
                                       .MinSize(FromDIP(wxSize(200, 200)))
                                       .Gripper(false)
                                       .CloseButton(false)
                                       .Floatable(true)
                                       .Resizable(true)
                                       .Show());
    // AddPane only registers the panes; this call lays them out.
    Panes().Update();

    Bind(EVT_ILDA_FOLDER_CHANGED, [this](wxCommandEvent& event) {
        // Opening at the configured folder changes nothing.
        if (m_openingFolder) return;
        browser::RememberIldaFolder(event.GetString().ToStdWstring(), [this](const std::wstring& text) { ShowError(text); });
    });
    // The event's text is only the path's display form; the pane keeps the real one.
    Bind(EVT_ILDA_FILE_CHOSEN, [this](wxCommandEvent&) { OnIldaFileChosen(m_browserPane->SelectedFile()); });
    Bind(EVT_VIEWER_PROJECTOR_CHANGED, [this](wxCommandEvent&) {
        // UpdatePreviewOutput leaves a running output alone, so without this stop the output would
        // stay on the projector chosen before.
        m_previewOutput->Stop();
        UpdatePreviewOutput(true);
    });
    Bind(EVT_VIEWER_FRAME_SHOWN, [this](wxCommandEvent& event) {
        const auto* frame = static_cast<const LaserFrame*>(event.GetClientData());
        if (!frame || m_viewer->ProjectorName().empty()) return;
        m_previewOutput->SetFrame(frame->points);
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnHardware(); }, cmd::WxId(cmd::HardwareConfiguration));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(static_cast<bool>(m_hardwareDialog)); },
         cmd::WxId(cmd::HardwareConfiguration));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleLaserOutput(); }, cmd::WxId(cmd::LaserOutput));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Check(m_laserOutputOn);
        // Enabled even with no projector chosen: the flag is kept, and choosing a projector later
        // starts the output.
        event.Enable(true);
    }, cmd::WxId(cmd::LaserOutput));

    try {
        m_viewer->LoadProjectorNames();
    } catch (const std::exception& e) {
        LogError(std::string("The browser starts without the configuration: ") + e.what());
    }
    // The folder tree is made after the window shows (see CFolderExplorerWnd): so is its folder.
    CallAfter([this] {
        // Runs later from the event loop, outside the constructor's own try block, so it needs a
        // handler of its own.
        try {
            browser::OpenConfiguredIldaFolder(*m_browserPane, m_openingFolder);
        } catch (const std::exception& e) {
            LogError(std::string("The browser starts without the configuration: ") + e.what());
        }
    });
    SetLabel(wxEmptyString);
}

CBrowserFrame::~CBrowserFrame()
{
    // Both threads end while the members and the viewer still exist; the viewer is a child window
    // and goes only in the base class destructor.
    m_previewOutput->Stop();
    m_loader.Stop();
}

bool CBrowserFrame::PreviewOutputRunning() const { return m_previewOutput->IsRunning(); }

void CBrowserFrame::ShowError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Error);
}

void CBrowserFrame::ClearPreviewFrame() { m_previewOutput->SetFrame({}); }

void CBrowserFrame::OnIldaFileChosen(const std::filesystem::path& path)
{
    // The reader is the loader's until it has been joined.
    m_loader.Stop();
    if (path.empty()) {
        m_viewer->SetFrames({});
        ClearPreviewFrame();
        return;
    }
    // When nothing could be previewed, the points of the file shown before would stay in the
    // output, so they are replaced by an empty frame.
    if (!PreviewIldaFile(path, *m_viewer, m_ildaReader, m_loader, [this](const std::wstring& text) { ShowError(text); }))
        ClearPreviewFrame();
}

void CBrowserFrame::UpdatePreviewOutput(bool start)
{
    if (start && m_laserOutputOn) {
        // A running output is not restarted. If Start throws, m_laserOutputOn stays set, so the
        // next projector change tries again.
        if (!m_previewOutput->IsRunning() && !m_viewer->ProjectorName().empty()) {
            try {
                m_previewOutput->Start(m_viewer->ProjectorName());
            } catch (const std::exception& e) {
                ShowError(Utf8ToWide(e.what()));
            }
        }
        return;
    }
    // Also reached with start true while Laser Output is off, which is how ToggleLaserOutput
    // switches the output off.
    m_previewOutput->Stop();
}

void CBrowserFrame::ToggleLaserOutput()
{
    m_laserOutputOn = !m_laserOutputOn;
    UpdatePreviewOutput(true);
}

void CBrowserFrame::OnHardware()
{
    if (!m_hardwareDialog) return;
    // The output rests while the dialog is open and restarts only after the projector names were
    // read again.
    m_previewOutput->Stop();
    m_hardwareDialog(this);
    try {
        m_viewer->LoadProjectorNames();
    } catch (const std::exception& e) {
        ShowError(Utf8ToWide(e.what()));
        return;
    }
    UpdatePreviewOutput(true);
}
