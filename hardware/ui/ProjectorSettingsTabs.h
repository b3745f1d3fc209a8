// The three pages of the projector settings dialog: size, position, blanking optimisation and
// rotation; keystone, skew, inversion and laser power control; blind spots. Each shows the
// current projector's working copy, writes every change into it and calls changed (the dialog
// publishes the settings and sends the test frame again). UI thread only.
#pragma once

#include <wx/panel.h>

#include <array>
#include <functional>

#include "core/ProjectorConfiguration.h"

class CNumUpDown;
class CScannerPositioner;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxSlider;
class wxButton;

class CSizePositionOptimizationTab : public wxPanel {
public:
    static constexpr int kPositionerId = 1213;
    static constexpr int kEnableId = 1248;
    static constexpr int kSpacingId = 1252;
    static constexpr int kLightHoldId = 1253;
    static constexpr int kBlankHoldId = 1254;
    static constexpr int kRotationId = 1247;

    CSizePositionOptimizationTab(wxWindow* parent, std::function<void()> changed);
    // Shows projector (null: none) and stores the number fields clamped to their ranges.
    void LoadProjector(CProjectorConfiguration* projector);

    // What the controls do, for the dialog's tests.
    void OnPositioner();
    void OnNumber(int id);
    void OnRotation();

    CScannerPositioner* Positioner() const { return m_positioner; }
    CNumUpDown* Number(int id) const;
    wxSlider* Rotation() const { return m_rotation; }
    wxCheckBox* Enable() const { return m_enable; }

private:
    std::function<void()> m_changed;
    CProjectorConfiguration* m_projector = nullptr;
    CScannerPositioner* m_positioner = nullptr;
    wxCheckBox* m_enable = nullptr;
    CNumUpDown* m_spacing = nullptr;
    CNumUpDown* m_lightHold = nullptr;
    CNumUpDown* m_blankHold = nullptr;
    wxSlider* m_rotation = nullptr;
};

class CImgCorrectionPwrControlTab : public wxPanel {
public:
    static constexpr int kPitchId = 1215, kYawId = 1216, kHSkewId = 1249, kVSkewId = 1214;
    static constexpr int kInvertXId = 1202, kInvertYId = 1203, kSwapId = 1205;
    static constexpr std::array<int, 3> kModulationIds{1175, 1177, 1200};
    static constexpr std::array<int, 3> kMapIds{1176, 1188, 1201};
    static constexpr std::array<int, 3> kInvertBlankingIds{1206, 1207, 1208};
    static constexpr std::array<int, 3> kMinimumIds{1219, 1223, 1225};
    static constexpr std::array<int, 3> kMaximumIds{1221, 1224, 1226};

    CImgCorrectionPwrControlTab(wxWindow* parent, std::function<void()> changed);
    void LoadProjector(CProjectorConfiguration* projector);

    // A control of the page changed (by its id).
    void OnControl(int id);
    wxWindow* Control(int id) const { return FindWindow(id); }

private:
    std::function<void()> m_changed;
    CProjectorConfiguration* m_projector = nullptr;
};

class CBlindSpotsTab : public wxPanel {
public:
    static constexpr int kEnableId = 1217;
    static constexpr int kListId = 1218;
    static constexpr int kAddId = 1220;
    static constexpr int kRemoveId = 1222;
    static constexpr int kPositionerId = 1213;

    CBlindSpotsTab(wxWindow* parent, std::function<void()> changed);
    void LoadProjector(CProjectorConfiguration* projector);

    void OnAdd();
    void OnRemove();
    void OnSelectionChanged();
    void OnPositioner();
    void OnEnable();

    wxListBox* List() const { return m_list; }
    wxButton* RemoveButton() const { return m_remove; }
    CScannerPositioner* Positioner() const { return m_positioner; }
    wxCheckBox* EnableBox() const { return m_enable; }

private:
    std::function<void()> m_changed;
    CProjectorConfiguration* m_projector = nullptr;
    wxCheckBox* m_enable = nullptr;
    wxListBox* m_list = nullptr;
    wxButton* m_remove = nullptr;
    CScannerPositioner* m_positioner = nullptr;
};
