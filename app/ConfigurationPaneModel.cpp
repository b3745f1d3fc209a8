/*
 * Turns an element's run-time type into a kind, and the kind plus the chosen view into the window
 * to show.
 */
#include "app/ConfigurationPaneModel.h"

#include "model/TimedElement.h"

ElementConfigKind ConfigKindOf(const CTimedElement* element)
{
    // A dynamic_cast of null gives null, so no element ends as None.
    if (dynamic_cast<const CEffectsElementBase*>(element)) return ElementConfigKind::Effects;
    if (dynamic_cast<const CTtlElement*>(element)) return ElementConfigKind::Ttl;
    if (dynamic_cast<const CDmxElement*>(element)) return ElementConfigKind::Dmx;
    return ElementConfigKind::None;
}

ConfigPaneWindow ConfigurationPaneModel::Visible() const
{
    // The Cues view overrides the element's kind.
    if (!m_showEffects) return ConfigPaneWindow::Cues;
    switch (m_kind) {
    case ElementConfigKind::Effects: return ConfigPaneWindow::Effects;
    case ElementConfigKind::Ttl: return ConfigPaneWindow::Ttl;
    case ElementConfigKind::Dmx: return ConfigPaneWindow::Dmx;
    case ElementConfigKind::None: break;
    }
    return ConfigPaneWindow::None;
}
