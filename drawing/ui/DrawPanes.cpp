#include "drawing/ui/DrawPanes.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/editors.h>
#include <wx/propgrid/propgrid.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>

#include <algorithm>
#include <charconv>

#include "platform/Numbers.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace {

constexpr int kFrameNew = 40077;
constexpr int kFrameMoveUp = 40071;
constexpr int kFrameMoveDown = 40072;
constexpr int kFrameDelete = 40073;
constexpr int kFrameCopy = 40074;

wxBitmap FrameCommandBitmap(int id)
{
    const wxArtID art = id == kFrameNew ? wxART_NEW : id == kFrameMoveUp ? wxART_GO_UP : id == kFrameMoveDown ? wxART_GO_DOWN
                        : id == kFrameDelete ? wxART_DELETE : wxART_COPY;
    return wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16));
}

wxFont StatusBarFont() { return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT); }

// A float row shown with one decimal, read with the program's own number parser.
class CPropertyGridOneDigit : public wxFloatProperty {
public:
    CPropertyGridOneDigit(const wxString& label, const wxString& name, double value) : wxFloatProperty(label, name, value) {}

    wxString ValueToString(wxVariant& value, int) const override
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.GetDouble(), std::chars_format::fixed, 1);
        return wxString::FromUTF8(buffer, static_cast<size_t>(result.ptr - buffer));
    }
    bool StringToValue(wxVariant& variant, const wxString& text, int) const override
    {
        try {
            const double value = ParseDouble(text.ToStdWstring());
            if (!variant.IsNull() && variant.GetDouble() == value) return false;
            variant = value;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

// The "-" and "+" of a whole-number row, drawn to the row's height. GTK's own spin button
// needs 32 pixels: in a 19-pixel row it logged a warning at every measure and grew wider than
// the value column, past the pane's edge. A press steps the value through the grid, as the
// toolkit's spin button did.
class CRowSpinButtons : public wxWindow {
public:
    CRowSpinButtons(wxPropertyGrid* grid, const wxPoint& position, const wxSize& size)
        : wxWindow(grid->GetPanel(), wxID_ANY, position, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE), m_grid(grid)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CRowSpinButtons::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &CRowSpinButtons::OnPress, this);
        Bind(wxEVT_LEFT_DCLICK, &CRowSpinButtons::OnPress, this);
    }

    // The width of the pair in a row of the given height.
    static int WidthFor(int rowHeight) { return 2 * std::max(rowHeight, 12); }

private:
    void OnPress(wxMouseEvent& event)
    {
        const bool up = event.GetX() >= GetClientSize().x / 2;
        wxSpinEvent spin(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, GetId());
        spin.SetEventObject(this);
        m_grid->HandleCustomEditorEvent(spin);
    }
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetBackground(wxBrush(m_grid->GetCellBackgroundColour()));
        dc.Clear();
        const int half = size.x / 2;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 1));
        for (int i = 0; i < 2; ++i) {
            const wxRect button(i * half, 0, i == 0 ? half : size.x - half, size.y);
            wxRendererNative::Get().DrawPushButton(this, dc, button, 0);
            const wxPoint centre = button.GetPosition() + wxPoint(button.width / 2, button.height / 2);
            const int arm = std::max(2, std::min(button.width, button.height) / 4);
            dc.DrawLine(centre.x - arm, centre.y, centre.x + arm + 1, centre.y);
            if (i == 1) dc.DrawLine(centre.x, centre.y - arm, centre.x, centre.y + arm + 1);
        }
    }

    wxPropertyGrid* m_grid;
};

// The step of a key in a whole-number editor, 0 for a key that does not step.
long StepOfKey(const wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_UP: return 1;
    case WXK_DOWN: return -1;
    case WXK_PAGEUP: return 10;
    case WXK_PAGEDOWN: return -10;
    default: return 0;
    }
}

// The text editor of a whole-number row with CRowSpinButtons beside it, inside the row. The
// arrow keys step as the buttons do, page keys by ten; the value is kept within the row's range.
class CRowSpinEditor : public wxPGTextCtrlEditor {
public:
    wxString GetName() const override { return "KorvantelRowSpin"; }

