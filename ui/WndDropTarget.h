// Dragging an ILDA preview button onto another: the target takes the dragged button's file and
// tells its parent. The drag data is the dragged control's token from DropTokens(), so drags
// from other processes or of controls that are gone are refused. UI thread (the drag loop).
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/event.h>

#include <string>

// A control that shows an ILDA file and can take another one's.
class IIldaFileHolder {
public:
    virtual ~IIldaFileHolder() = default;
    virtual std::wstring IldaFilePath() const = 0;
    virtual void SetIldaFile(const std::wstring& path) = 0;
};

// Sent to the target's parent after a drop; the event object is the target window.
wxDECLARE_EVENT(EVT_ILDA_BUTTON_DROPPED, wxCommandEvent);

// The private drag format of preview buttons.
const wxDataFormat& IldaButtonDataFormat();

// The drag data of a control registered in DropTokens().
wxCustomDataObject* MakeIldaButtonData(IIldaFileHolder* control);

class CWndDropTarget : public wxDropTarget {
public:
    // target must also be an IIldaFileHolder for drops to succeed.
    explicit CWndDropTarget(wxWindow* target);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // The drop of a token: true when the target took the source's file.
    bool DropToken(const std::string& token);

private:
    wxWindow* m_target;
    wxCustomDataObject* m_data;
};
