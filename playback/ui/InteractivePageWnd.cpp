/*
 * Puts one desk page on screen as a grid of clip buttons and carries edits back into that page. A
 * button press travels up to the page window as a command event, becomes a clip index, and reaches
 * the owner as a pointer to that clip. The context menu finds the button under the pointer and
 * runs a command on its index. Each button shows frames of its own, so a changed clip is written
 * twice, to the button and to the page, before the owner hears of it.
 */
#include "playback/ui/InteractivePageWnd.h"

#include <wx/menu.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "core/IldaFile.h"
#include "drawing/Drawing.h"
#include "model/DocumentFactory.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/DeskPlayer.h"
#include "resources/StringTable.h"
#include "ui/ShellPrompts.h"

namespace {

constexpr wchar_t kClipFilter[] =
    L"All Image Files (*.ild;*.kvld)|*.ild;*.kvld|Ilda Files(*.ild)|*.ild|Drawing Files (*.kvld)|*.kvld|All Files (*.*)|*.*||";

// The extension after the last dot of the file name, in lower case; empty without one.
std::wstring LowerExtension(const std::wstring& path)
{
    // A dot inside a folder name is not an extension: in "C:\show.v2\clip" the last dot is at 7
    // and the last slash at 10, so the result is empty.
    const size_t slash = path.find_last_of(L"/\\");
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
    std::wstring extension = path.substr(dot + 1);
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension;
}

// The frames of a drawing file; nothing when the file holds another kind of document.
std::optional<std::vector<LaserFrame>> DrawingFrames(const std::wstring& path)
{
    // Only the drawing kinds are registered here. The cast also yields null for a null document,
    // so both cases end as nullopt.
    CDocumentKinds kinds;
    RegisterDrawingDocumentKinds(kinds);
    std::unique_ptr<CKorvantelFile> document = CreateDocumentFromFile(path, kinds);
    auto* drawing = dynamic_cast<CDrawing*>(document.get());
    if (!drawing) return std::nullopt;
    return drawing->ToLaserFrames();
}

}  // namespace

CInteractiveControl::CInteractiveControl(wxWindow* parent, wxWindowID id, int32_t index)
    : CIldaControl(parent, id), m_index(index)
{
}

CInteractivePageWnd::CInteractivePageWnd(wxWindow* parent, IDeskPageOwner& owner, IShellPrompts& prompts, DeskPage* page)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxTAB_TRAVERSAL),
      m_owner(owner), m_prompts(prompts), m_page(page)
{
    SetBackgroundColour(wxColour(128, 128, 128));
    // Every button binds a clip: a page read with fewer clips is completed with empty ones.
    if (m_page->clips.size() < kDeskClipsPerPage) m_page->clips.resize(kDeskClipsPerPage);
    // Window ids start at 1 and clip indexes at 0: the first button has id 1 and index 0. The push
    // order keeps m_buttons[i] on clip i, which the other methods rely on.
    for (int32_t i = 0; i < static_cast<int32_t>(kDeskClipsPerPage); ++i) {
        auto* button = new CInteractiveControl(this, i + 1, i);
        button->SetShowInfo(false);
        button->SetFrames(m_page->clips[static_cast<size_t>(i)]);
        m_buttons.push_back(button);
    }
    Bind(wxEVT_SIZE, &CInteractivePageWnd::OnSize, this);
    Bind(EVT_ILDA_CONTROL_PRESSED, &CInteractivePageWnd::OnButtonPressed, this);
    Bind(wxEVT_CONTEXT_MENU, &CInteractivePageWnd::OnContextMenu, this);
}

void CInteractivePageWnd::Arrange(int cx, int cy)
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const DeskRect r = DeskClipButtonRect(static_cast<int32_t>(i), cx, cy);
        // A very small window can leave no room for a button. The floor of 1 also keeps out -1,
        // which wxWidgets reads as a default size.
        m_buttons[i]->SetSize(r.x, r.y, std::max(r.width, 1), std::max(r.height, 1));
    }
}

void CInteractivePageWnd::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    Arrange(size.x, size.y);
    event.Skip();
}

void CInteractivePageWnd::OnButtonPressed(wxCommandEvent& event)
{
    const auto* button = dynamic_cast<CInteractiveControl*>(event.GetEventObject());
    // Command events climb from child to parent, so one from elsewhere can arrive here; its index
    // would not belong to this page and it is passed on.
    if (!button || button->GetParent() != this) {
        event.Skip();
        return;
    }
    ClickButton(button->Index());
}

