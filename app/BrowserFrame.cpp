#include "app/BrowserFrame.h"

#include "resources/CommandIds.h"

CBrowserFrame::CBrowserFrame(wxWindow* parent) : CKorvantelFrame(parent, res::BrowserFrame)
{
    SetName("BrowserFrame");
}
