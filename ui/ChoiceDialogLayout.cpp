/*
 * Finds the list box among a choice dialog's direct children and raises its minimum height to fit
 * its rows.
 */
#include "ui/ChoiceDialogLayout.h"

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <algorithm>

wxListBox* ChoiceList(wxSingleChoiceDialog& dialog)
{
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) return list;
    return nullptr;
}

void ShowEveryChoice(wxSingleChoiceDialog& dialog)
{
    wxListBox* list = ChoiceList(dialog);
    if (!list || list->GetCount() == 0) return;
    // A row is the text's height and GTK's cell padding and focus line around it.
    const int rowHeight = list->GetCharHeight() + list->FromDIP(10);
    // With a 17-pixel character height, no display scaling and four choices this gives 4 * 27 + 4
    // = 112 pixels.
    const int height = static_cast<int>(list->GetCount()) * rowHeight + list->FromDIP(4);
    list->SetMinSize(wxSize(list->GetMinSize().x, std::max(height, list->GetBestSize().y)));
    if (wxSizer* sizer = dialog.GetSizer()) sizer->SetSizeHints(&dialog);
}
