/*
 * Shows an element's frame source and effects as a list between two toolbars, with the settings
 * panel of the selected row beside it. SetElement, ShowElement and the user's clicks all lead to
 * RowSelected, or to hiding the panels when no row is selected; RowSelected remembers the row in
 * the element, then picks, binds and loads the panel. Toolbar commands become actions on the
 * project's undo stack, and the actions get this window as their list view. While code alters the
 * list itself, m_selecting mutes the list's events, so its old value must be put back afterwards.
 */
#include "timeline/ui/EffectsConfigurationWnd.h"

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>

#include "model/EffectActions.h"
#include "model/FrameSource.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "model/CurrentProject.h"
#include "model/TextSource.h"
#include "model/TimedElement.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "timeline/TimelineController.h"
#include "timeline/ui/ColorChangeConfigurationDlg.h"
#include "timeline/ui/DrawConfigDlg.h"
#include "timeline/ui/FadeConfigDlg.h"
#include "timeline/ui/IldaSourceView.h"
#include "timeline/ui/PerspectiveConfigDlg.h"
#include "timeline/ui/RotateConfigDlg.h"
#include "timeline/ui/RotateToConfigDlg.h"
#include "timeline/ui/ScaleTranslateConfigDlg.h"
#include "timeline/ui/StrobeConfigDlg.h"
#include "timeline/ui/TextConfigDlg.h"
#include "timeline/ui/WavesConfigDlg.h"
#include "ui/PaneAdapters.h"

namespace {

// A 16 x 16 button picture: the command's short name on a dark tile.
wxBitmap ButtonPicture(const wxString& text)
{
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(60, 60, 60)));
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(7).Bold()));
    dc.SetTextForeground(wxColour(255, 255, 255));
    const wxSize extent = dc.GetTextExtent(text);
    // Centres the text: one 6 pixels wide starts at x = (16 - 6) / 2 = 5. A text wider than the
    // tile gets a negative start and is cut on both sides.
    dc.DrawText(text, (16 - extent.x) / 2, (16 - extent.y) / 2);
    // The bitmap must be released from the memory DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Commands without a case of their own, kDelete among them, show "X".
wxString ShortName(int command)
{
    switch (command) {
    case 40019: return "P";
    case 40020: return "W";
    case 40021: return "F";
    case 40022: return "S";
    case 40024: return "RA";
    case 40026: return "T";
    case 40029: return "C";
    case 40031: return "R";
    case 40032: return "D";
    case effectconfig::kMoveUp: return wxString::FromUTF8("\xE2\x86\x91");
    case effectconfig::kMoveDown: return wxString::FromUTF8("\xE2\x86\x93");
    default: return "X";
    }
}

CDialogToolbar* MakeToolbar(wxWindow* parent, wxWindowID id, const int* commands, size_t count)
{
    auto* toolbar = new CDialogToolbar(parent, id);
    toolbar->SetToolBitmapSize(wxSize(16, 16));
    for (size_t i = 0; i < count; ++i) {
        const int command = commands[i];
        // Tools are registered under cmd::WxId(command), not the command number; CommandOf turns
        // the id back when an event arrives.
        toolbar->AddTool(cmd::WxId(command), wxString(CommandToolTip(command)), ButtonPicture(ShortName(command)),
                         wxString(CommandToolTip(command)));
        toolbar->SetToolLongHelp(cmd::WxId(command), wxString(CommandPrompt(command)));
    }
    toolbar->Realize();
    return toolbar;
}

// The command of a tool's window id.
int CommandOf(int wxId)
{
    // Tries the commands of both toolbars until one maps to the id. The result 0 means the event
    // is not from these toolbars, so 0 can't serve as a command number.
    for (const int command : effectconfig::kAddCommands)
        if (cmd::WxId(command) == wxId) return command;
    for (const int command : effectconfig::kListCommands)
        if (cmd::WxId(command) == wxId) return command;
    return 0;
}

}  // namespace

