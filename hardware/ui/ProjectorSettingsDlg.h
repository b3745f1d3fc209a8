// "Projector Settings": the output correction of each configured projector, edited on working
// copies that are published as configuration snapshots after every change, with a test frame
// shown live on the projector being adjusted (ProjectorTestOutput holds its driver). OK saves
// the configuration; Cancel puts the projectors back as they were when the dialog opened.
// Closing blanks and releases the driver and takes the blind-spot outlines away. UI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "hardware/ProjectorSettingsSession.h"
#include "hardware/ProjectorTestOutput.h"
#include "hardware/TestFrames.h"

class CBlindSpotsTab;
class CImgCorrectionPwrControlTab;
class CNumUpDown;
class CSizePositionOptimizationTab;
class IShellPrompts;
class wxChoice;
class wxNotebook;
class wxStaticText;

struct TestFrameFolders {
    std::filesystem::path program = ProgramTestFramesFolder();
    std::filesystem::path user = UserTestFramesFolder();
};

class CProjectorSettingsDlg : public wxDialog {
public:
    static constexpr int kProjectorsId = 1245;
    static constexpr int kMinPpsId = 1250;
    static constexpr int kMaxPpsId = 1251;
    static constexpr int kTestFramesId = 1246;
    static constexpr int kAddRemoveId = 1199;
    static constexpr int kTabsId = 1212;
    // The timer looks this often whether the test frame is due again.
    static constexpr int kTickMs = 10;

    // Throws InstanceNotSetError without a configuration. clock paces the resend.
    CProjectorSettingsDlg(wxWindow* parent, IShellPrompts& prompts, IClock& clock = SteadyClock(),
                          TestFrameFolders folders = {});
    ~CProjectorSettingsDlg() override;

    // What the controls do; public so that tests drive them.
    void OnSelChangeProjector();
    void FillTestFrames();
    void OnSelChangeTestFrame();
    void OnMinPpsChanged();
    void OnMaxPpsChanged();
    void OnAddRemoveTestFrames();
    // A setting of the current projector changed: publish it and send the test frame.
    void SettingsChanged();
    void SaveAndClose();
    void CancelAndClose();
    // One tick of the resend timer.
    void OnTick() { m_output.Tick(); }

    ProjectorSettingsSession& Session() { return *m_session; }
    ProjectorTestOutput& Output() { return m_output; }
    CProjectorConfiguration* Current();
    wxChoice* Projectors() const { return m_projectors; }
    wxChoice* TestFrames() const { return m_testFrames; }
    CNumUpDown* MinPps() const { return m_minPps; }
    CNumUpDown* MaxPps() const { return m_maxPps; }
    wxNotebook* Tabs() const { return m_tabs; }
    CSizePositionOptimizationTab* SizePage() const { return m_sizePage; }
    CImgCorrectionPwrControlTab* ImagePage() const { return m_imagePage; }
    CBlindSpotsTab* BlindSpotsPage() const { return m_blindSpotsPage; }
    wxStaticText* ControllerPane() const { return m_controllerPane; }
    wxStaticText* ReadinessPane() const { return m_readinessPane; }

private:
    void ShowStatus(ProjectorTestOutput::Status status);
    void EndOutput();

    IShellPrompts& m_prompts;
    TestFrameFolders m_folders;
    std::unique_ptr<ProjectorSettingsSession> m_session;
    ProjectorTestOutput m_output;
    std::vector<size_t> m_rowProjector;        // projector list row -> working position
    std::vector<TestFrameEntry> m_testFrameRows;  // test-frame row - 1 -> file
    int m_testFrameRow = 0;                     // the row whose frame is shown
    size_t m_current = 0;
    bool m_hasCurrent = false;
    bool m_updating = false;
    wxTimer m_timer;
    wxChoice* m_projectors = nullptr;
    CNumUpDown* m_minPps = nullptr;
    CNumUpDown* m_maxPps = nullptr;
    wxChoice* m_testFrames = nullptr;
    wxNotebook* m_tabs = nullptr;
    CSizePositionOptimizationTab* m_sizePage = nullptr;
    CImgCorrectionPwrControlTab* m_imagePage = nullptr;
    CBlindSpotsTab* m_blindSpotsPage = nullptr;
    wxStaticText* m_controllerPane = nullptr;
    wxStaticText* m_readinessPane = nullptr;
};
