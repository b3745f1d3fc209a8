/*
 * Keeps one child button per ILDA path in a sorted map and turns a press into a selection notice
 * followed by a drag. Adding, removing and resizing end in ArrangeControls, which walks the map so
 * that screen order follows path order. A press arrives from the button as
 * EVT_ILDA_CONTROL_PRESSED, reaches the owner through SendSelected, and then starts m_dragRunner
 * if the button has a file.
 */
#include "ui/IldaChooserPane.h"

#include <wx/dcbuffer.h>
#include <wx/dnd.h>

#include <algorithm>

#include "ui/IldaControl.h"
#include "ui/WndDropTarget.h"
#include "ui/rules/CurrentDrag.h"
#include "ui/rules/IldaThumbnails.h"

wxDEFINE_EVENT(EVT_ILDA_CONTROL_SELECTED, wxCommandEvent);

namespace {

const wxColour kPaneBackground(100, 100, 100);

wchar_t FoldAtoZ(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

bool IldaPathLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    // Folding stops at A-Z: "A.ILD" and "a.ild" are one key, while "Ä" and "ä" stay two.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return FoldAtoZ(x) < FoldAtoZ(y); });
}

CIldaChooserPane::CIldaChooserPane(wxWindow* parent, wxWindowID id) : CNoContextMenuDockablePane(parent, id)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(kPaneBackground);
    Bind(wxEVT_PAINT, &CIldaChooserPane::OnPaint, this);
    Bind(wxEVT_SIZE, &CIldaChooserPane::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CIldaChooserPane::OnLeftDown, this);
    Bind(EVT_ILDA_CONTROL_PRESSED, &CIldaChooserPane::OnButtonPressed, this);
    m_dragRunner = [this](wxDataObject& data) {
        wxDropSource source(this);
        source.SetData(data);
        source.DoDragDrop(wxDrag_CopyOnly);
    };
}

void CIldaChooserPane::AddIldaFiles(const std::vector<IldaFile*>& files)
{
    for (IldaFile* file : files) {
        if (!file) continue;
        auto* button = new CIldaControl(this, kButtonId, wxPoint(0, 0), wxSize(50, 50));
        button->SetIldaFile(file);
        const auto it = m_buttons.find(file->path);
        // emplace leaves an existing entry alone, so the old button and its entry must go first.
        // When the list names a path twice, the later file wins.
        if (it != m_buttons.end()) {
            it->second->Destroy();
            m_buttons.erase(it);
        }
        m_buttons.emplace(file->path, button);
    }
    ArrangeControls();
}

void CIldaChooserPane::RemoveIldaFile(const std::wstring& path)
{
    const auto it = m_buttons.find(path);
    if (it == m_buttons.end()) return;
    it->second->Destroy();
    m_buttons.erase(it);
    ArrangeControls();
}

std::vector<CIldaControl*> CIldaChooserPane::Buttons() const
{
    std::vector<CIldaControl*> out;
    for (const auto& [path, button] : m_buttons) out.push_back(button);
    return out;
}

void CIldaChooserPane::ArrangeControls()
{
    const int columns = ThumbnailColumns(GetClientSize().x);
    int index = 0;
    for (const auto& [path, button] : m_buttons) {
        const ThumbnailCell cell = ThumbnailCellOrigin(index++, columns);
        button->Move(cell.x, cell.y);
    }
}

void CIldaChooserPane::SendSelected(CIldaControl* button)
{
    wxWindow* owner = m_owner ? m_owner : GetParent();
    if (!owner) return;
    wxCommandEvent event(EVT_ILDA_CONTROL_SELECTED, GetId());
    event.SetEventObject(button);
    owner->GetEventHandler()->ProcessEvent(event);
}

void CIldaChooserPane::OnButtonPressed(wxCommandEvent& event)
{
    auto* button = dynamic_cast<CIldaControl*>(event.GetEventObject());
    if (!button) return;
    // The owner's handler finishes inside this call and the button is used again below, so the
    // handler must leave it alive.
    SendSelected(button);
    if (!button->GetIldaFile()) return;
    DropData data;
    data.kind = DragKind::IldaControl;
    data.ildaFile = button->GetIldaFile();
    // The scope and the data object are locals, so a replacement runner must be done with them
    // when it returns, as DoDragDrop is by blocking until the drag ends.
    const DragScope drag(data);
    std::unique_ptr<wxCustomDataObject> object(MakeDragData(DragKind::IldaControl, drag.Token()));
    if (m_dragRunner) m_dragRunner(*object);
}

void CIldaChooserPane::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kPaneBackground));
    dc.Clear();
}

void CIldaChooserPane::OnSize(wxSizeEvent& event)
{
    ArrangeControls();
    event.Skip();
}

void CIldaChooserPane::OnLeftDown(wxMouseEvent& event)
{
    // Presses on buttons go to those child windows, so this one hit bare background; null says so.
    SendSelected(nullptr);
    event.Skip();
}
