#include "ui/KorvantelFrame.h"

CKorvantelFrame::CKorvantelFrame(wxWindow* parent, int resourceId)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_resourceId(resourceId)
{
    m_panes.SetManagedWindow(this);
}

CKorvantelFrame::~CKorvantelFrame() { m_panes.UnInit(); }
