// One page of the interactive desk: its 40 clips as a grid of clip buttons (10 columns by 4 rows,
// 5 pixels apart, on grey). A click on a button asks the owner to play that clip; the buttons'
// context menu loads a clip from an ILDA file or a drawing, or clears it. The page window points
// at its page in the desk; the owner re-points it whenever the desk's page list changes. UI
// thread only.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <string>
#include <vector>

#include "playback/InteractiveFile.h"
#include "ui/IldaControl.h"

class IShellPrompts;
class wxMenu;

// A clip button: an ILDA preview button that knows its clip index (0-39). It shows its own
// copy of the clip.
class CInteractiveControl : public CIldaControl {
public:
    CInteractiveControl(wxWindow* parent, wxWindowID id, int32_t index);
    int32_t Index() const { return m_index; }

private:
    int32_t m_index;
};

// What a page window tells the window that holds it.
class IDeskPageOwner {
public:
    // The clip was clicked: play it from its first frame.
    virtual void ClipClicked(const DeskClip* clip) = 0;
    // The frames of this clip were replaced (it may be the one playing).
    virtual void ClipReplaced(const DeskClip* clip) = 0;
    // A clip command ran: the desk has changes.
    virtual void PageModified() = 0;

protected:
    ~IDeskPageOwner() = default;
};

namespace deskmenu {
inline constexpr int SetAnimation = 122;
inline constexpr int ClearAnimation = 123;
inline constexpr int ResetAnimation = 124;
inline constexpr int RenamePage = 125;
inline constexpr int DeletePage = 126;
inline constexpr int AddPage = 127;
}  // namespace deskmenu

class CInteractivePageWnd : public wxPanel {
public:
    // page: the desk's page (not owned), completed to 40 clips when it has fewer.
    CInteractivePageWnd(wxWindow* parent, IDeskPageOwner& owner, IShellPrompts& prompts, DeskPage* page);

    DeskPage* Page() const { return m_page; }
    void SetPage(DeskPage* page) { m_page = page; }
    CInteractiveControl* Button(size_t index) const { return m_buttons.at(index); }
    size_t ButtonCount() const { return m_buttons.size(); }

    // A left press on button index, as the button reports it.
    void ClickButton(int32_t index);
    // The context menu of a button: Set Animation, Clear Animation, Reset Animaton.
    static wxMenu* CreateButtonMenu();
    // A command of that menu on button index (122, 123 or 124).
    void ButtonCommand(int commandId, int32_t index);
    // Loads clip index from a file the user chooses (".ild" or a ".kvld" drawing).
    void SetAnimation(int32_t index);
    // Places the buttons for a client area of cx by cy pixels.
    void Arrange(int cx, int cy);

private:
    void OnSize(wxSizeEvent& event);
    void OnButtonPressed(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    int32_t ButtonAt(const wxPoint& screenPoint) const;
    void ReplaceClip(int32_t index, std::vector<LaserFrame> frames);

    IDeskPageOwner& m_owner;
    IShellPrompts& m_prompts;
    DeskPage* m_page;  // not owned: the desk's
    std::vector<CInteractiveControl*> m_buttons;  // children; index = clip index
};