    wxPGWindowList CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& position,
                                  const wxSize& size) const override
    {
        const int buttonsWidth = std::min(CRowSpinButtons::WidthFor(size.y), size.x / 2);
        const wxSize textSize(size.x - buttonsWidth - 1, size.y);
        wxPGWindowList controls = wxPGTextCtrlEditor::CreateControls(grid, property, position, textSize);
        // The stepping keys are taken before the text gets them: GTK moved the focus out of a
        // one-line text on Up and Down, so the next key went to the grid and changed its row.
        if (wxWindow* text = controls.GetPrimary()) {
            text->Bind(wxEVT_CHAR_HOOK, [grid, text](wxKeyEvent& event) {
                if (StepOfKey(event) == 0 || event.HasAnyModifiers()) {
                    event.Skip();
                    return;
                }
                wxKeyEvent down(event);
                down.SetEventType(wxEVT_KEY_DOWN);
                down.SetEventObject(text);
                grid->HandleCustomEditorEvent(down);
            });
        }
        controls.SetSecondary(new CRowSpinButtons(grid, wxPoint(position.x + size.x - buttonsWidth, position.y),
                                                  wxSize(buttonsWidth, size.y)));
        return controls;
    }

    bool OnEvent(wxPropertyGrid* grid, wxPGProperty* property, wxWindow* window, wxEvent& event) const override
    {
        long step = 0;
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_SPIN_UP) {
            step = 1;
        } else if (type == wxEVT_SPIN_DOWN) {
            step = -1;
        } else if (type == wxEVT_KEY_DOWN) {
            step = StepOfKey(static_cast<wxKeyEvent&>(event));
        }
        auto* text = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
        if (step == 0 || !text) return wxPGTextCtrlEditor::OnEvent(grid, property, window, event);
        // From what the editor holds, typed but not yet entered; the row's value when that is
        // not a number.
        wxVariant value = property->GetValue();
        property->StringToValue(value, text->GetValue(), wxPG_EDITABLE_VALUE);
        long long number = value.GetType() == "longlong" ? value.GetLongLong().GetValue() : value.GetLong();
        number += step;
        const wxVariant minimum = property->GetAttribute(wxPG_ATTR_MIN);
        const wxVariant maximum = property->GetAttribute(wxPG_ATTR_MAX);
        if (!minimum.IsNull()) number = std::max<long long>(number, minimum.GetLong());
        if (!maximum.IsNull()) number = std::min<long long>(number, maximum.GetLong());
        wxVariant stepped(static_cast<long>(number));
        text->ChangeValue(property->ValueToString(stepped, wxPG_EDITABLE_VALUE));
        text->SetInsertionPointEnd();
        return true;  // the grid takes the text as the row's new value
    }
};

wxColour RowColour(const ShapePropertyRow& row)
{
    return wxColour(row.colour & 0xFF, (row.colour >> 8) & 0xFF, (row.colour >> 16) & 0xFF);
}

// The value a row shows, as its grid property holds it.
wxVariant RowValue(const ShapePropertyRow& row)
{
    switch (row.kind) {
    case PropertyKind::Int: return wxVariant(static_cast<long>(row.number));
    case PropertyKind::Float1: return wxVariant(row.number);
    case PropertyKind::Colour: {
        wxVariant value;
        value << RowColour(row);
        return value;
    }
    case PropertyKind::Bool: return wxVariant(row.flag);
    }
    return wxVariant();
}

wxPGEditor* RowSpinEditor()
{
    static wxPGEditor* const editor = wxPropertyGrid::RegisterEditorClass(new CRowSpinEditor);
    return editor;
}

}  // namespace

// Frames ------------------------------------------------------------------------------------------

CFramesPane::CFramesPane(wxWindow* parent, IDrawPaneOwner& owner)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(133, 300)), m_owner(owner)
{
    SetName("Frames");
    m_list = new wxListBox(this, kListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE | wxLB_ALWAYS_SB);
    m_list->SetFont(StatusBarFont());
    // The kit's compact pane toolbar: all five buttons fit the pane's width (a toolkit toolbar's
    // buttons did not, and hid three of them behind its overflow arrow).
    m_toolbar = new CPaneToolBar(this, wxID_ANY);
    for (const int id : {kFrameNew, kFrameMoveUp, kFrameMoveDown, kFrameDelete, kFrameCopy})
        m_toolbar->AddTool(id, wxString(CommandToolTip(id)), FrameCommandBitmap(id), wxString(CommandToolTip(id)));
    m_toolbar->Realize();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    sizer->Add(m_toolbar, 0, wxEXPAND);
    SetSizer(sizer);

    m_list->Bind(wxEVT_LISTBOX, &CFramesPane::OnSelChange, this);
    Bind(wxEVT_TOOL, [this](wxCommandEvent& event) { RunCommand(event.GetId()); }, kFrameMoveUp, kFrameNew);
    Bind(wxEVT_UPDATE_UI, &CFramesPane::OnUpdate, this, kFrameMoveUp, kFrameNew);
}

