#include "app/ConfigurationPane.h"

// A placeholder until the pane is built: it keeps the selection and gives cues the default red.

CConfigurationPane::CConfigurationPane(wxWindow* parent, IShellPrompts& prompts, ICueTappingHost& host)
    : wxPanel(parent), m_prompts(prompts), m_host(host)
{
}

void CConfigurationPane::TappingStopped()
{
}

void CConfigurationPane::SetElement(uint64_t, CEffect*, bool, const std::shared_ptr<CTimedElement>& element)
{
    m_element = element;
}

uint32_t CConfigurationPane::CueColour() const
{
    return 255;
}