CEffectsConfigurationWnd::CEffectsConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN), m_prompts(prompts)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style; OnPaint then has to fill the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_addToolbar = MakeToolbar(this, wxID_ANY, effectconfig::kAddCommands.data(), effectconfig::kAddCommands.size());
    m_list = new wxListCtrl(this, kListId, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
    m_list->AppendColumn("Effect", wxLIST_FORMAT_LEFT, 200);
    m_listToolbar = MakeToolbar(this, wxID_ANY, effectconfig::kListCommands.data(), effectconfig::kListCommands.size());
    m_ildaSourceView = new CIldaSourceView(this, m_prompts);
    m_ildaSourceView->Hide();
    m_textDialog = new CTextConfigDlg(this, m_prompts);
    m_textDialog->Hide();

    // Position i here pairs with kEffectNameIds[i] in the loop below, so both orders must change
    // together, or an effect would open another effect's dialog. No Hide calls are needed, as the
    // base constructor hides each dialog.
    m_effectDialogs[0] = new CColorChangeConfigurationDlg(this);
    m_effectDialogs[1] = new CDrawConfigDlg(this);
    m_effectDialogs[2] = new CFadeConfigDlg(this);
    m_effectDialogs[3] = new CRotateConfigDlg(this);
    m_effectDialogs[4] = new CRotateToConfigDlg(this);
    m_effectDialogs[5] = new CScaleTranslateConfigDlg(this);
    m_effectDialogs[6] = new CWavesConfigDlg(this);
    m_effectDialogs[7] = new CStrobeConfigDlg(this);
    m_effectDialogs[8] = new CPerspectiveConfigDlg(this);
    // The key is the loaded string itself, and lookups use the effect's GetName(), so a dialog is
    // found only when both texts are equal.
    for (size_t i = 0; i < effectconfig::kEffectNameIds.size(); ++i)
        m_dialogs[LoadStringResource(effectconfig::kEffectNameIds[i])] = m_effectDialogs[i];

    Bind(wxEVT_SIZE, &CEffectsConfigurationWnd::OnSize, this);
    Bind(wxEVT_PAINT, &CEffectsConfigurationWnd::OnPaint, this);
    Bind(wxEVT_TOOL, &CEffectsConfigurationWnd::OnTool, this);
    Bind(wxEVT_UPDATE_UI, &CEffectsConfigurationWnd::OnUpdateTool, this);
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CEffectsConfigurationWnd::OnListSelection, this);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CEffectsConfigurationWnd::OnListSelection, this);
}

// An unknown name gives null, which RowSelected passes to ShowOnly, leaving the panel area empty.
IEffectConfiguration* CEffectsConfigurationWnd::DialogFor(const std::wstring& name) const
{
    const auto it = m_dialogs.find(name);
    return it == m_dialogs.end() ? nullptr : it->second;
}

wxWindow* CEffectsConfigurationWnd::ShownDialog() const
{
    // ShowOnly keeps at most one panel visible, so the first one found is the answer.
    for (wxWindow* w : {static_cast<wxWindow*>(m_ildaSourceView), static_cast<wxWindow*>(m_textDialog)})
        if (w && w->IsShown()) return w;
    for (auto* d : m_effectDialogs)
        if (d->IsShown()) return d;
    return nullptr;
}

// ---- layout and painting -------------------------------------------------------------------

void CEffectsConfigurationWnd::Arrange(int width, int height)
{
    // The toolbars keep their best heights and the rest is shared out. With a height of 300 and
    // toolbars of 26 each, the list gets 300 - 26 - 26 = 248, while the panel area gets 274, since
    // the lower toolbar is only as wide as the list. The clamps to 0 matter in a tiny window,
    // because wx gives a size of -1 a special meaning.
    const int h1 = m_addToolbar->GetBestSize().y;
    const int h2 = m_listToolbar->GetBestSize().y;
    m_addToolbar->SetSize(0, 0, width, h1);
    m_listToolbar->SetSize(0, height - h2, kListWidth, h2);
    m_list->SetSize(0, h1, kListWidth, std::max(height - h1 - h2, 0));
    const wxRect hosted(kListWidth, h1, std::max(width - kListWidth, 0), std::max(height - h1, 0));
    for (wxWindow* w : {static_cast<wxWindow*>(m_ildaSourceView), static_cast<wxWindow*>(m_textDialog)})
        if (w) w->SetSize(hosted);
    // Hidden dialogs are sized as well, so they all share one rectangle.
    for (auto* d : m_effectDialogs) d->SetSize(hosted);
}

