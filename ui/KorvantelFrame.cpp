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

CKorvantelFrame::~CKorvantelFrame() { m_panes.UnInit(); }

void CKorvantelFrame::DocumentSaved(const std::wstring& path)
{
    wxCommandEvent saved(EVT_DOCUMENT_SAVED, GetId());
    saved.SetEventObject(this);
    saved.SetString(wxString(path));
    ProcessWindowEvent(saved);
}

bool CKorvantelFrame::AskToSaveChanges(IShellPrompts& prompts, const std::wstring& name, const std::function<bool()>& save)
{
    switch (prompts.AskYesNoCancel(this, L"Do you want to save changes to " + name + L"?", LoadStringResource(str::ProductName))) {
    case QuestionAnswer::Yes: return !save();
    case QuestionAnswer::No: return false;
    case QuestionAnswer::Cancel: break;
    }
    return true;
}
