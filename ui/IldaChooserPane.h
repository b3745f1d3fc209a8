// The "ILDA Files" chooser pane: the project's ILDA files as preview buttons, one per file, in
// order of their paths (letters A-Z compared as lower case, so paths that differ only in their
// case are one entry), laid out in 55-pixel cells from (5, 5) wrapping at the pane's width.
// Pressing a button tells the owner (EVT_ILDA_CONTROL_SELECTED, event object the button) and
// starts a drag of it (the ILDA control format, copy effect); a click on the background tells
// the owner with no event object. UI thread only.
#pragma once

#include <wx/dataobj.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "ui/PaneAdapters.h"

class CIldaControl;

wxDECLARE_EVENT(EVT_ILDA_CONTROL_SELECTED, wxCommandEvent);

// Paths ordered character by character with A-Z taken as lower case.
struct IldaPathLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class CIldaChooserPane : public CNoContextMenuDockablePane {
public:
    static constexpr int kButtonId = 1500;

    CIldaChooserPane(wxWindow* parent, wxWindowID id);

    void SetOwner(wxWindow* owner) { m_owner = owner; }
    // A button per file (replacing a button of an equal path), then the layout.
    void AddIldaFiles(const std::vector<IldaFile*>& files);
    void ArrangeControls();
    // Destroys the button of the file at path, then the layout; nothing when there is none.
    void RemoveIldaFile(const std::wstring& path);
    // The buttons in path order.
    std::vector<CIldaControl*> Buttons() const;
    // Runs a drag of the data (the system's drag and drop unless a test replaces it).
    void SetDragRunner(std::function<void(wxDataObject&)> runner) { m_dragRunner = std::move(runner); }

private:
    void SendSelected(CIldaControl* button);
    void OnButtonPressed(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    std::map<std::wstring, CIldaControl*, IldaPathLess> m_buttons;  // child windows
    wxWindow* m_owner = nullptr;
    std::function<void(wxDataObject&)> m_dragRunner;
};