void CEffectsConfigurationWnd::OnSize(wxSizeEvent& event)
{
    const wxSize client = GetClientSize();
    Arrange(client.x, client.y);
    Refresh();
    event.Skip();
}

void CEffectsConfigurationWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(50, 50, 50)));
    dc.Clear();
}

// ---- binding -------------------------------------------------------------------------------

void CEffectsConfigurationWnd::FillRows(const CEffectsElementBase& element)
{
    // An animation's frame source, when present, takes row 0 and pushes the effects down by one;
    // SetElement's row arithmetic depends on this. Rows hold unowned pointers into the element, so
    // the list must be refilled or adjusted when the chain changes.
    if (const auto* animation = dynamic_cast<const CAnimation*>(&element); animation && animation->frameSource)
        AppendRow(animation->frameSource->GetName(), animation->frameSource->GetImageIndex(), animation->frameSource.get());
    for (const auto& effect : element.effects) AppendRow(effect->GetName(), effect->GetImageIndex(), effect.get());
}

// Rebinds the window and chooses the starting row. An effect found in the chain wins over
// selectSource, which applies to animations only, and that wins over the index the element
// remembers from before.
void CEffectsConfigurationWnd::SetElement(TimelineController* timeline, CTimelinePanel* panel, CEffect* effect,
                                          bool selectSource, const std::shared_ptr<CTimedElement>& element)
{
    {
        // Clearing the list can raise selection events while m_element is still the old element;
        // muting them keeps its remembered index intact.
        const bool was = m_selecting;
        m_selecting = true;
        m_list->DeleteAllItems();
        m_selecting = was;
    }
    m_timeline = timeline;
    m_panel = panel;
    m_element = element;
    auto* effects = dynamic_cast<CEffectsElementBase*>(element.get());
    if (!effects) {
        // An element without an effect chain stays bound, but the list is empty, no panel shows
        // and RunCommand returns at once.
        ShowOnly(nullptr);
        return;
    }
    const bool animation = dynamic_cast<CAnimation*>(effects) != nullptr;
    if (animation && selectSource) effects->selectedIndex = 0;
    FillRows(*effects);
    // Row of the first effect: the effect at index 2 is in row 3 when a frame source is listed,
    // else in row 2.
    const int32_t first = animation && static_cast<CAnimation*>(effects)->frameSource ? 1 : 0;
    for (size_t i = 0; i < effects->effects.size(); ++i)
        if (effect && effects->effects[i].get() == effect) effects->selectedIndex = first + static_cast<int32_t>(i);
    const int32_t rows = RowCount();
    // A negative index becomes row 0, or -1 for a non-animation without effects. The check below
    // then catches stale indexes: row 5 in a list of 3 falls back to 0, and in an empty list to
    // -1.
    int32_t row = std::max(effects->selectedIndex, 0);
    if (!animation && effects->selectedIndex < 0) row = effects->effects.empty() ? -1 : 0;
    if (row >= rows) row = rows > 0 ? 0 : -1;
    SelectRow(row);
}

// ---- IEffectsListView ----------------------------------------------------------------------

int32_t CEffectsConfigurationWnd::AppendRow(const std::wstring& name, int32_t image, CConfigurable* data)
{
    const int32_t row = RowCount();
    InsertRow(row, name, image, data);
    return row;
}

void CEffectsConfigurationWnd::InsertRow(int32_t row, const std::wstring& name, int32_t image, CConfigurable* data)
{
    const long at = m_list->InsertItem(row, wxString(name), image);
    // The pointer is stored as a CConfigurable*, and RowData casts back to exactly that type.
    // Storing a derived pointer directly could give a wrong address where the base is not at
    // offset zero.
    m_list->SetItemPtrData(at, reinterpret_cast<wxUIntPtr>(data));
}

