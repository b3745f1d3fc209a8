// The configuration window of an element with an effect chain (animation or effect element): its
// source and effects, the add, move and delete commands and the settings of the selected row.
// Created once by the configuration pane and bound on every selection; the hosted dialogs are
// made with it and only shown, hidden and re-bound afterwards. The effect actions edit its list
// through IEffectsListView. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <wx/window.h>

#include "model/EffectsListView.h"
#include "timeline/EffectConfigRules.h"

class CDialogToolbar;
class CEffect;
class CTimedElement;
class CTimelinePanel;
class IEffectConfiguration;
class CIldaSourceView;
class CTextConfigDlg;
class IShellPrompts;
class TimelineController;
class wxListCtrl;
class wxListEvent;
class wxUpdateUIEvent;

class CEffectsConfigurationWnd final : public wxWindow, public IEffectsListView {
public:
    static constexpr int kListId = 1019;
    static constexpr int kListWidth = 150;

    CEffectsConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    // effect is the chain entry to select (may be null); selectSource selects the source row.
    void SetElement(TimelineController* timeline, CTimelinePanel* panel, CEffect* effect, bool selectSource,
                    const std::shared_ptr<CTimedElement>& element);

    // The commands of both toolbars (add 40019-40032, move up, move down, delete), as a click runs them.
    void RunCommand(int command);
    bool CommandEnabled(int command) const;

    // IEffectsListView
    int32_t AppendRow(const std::wstring& name, int32_t image, CConfigurable* data) override;
    void InsertRow(int32_t row, const std::wstring& name, int32_t image, CConfigurable* data) override;
    void DeleteRow(int32_t row) override;
    void SelectRow(int32_t row) override;
    int32_t FirstSelectedRow() const override;
    int32_t RowCount() const override;
    CConfigurable* RowData(int32_t row) const override;
    void ShowElement(const CEffectsElementBase& element, const CConfigurable* selected) override;

    // What tests look at.
    wxListCtrl* List() const { return m_list; }
    // The effect dialog for a display name, or null.
    IEffectConfiguration* DialogFor(const std::wstring& name) const;
    // The hosted window now shown, or null.
    wxWindow* ShownDialog() const;
    CIldaSourceView* IldaSourceView() const { return m_ildaSourceView; }
    CTextConfigDlg* TextDialog() const { return m_textDialog; }
    CDialogToolbar* AddToolbar() const { return m_addToolbar; }
    CDialogToolbar* ListToolbar() const { return m_listToolbar; }

private:
    void Arrange(int width, int height);
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnTool(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);
    void OnListSelection(wxListEvent& event);
    // A row became selected: the element remembers it and its settings are shown.
    void RowSelected(int32_t row);
    // Shows one hosted window (null: none) and hides the others.
    void ShowOnly(wxWindow* shown);
    void FillRows(const CEffectsElementBase& element);
    effectconfig::EffectListState ListState() const;

    IShellPrompts& m_prompts;
    std::map<std::wstring, IEffectConfiguration*> m_dialogs;  // by effect display name; not owning
    CDialogToolbar* m_addToolbar = nullptr;
    CDialogToolbar* m_listToolbar = nullptr;
    wxListCtrl* m_list = nullptr;
    // The source row's views: the ILDA source view (for a CIldaSource) and the text dialog (for a
    // CTextSource), bound in RowSelected.
    CIldaSourceView* m_ildaSourceView = nullptr;
    CTextConfigDlg* m_textDialog = nullptr;
    IEffectConfiguration* m_effectDialogs[9] = {};
    TimelineController* m_timeline = nullptr;
    CTimelinePanel* m_panel = nullptr;
    std::shared_ptr<CTimedElement> m_element;
    bool m_selecting = false;  // list events from our own selection changes are not handled twice
};
