// The frame shown when no document is open: at start-up, after Close and after a document
// frame is closed. It has no document and never refuses to close. The "Browser" pane picks a
// folder and an ILDA file; the first 100 frames are read at once and shown animated in the
// viewer, and a loader thread reads the rest in batches into the viewer's queue. With Laser
// Output on, the frame the viewer shows goes to the chosen projector through the preview output.
// UI thread only; the loader and the preview output have threads of their own, both stopped and
// joined before the frame goes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/IldaFile.h"
#include "ui/KorvantelFrame.h"
#include "ui/rules/IldaLoader.h"

class CIldaBrowserPane;
class CProjectorOutput;
class CViewer;
class IShellPrompts;

class CBrowserFrame : public CKorvantelFrame {
public:
    static constexpr int kBrowserPaneId = 2001;

    CBrowserFrame(wxWindow* parent, IShellPrompts& prompts);
    ~CBrowserFrame() override;

    // The hardware configuration dialog, run modally by the Hardware Configuration command; the
    // command is disabled while none is set.
    void SetHardwareDialog(std::function<void(wxWindow* parent)> runDialog) { m_hardwareDialog = std::move(runDialog); }

    // A file chosen in the pane (empty: none), by its real path: the viewer and the preview
    // output show it.
    void OnIldaFileChosen(const std::filesystem::path& path);
    // Starts the preview output (start true, Laser Output on, a projector chosen) or stops it.
    void UpdatePreviewOutput(bool start);
    void OnHardware();
    void ToggleLaserOutput();

    bool LaserOutputOn() const { return m_laserOutputOn; }
    bool LoaderRunning() const { return m_loader.Running() && !m_loader.Finished(); }
    bool PreviewOutputRunning() const;
    CViewer* Viewer() const { return m_viewer; }
    CIldaBrowserPane* BrowserPane() const { return m_browserPane; }

private:
    void ClearPreviewFrame();
    void ShowError(const std::wstring& text);

    IShellPrompts& m_prompts;
    CIldaFileReader m_ildaReader;  // the loader thread's while it runs
    CIldaBrowserPane* m_browserPane = nullptr;
    CViewer* m_viewer = nullptr;
    CIldaLoader m_loader;
    std::unique_ptr<CProjectorOutput> m_previewOutput;
    bool m_laserOutputOn = false;
    bool m_openingFolder = false;  // the pane is being opened at the configured folder
    std::function<void(wxWindow*)> m_hardwareDialog;
};