void CEffectsConfigurationWnd::DeleteRow(int32_t row)
{
    if (row < 0 || row >= RowCount()) return;
    // Has to be read before the deletion, when the row can still be asked about. Losing the
    // selected row hides its panel, and no other row is chosen here.
    const bool wasSelected = row == FirstSelectedRow();
    const bool was = m_selecting;
    m_selecting = true;
    m_list->DeleteItem(row);
    m_selecting = was;
    if (wasSelected) ShowOnly(nullptr);
}

// Changes the selection with events muted, then calls RowSelected directly. The panel is thus
// loaded exactly once, even if the row was selected already and the list would report no change. A
// row outside the list clears the selection and hides the panels.
void CEffectsConfigurationWnd::SelectRow(int32_t row)
{
    const bool was = m_selecting;
    m_selecting = true;
    for (long i = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = m_list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (i != row) m_list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    if (row >= 0 && row < RowCount()) {
        m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_list->EnsureVisible(row);
    }
    m_selecting = was;
    if (row >= 0 && row < RowCount())
        RowSelected(row);
    else
        ShowOnly(nullptr);
}

// Gives -1 when nothing is selected, as GetNextItem does.
int32_t CEffectsConfigurationWnd::FirstSelectedRow() const { return static_cast<int32_t>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)); }

int32_t CEffectsConfigurationWnd::RowCount() const { return static_cast<int32_t>(m_list->GetItemCount()); }

CConfigurable* CEffectsConfigurationWnd::RowData(int32_t row) const
{
    // Null for a row outside the list lets ListState ask about row 0 even when the list is empty.
    if (row < 0 || row >= RowCount()) return nullptr;
    return reinterpret_cast<CConfigurable*>(m_list->GetItemData(row));
}

// Refills the list and selects the row whose pointer equals selected; null or an item not listed
// leaves no selection. RowSelected works on m_element, so the element passed should be the bound
// one.
void CEffectsConfigurationWnd::ShowElement(const CEffectsElementBase& element, const CConfigurable* selected)
{
    {
        const bool was = m_selecting;
        m_selecting = true;
        m_list->DeleteAllItems();
        m_selecting = was;
    }
    FillRows(element);
    int32_t row = -1;
    for (int32_t i = 0; i < RowCount(); ++i)
        if (selected && RowData(i) == selected) row = i;
    SelectRow(row);
}

// ---- selection -----------------------------------------------------------------------------

void CEffectsConfigurationWnd::OnListSelection(wxListEvent& event)
{
    // Changes made by code are skipped here, since SelectRow updates the panel itself. A
    // deselection hides the panel only if no row is selected any more; otherwise the newly
    // selected row's own event takes care of it.
    if (m_selecting) return;
    if (event.GetEventType() == wxEVT_LIST_ITEM_SELECTED)
        RowSelected(static_cast<int32_t>(event.GetIndex()));
    else if (FirstSelectedRow() < 0)
        ShowOnly(nullptr);
}

void CEffectsConfigurationWnd::RowSelected(int32_t row)
{
    CConfigurable* item = RowData(row);
    // Counts list rows, not effects, so a frame source is included. SetElement reads it back when
    // the element is bound again.
    if (auto* effects = dynamic_cast<CEffectsElementBase*>(m_element.get())) effects->selectedIndex = row;
    if (dynamic_cast<CIldaSource*>(item)) {
        m_ildaSourceView->SetElement(m_timeline, m_panel, m_element);
        ShowOnly(m_ildaSourceView);
    } else if (dynamic_cast<CTextSource*>(item)) {
        m_textDialog->SetElement(m_timeline, m_element);
        ShowOnly(m_textDialog);
    } else if (auto* effect = dynamic_cast<CEffect*>(item)) {
        IEffectConfiguration* dialog = DialogFor(effect->GetName());
        if (dialog) {
            // The order matters: SetElement drops leftover typed text and sets the chain that
            // edits are checked against, then LoadFromEffect fills the controls. Both run before
            // ShowOnly, so a newly opened dialog appears with the right values.
            dialog->SetElement(m_timeline, m_panel, m_element);
            dialog->LoadFromEffect(effect);
        }
        ShowOnly(dialog);
    } else {
        // Reached for a row without data and for a frame source that is neither ILDA nor text; no
        // panel exists for these.
        ShowOnly(nullptr);
    }
}