FramesPaneRules CFramesPane::Rules() const
{
    FramesPaneRules rules = m_rules;
    rules.count = static_cast<int>(m_list->GetCount());
    rules.selection = m_list->GetSelection();
    return rules;
}

void CFramesPane::FillFrameList(int count, int selection)
{
    m_list->Clear();
    for (int i = 0; i < count; ++i) m_list->Append(wxString(FrameEntryText(i)));
    // A drawing without frames shows nothing: there is no entry to ask for.
    if (selection < 0 || selection >= count) return;
    m_list->SetSelection(selection);
    // Selecting alone scrolls the list by its rows' estimated height, before they are measured:
    // a long list then opened one row down, its first frame out of view.
    m_list->SetFirstItem(selection);
    m_owner.OnFrameSelected(selection);
}

void CFramesPane::OnSelChange(wxCommandEvent&)
{
    const int selection = m_list->GetSelection();
    if (selection != wxNOT_FOUND) m_owner.OnFrameSelected(selection);
}

void CFramesPane::RunCommand(int id)
{
    const FramesPaneRules rules = Rules();
    const int i = rules.selection;
    switch (id) {
    case kFrameNew:
        if (rules.CanNew()) m_owner.OnNewFrame();
        break;
    case kFrameMoveUp:
        if (!rules.CanMoveUp()) return;
        m_owner.OnFrameOperation(0, i);
        m_list->SetSelection(i - 1);
        m_owner.OnFrameSelected(i - 1);
        break;
    case kFrameMoveDown:
        if (!rules.CanMoveDown()) return;
        m_owner.OnFrameOperation(1, i);
        m_list->SetSelection(i + 1);
        m_owner.OnFrameSelected(i + 1);
        break;
    case kFrameDelete:
        if (!rules.CanDelete()) return;
        m_owner.OnFrameOperation(2, i);
        FillFrameList(rules.count - 1, FramesPaneRules::SelectionAfterDelete(i));
        break;
    case kFrameCopy:
        if (!rules.CanCopy()) return;
        m_owner.OnFrameOperation(3, i);
        FillFrameList(rules.count + 1, i + 1);
        break;
    default: break;
    }
}

void CFramesPane::OnUpdate(wxUpdateUIEvent& event)
{
    const FramesPaneRules rules = Rules();
    switch (event.GetId()) {
    case kFrameNew: event.Enable(rules.CanNew()); break;
    case kFrameMoveUp: event.Enable(rules.CanMoveUp()); break;
    case kFrameMoveDown: event.Enable(rules.CanMoveDown()); break;
    case kFrameDelete: event.Enable(rules.CanDelete()); break;
    case kFrameCopy: event.Enable(rules.CanCopy()); break;
    default: break;
    }
}

// Colors ------------------------------------------------------------------------------------------

CColorsPane::CColorsPane(wxWindow* parent, IDrawPaneOwner& owner)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 300), wxFULL_REPAINT_ON_RESIZE), m_owner(owner)
{
    SetName("Colors");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxString items[] = {"Default", "ILDA", "TTL"};
    m_combo = new wxChoice(this, kPaletteComboId, wxPoint(0, CColorsPaneModel::kBandHeight), wxDefaultSize, 3, items);
    m_combo->SetFont(StatusBarFont());
    m_combo->SetSelection(0);
    m_scroll = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_scroll->Hide();
    m_combo->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_model.SetPalette(m_combo->GetSelection());
        LayoutGrid();
        Refresh(false);
    });
    Bind(wxEVT_PAINT, &CColorsPane::OnPaint, this);
    Bind(wxEVT_SIZE, &CColorsPane::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CColorsPane::OnMouse, this);
    Bind(wxEVT_MOTION, &CColorsPane::OnMouse, this);
    Bind(wxEVT_ENTER_WINDOW, &CColorsPane::OnMouse, this);
}

void CColorsPane::LayoutGrid()
{
    const wxSize size = GetClientSize();
    m_combo->SetSize(0, CColorsPaneModel::kBandHeight, size.x, -1);
    const int comboHeight = m_combo->GetSize().y;
    const int scrollWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    m_model.Layout(size.x, size.y, comboHeight, scrollWidth);
    if (m_model.ScrollBarShown()) {
        m_scroll->SetSize(size.x - scrollWidth, m_model.GridTop(), scrollWidth, std::max(1, size.y - m_model.GridTop()));
        m_scroll->Show();
    } else {
        m_scroll->Hide();
    }
}