void CInteractivePageWnd::ClickButton(int32_t index)
{
    // Checked against the clips, not the buttons, because SetPage does not complete a shorter
    // page. The pointer handed out stays valid only while the page's clip vector is not resized.
    if (index < 0 || static_cast<size_t>(index) >= m_page->clips.size()) return;
    m_owner.ClipClicked(&m_page->clips[static_cast<size_t>(index)]);
}

int32_t CInteractivePageWnd::ButtonAt(const wxPoint& screenPoint) const
{
    // Button rectangles are relative to this window's client area, so the screen point is
    // converted first.
    const wxPoint point = ScreenToClient(screenPoint);
    for (const CInteractiveControl* button : m_buttons)
        if (button->GetRect().Contains(point)) return button->Index();
    return -1;
}

// The caller owns the returned menu.
wxMenu* CInteractivePageWnd::CreateButtonMenu()
{
    auto* menu = new wxMenu;
    menu->Append(deskmenu::SetAnimation, wxString(LoadStringResource(10538)));
    menu->Append(deskmenu::ClearAnimation, wxString(LoadStringResource(10539)));
    menu->Append(deskmenu::ResetAnimation, wxString(LoadStringResource(10540)));
    return menu;
}

void CInteractivePageWnd::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint at = event.GetPosition();
    // A context menu opened from the keyboard carries no position; the mouse then decides which
    // button is meant.
    if (at == wxDefaultPosition) at = wxGetMousePosition();
    const int32_t index = ButtonAt(at);
    if (index < 0) return;  // a right click beside the buttons shows nothing
    std::unique_ptr<wxMenu> menu(CreateButtonMenu());
    const int chosen = GetPopupMenuSelectionFromUser(*menu, ScreenToClient(at));
    if (chosen != wxID_NONE) ButtonCommand(chosen, index);
}

void CInteractivePageWnd::ButtonCommand(int commandId, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return;
    switch (commandId) {
        case deskmenu::SetAnimation: SetAnimation(index); break;
        case deskmenu::ClearAnimation:
            m_buttons[static_cast<size_t>(index)]->SetIldaFile(nullptr);
            ReplaceClip(index, {});
            break;
        case deskmenu::ResetAnimation: break;
        // An unknown command leaves before the desk is marked as changed.
        default: return;
    }
    // Also after a cancelled file choice: the desk counts as changed.
    m_owner.PageModified();
    m_buttons[static_cast<size_t>(index)]->Refresh();
}

void CInteractivePageWnd::SetAnimation(int32_t index)
{
    const std::vector<std::wstring> paths = m_prompts.ChooseFilesToOpen(this, L"", kClipFilter, L"");
    if (paths.empty()) return;
    const std::wstring& path = paths.front();
    const std::wstring extension = LowerExtension(path);
    // Frames are read into a local first, so each early return below leaves both the button and
    // the page's clip untouched.
    std::vector<LaserFrame> frames;
    try {
        if (extension == L"ild") {
            frames = ReadIldaFile(path).frames;
        } else if (extension == L"kvld") {
            std::optional<std::vector<LaserFrame>> drawn = DrawingFrames(path);
            if (!drawn) return;
            frames = std::move(*drawn);
        } else {
            m_prompts.ShowMessage(this, L"Unsupported file type", L"Unsupported File Type", MessageIcon::Error);
            return;
        }
    } catch (const std::exception& e) {
        // The clip keeps its frames.
        LogError("A desk clip was not loaded from " + WideToUtf8(path) + ": " + e.what());
        return;
    }
    // The button must take its frames first: the next line moves them away.
    m_buttons[static_cast<size_t>(index)]->SetFrames(frames);
    ReplaceClip(index, std::move(frames));
}

void CInteractivePageWnd::ReplaceClip(int32_t index, std::vector<LaserFrame> frames)
{
    // The contents are replaced in place, so the clip keeps its address and the owner can compare
    // it with the pointer it got from ClipClicked.
    DeskClip& clip = m_page->clips[static_cast<size_t>(index)];
    clip = std::move(frames);
    m_owner.ClipReplaced(&clip);
}
