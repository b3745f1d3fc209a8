/*
 * Attaches a document frame to its pane manager, sends saved-file notices up the window tree and
 * turns the answer to the save question into a stay-or-close result.
 */
#include "ui/KorvantelFrame.h"

#include "resources/StringTable.h"
#include "ui/ShellPrompts.h"

wxDEFINE_EVENT(EVT_DOCUMENT_SAVED, wxCommandEvent);

CKorvantelFrame::CKorvantelFrame(wxWindow* parent, int resourceId)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_resourceId(resourceId)
{
    m_panes.SetManagedWindow(this);
}

// The pane manager has to let go of the window before the window is destroyed; UnInit takes its
// event handler off the frame.
CKorvantelFrame::~CKorvantelFrame() { m_panes.UnInit(); }

namespace {

void SendSaved(CKorvantelFrame& frame, const std::wstring& path, bool own)
{
    wxCommandEvent saved(EVT_DOCUMENT_SAVED, frame.GetId());
    saved.SetEventObject(&frame);
    saved.SetString(wxString(path));
    saved.SetInt(own ? 1 : 0);
    // Handlers run before this returns. As a command event it climbs through the parent windows
    // until one handles it.
    frame.ProcessWindowEvent(saved);
}

}  // namespace

void CKorvantelFrame::DocumentSaved(const std::wstring& path) { SendSaved(*this, path, true); }

void CKorvantelFrame::OtherDocumentSaved(const std::wstring& path) { SendSaved(*this, path, false); }

bool CKorvantelFrame::AskToSaveChanges(IShellPrompts& prompts, const std::wstring& name, const std::function<bool()>& save)
{
    switch (prompts.AskYesNoCancel(this, L"Do you want to save changes to " + name + L"?", LoadStringResource(str::ProductName))) {
    // Inverted: a save that returns true yields false, so the frame may close.
    case QuestionAnswer::Yes: return !save();
    case QuestionAnswer::No: return false;
    case QuestionAnswer::Cancel: break;
    }
    return true;
}