void CColorsPane::OnSize(wxSizeEvent& event)
{
    LayoutGrid();
    Refresh(false);
    event.Skip();
}

void CColorsPane::PressAt(int x, int y)
{
    if (const auto picked = m_model.Pick(x, y)) {
        m_owner.OnColorPicked(*picked);
        Refresh(false);
    }
}

void CColorsPane::OnMouse(wxMouseEvent& event)
{
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        PressAt(event.GetX(), event.GetY());
    } else if (event.GetEventType() == wxEVT_ENTER_WINDOW) {
        SetToolTip(wxString(m_model.CurrentColourText()));
    } else if (const auto tip = m_model.ToolTipAt(event.GetX(), event.GetY())) {
        SetToolTip(wxString(*tip));
    }
    event.Skip();
}

void CColorsPane::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    auto colourOf = [](uint32_t argb) { return wxColour((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colourOf(m_model.CurrentColour())));
    dc.DrawRectangle(0, 0, size.x, CColorsPaneModel::kBandHeight);
    const int top = m_model.GridTop();
    const int columns = m_model.Columns();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, top, columns * CColorsPaneModel::kSwatch + (size.x - columns * CColorsPaneModel::kSwatch) *
                                 (m_model.ScrollBarShown() ? 0 : 1), size.y - top);
    const auto palette = m_model.Palette();
    for (size_t k = 0; k < palette.size(); ++k) {
        const int row = static_cast<int>(k) / columns, column = static_cast<int>(k) % columns;
        const int y = top + row * CColorsPaneModel::kSwatch;
        if (y > size.y) break;
        dc.SetBrush(wxBrush(colourOf(palette[k])));
        dc.DrawRectangle(column * CColorsPaneModel::kSwatch, y, CColorsPaneModel::kSwatch, CColorsPaneModel::kSwatch);
    }
}

// Properties --------------------------------------------------------------------------------------

CPropertiesPane::CPropertiesPane(wxWindow* parent, IDrawPaneOwner& owner)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 300)), m_owner(owner)
{
    SetName("Properties");
    // The splitter is placed after the names of each shape (below), not in the middle.
    m_grid = new wxPropertyGrid(this, kGridId, wxPoint(0, 0), wxSize(400, 200), wxPG_DEFAULT_STYLE);
    m_grid->SetColumnCount(2);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_grid, 1, wxEXPAND);
    SetSizer(sizer);
    m_grid->Bind(wxEVT_PG_CHANGED, &CPropertiesPane::OnChanged, this);
    m_grid->Bind(wxEVT_CHAR_HOOK, &CPropertiesPane::OnKey, this);
}

CPropertiesPane::~CPropertiesPane()
{
    // A grid destroyed while a row's editor holds a value not yet entered sends one last change
    // event from its destructor: it must reach neither this pane nor the frame, both half gone.
    m_grid->Unbind(wxEVT_PG_CHANGED, &CPropertiesPane::OnChanged, this);
}

void CPropertiesPane::OnKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    wxWindow* focus = wxWindow::FindFocus();
    // The grid has no use for the frame's shortcuts, yet it takes every key before the menu does
    // (with no row selected, any key selects the first row): on the grid itself they are the
    // frame's.
    if (focus == m_grid && (modifiers & (wxMOD_CONTROL | wxMOD_ALT)) != 0 && m_owner.OnShortcutKey(modifiers, key)) return;
    // Inside the open editor of a row, undo and redo are the editor's own; the menu's shortcut
    // would take them otherwise and rebuild the grid under the editor.
    auto* editor = dynamic_cast<wxTextEntry*>(focus);
    if (editor && focus->GetParent() == m_grid && modifiers == wxMOD_CONTROL && (key == 'Z' || key == 'Y')) {
        if (key == 'Z' && editor->CanUndo()) editor->Undo();
        if (key == 'Y' && editor->CanRedo()) editor->Redo();
        return;
    }
    event.Skip();
}

void CPropertiesPane::ShowShapeProperties(CShape* shape)
{
    m_shape = shape;
    if (m_inChange) {
        // The grid is never cleared inside its own change event.
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            CallAfter([this] {
                m_rebuildPending = false;
                Rebuild();
            });
        }
        return;
    }
    Rebuild();
}

