// The private drag formats of the program (one MIME type per drag kind, carrying the opaque
// token of the current drag, see ui/rules/CurrentDrag.h) and the drop target of ILDA preview
// buttons: dragging a button onto another makes the target take the dragged button's file and
// tell its parent. Only the token of this process's current drag is accepted. UI thread (the
// drag loop).
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/event.h>

#include <string>

#include "timeline/DropData.h"

struct IldaFile;

// A control that shows an ILDA file of the project's cache and can take another one's.
class IIldaFileHolder {
public:
    virtual ~IIldaFileHolder() = default;
    virtual IldaFile* GetIldaFile() const = 0;
    virtual void SetIldaFile(IldaFile* file) = 0;
};

// Sent to the target's parent after a drop; the event object is the target window.
wxDECLARE_EVENT(EVT_ILDA_BUTTON_DROPPED, wxCommandEvent);

// The drag format of a kind.
const wxDataFormat& DragFormat(DragKind kind);
// The format of preview buttons.
const wxDataFormat& IldaButtonDataFormat();
// Drag data of a kind carrying a token of the current-drag slot.
wxCustomDataObject* MakeDragData(DragKind kind, const std::string& token);
// The token a data object of our formats carries (at most 64 bytes are read).
std::string DragToken(const wxCustomDataObject& data);

class CWndDropTarget : public wxDropTarget {
public:
    // target must also be an IIldaFileHolder for drops to succeed.
    explicit CWndDropTarget(wxWindow* target);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // The drop of a token: true when the target took the dragged button's file.
    bool DropToken(const std::string& token);

private:
    wxWindow* m_target;
    wxCustomDataObject* m_data;
};
