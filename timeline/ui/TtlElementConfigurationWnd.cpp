/*
 * Fills a drop-down with the named values that a device type offers for the bound element, and
 * turns the user's choice into an undoable value change. SetElement rebuilds the list together
 * with a name-to-value map, and OnSelection looks the chosen text up in that map, so the two have
 * to be refilled together. Nothing can be recorded until SetElement has supplied a TTL element and
 * a timeline that has a project.
 */
#include "timeline/ui/TtlElementConfigurationWnd.h"

#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "model/ControlActions.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "timeline/TimelineController.h"
#include "timeline/TtlValueChoices.h"

CTtlElementConfigurationWnd::CTtlElementConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id), m_prompts(prompts)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_prompt = new wxStaticText(this, wxID_ANY, L"Select the desired value from the following choices:", wxPoint(10, 10),
                                wxSize(300, 25));
    m_prompt->SetFont(font);
    m_list = new wxChoice(this, kValueListId, wxPoint(10, 30), wxSize(140, -1));
    m_list->SetFont(font);
    m_list->Bind(wxEVT_CHOICE, &CTtlElementConfigurationWnd::OnSelection, this);
}

void CTtlElementConfigurationWnd::SetElement(TimelineController* timeline, const TtlDeviceType* type,
                                             const std::shared_ptr<CTimedElement>& element)
{
    // The earlier flag is put back instead of plain false, so a call made during another update
    // leaves the outer guard in force.
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_timeline = timeline;
    // An element of another kind becomes null here: the choices are then built for value 0 and
    // OnSelection ignores what is picked.
    m_element = std::dynamic_pointer_cast<CTtlElement>(element);
    m_list->Clear();
    m_values.clear();
    const TtlValueChoices choices = MakeTtlValueChoices(type, m_element ? m_element->ttlValue : 0);
    for (const auto& [name, value] : choices.entries) {
        m_list->Append(name);
        m_values[name] = value;
    }
    // A negative index means no entry is preselected; the list then stays as Clear left it, with
    // nothing chosen.
    if (choices.selected >= 0) m_list->SetSelection(choices.selected);
    m_updating = wasUpdating;
}

void CTtlElementConfigurationWnd::OnSelection(wxCommandEvent&)
{
    if (m_updating || !m_element || !m_timeline || !m_timeline->Project()) return;
    const int at = m_list->GetSelection();
    if (at == wxNOT_FOUND) return;
    const auto it = m_values.find(m_list->GetString(static_cast<unsigned>(at)).ToStdWstring());
    if (it == m_values.end()) return;
    // The change is carried out first and then handed to the project, which takes ownership;
    // action is empty after the move.
    auto action = std::make_unique<CChangeTtlValueAction>(m_element, it->second);
    action->Do(true);
    m_timeline->Project()->PushAction(std::move(action));
}