void CPropertiesPane::Rebuild()
{
    m_rows.clear();
    m_grid->Clear();
    if (!m_shape) return;
    wxPGProperty* group = nullptr;
    std::wstring groupName;
    for (const ShapePropertyRow& row : m_shape->BuildProperties()) {
        wxPGProperty* parent = nullptr;
        if (!row.group.empty()) {
            if (!group || groupName != row.group) {
                group = m_grid->Append(new wxStringProperty(wxString(row.group), wxString(row.group), "<composed>"));
                groupName = row.group;
            }
            parent = group;
        } else {
            group = nullptr;
            groupName.clear();
        }
        const wxString name = wxString(row.group + L"." + row.label);
        wxPGProperty* property = nullptr;
        switch (row.kind) {
        case PropertyKind::Int: property = new wxIntProperty(wxString(row.label), name, static_cast<long>(row.number)); break;
        case PropertyKind::Float1: property = new CPropertyGridOneDigit(wxString(row.label), name, row.number); break;
        case PropertyKind::Colour: property = new wxColourProperty(wxString(row.label), name, RowColour(row)); break;
        case PropertyKind::Bool: property = new wxBoolProperty(wxString(row.label), name, row.flag); break;
        }
        property->SetClientData(const_cast<ShapePropertyItem*>(row.item));
        if (parent)
            m_grid->AppendIn(parent, property);
        else
            m_grid->Append(property);
        if (row.kind == PropertyKind::Int && row.hasSpin) {
            property->SetEditor(RowSpinEditor());
            property->SetAttribute(wxPG_ATTR_MIN, row.spinMin);
            property->SetAttribute(wxPG_ATTR_MAX, row.spinMax);
        }
        if (row.kind == PropertyKind::Bool) property->SetAttribute(wxPG_BOOL_USE_CHECKBOX, true);
        if (!row.enabled) m_grid->EnableProperty(property, false);
        m_rows.push_back({property, row.item, row.kind});
    }
    // Every name shows whole ("Secondary Radius Percentage" among them); the values take the rest.
    m_grid->SetSplitterLeft(true);
}

void CPropertiesPane::UpdateValues()
{
    const std::vector<ShapePropertyRow> rows = m_shape ? m_shape->BuildProperties() : std::vector<ShapePropertyRow>();
    bool sameLayout = m_shape && rows.size() == m_rows.size();
    for (size_t i = 0; sameLayout && i < rows.size(); ++i)
        sameLayout = rows[i].item == m_rows[i].item && rows[i].kind == m_rows[i].kind;
    if (!sameLayout) {
        Rebuild();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        wxPGProperty* property = m_rows[i].property;
        const wxVariant value = RowValue(rows[i]);
        // Only what changed: the open editor of an unchanged row keeps what is typed in it.
        if (property->GetValue() != value) m_grid->SetPropertyValue(property, value);
        if (property->IsEnabled() != rows[i].enabled) m_grid->EnableProperty(property, rows[i].enabled);
    }
}

void CPropertiesPane::OnChanged(wxPropertyGridEvent& event)
{
    wxPGProperty* property = event.GetProperty();
    if (!property) return;
    const auto* item = static_cast<const ShapePropertyItem*>(property->GetClientData());
    if (!item) return;
    PropertyValue value;
    const wxVariant variant = property->GetValue();
    if (auto* colourProperty = dynamic_cast<wxColourProperty*>(property)) {
        wxColour c;
        c << variant;
        (void)colourProperty;
        value.colour = static_cast<uint32_t>(c.Red()) | static_cast<uint32_t>(c.Green()) << 8 | static_cast<uint32_t>(c.Blue()) << 16;
    } else if (variant.GetType() == "bool") {
        value.flag = variant.GetBool();
    } else if (variant.GetType() == "double") {
        value.number = variant.GetDouble();
    } else if (variant.GetType() == "long") {
        value.number = static_cast<double>(variant.GetLong());
    } else if (variant.GetType() == "longlong") {
        value.number = static_cast<double>(variant.GetLongLong().GetValue());
    }
    m_inChange = true;
    const ShapePropertyItem target = *item;
    m_owner.OnPropertyChanged(target, value);
    if (target.rebuildGrid && target.shape != m_shape) {
        ShowShapeProperties(target.shape);
    } else if (target.rebuildGrid && !m_updatePending) {
        // The other rows show values that follow from this one. Not inside the grid's own
        // change event, which is still setting the edited row.
        m_updatePending = true;
        CallAfter([this] {
            m_updatePending = false;
            UpdateValues();
        });
    }
    m_inChange = false;
}