void CEffectsConfigurationWnd::ShowOnly(wxWindow* shown)
{
    // The other panels go first, so two never overlap in the shared area. Null hides them all.
    for (wxWindow* w : {static_cast<wxWindow*>(m_ildaSourceView), static_cast<wxWindow*>(m_textDialog)})
        if (w && w != shown) w->Hide();
    for (auto* d : m_effectDialogs)
        if (d != shown) d->Hide();
    if (shown) {
        const wxSize client = GetClientSize();
        // Sizes are set before Show, so the panel does not appear first in an outdated place.
        Arrange(client.x, client.y);
        shown->Show();
        shown->Layout();
    }
}

// ---- commands ------------------------------------------------------------------------------

effectconfig::EffectListState CEffectsConfigurationWnd::ListState() const
{
    effectconfig::EffectListState state;
    state.hasElement = dynamic_cast<CEffectsElementBase*>(m_element.get()) != nullptr;
    state.selectedRow = FirstSelectedRow();
    state.rowCount = RowCount();
    // False for an empty list, and for an animation whose first row is its frame source, which
    // lets the rules tell that row from an effect.
    state.firstRowIsEffect = dynamic_cast<CEffect*>(RowData(0)) != nullptr;
    return state;
}

bool CEffectsConfigurationWnd::CommandEnabled(int command) const { return effectconfig::CommandEnabled(ListState(), command); }

void CEffectsConfigurationWnd::RunCommand(int command)
{
    // The shared pointer is passed to the action, which can thus refer to the element after
    // another one is bound here.
    auto element = std::dynamic_pointer_cast<CEffectsElementBase>(m_element);
    if (!element) return;
    CProject* project = m_timeline ? m_timeline->Project() : nullptr;
    if (!project) project = g_currentProject.load();
    std::unique_ptr<CAction> action;
    // A non-null result marks an add command; for the others the chain goes on to moving and
    // deleting.
    if (auto effect = effectconfig::MakeNewEffect(command)) {
        action = std::make_unique<CAddEffectAction>(std::move(effect), element, this);
    } else if (command == effectconfig::kMoveUp || command == effectconfig::kMoveDown) {
        // Checked again here, so the command stays within the rules even when it was not started
        // from an enabled tool.
        if (!CommandEnabled(command)) return;
        action = std::make_unique<CMoveEffectAction>(element, command == effectconfig::kMoveUp, this);
    } else if (command == effectconfig::kDelete) {
        if (!CommandEnabled(command)) return;
        auto remove = std::make_unique<CDeleteEffectAction>(element, this);
        // Unlike the add and move actions, the deletion is run here, before it is pushed.
        remove->Do(true);
        action = std::move(remove);
    } else {
        return;
    }
    if (project) project->PushAction(std::move(action));
}

// Menu and update events of every child pass here too: only the two toolbars' commands are ours.
void CEffectsConfigurationWnd::OnTool(wxCommandEvent& event)
{
    const int command = CommandOf(event.GetId());
    if (command == 0) {
        // Skip lets the event travel on to other handlers; without it, commands from elsewhere
        // would be swallowed.
        event.Skip();
        return;
    }
    RunCommand(command);
}

void CEffectsConfigurationWnd::OnUpdateTool(wxUpdateUIEvent& event)
{
    const int command = CommandOf(event.GetId());
    if (command == 0) {
        event.Skip();
        return;
    }
    // wx sends these update events repeatedly while idle, so the tools follow selection and row
    // count without an explicit refresh.
    event.Enable(CommandEnabled(command));
}
