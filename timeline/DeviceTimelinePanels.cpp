/*
 * Builds the layer menu, screens drags and makes new or pasted elements for three kinds of layer
 * strip. The base class does the shared work and leaves the element itself to its subclasses. A
 * menu item stores the frame-snapped time, OnCommand hands that time to AddElement or
 * PasteElement, and the subclass fills in an element, sets its end from the element that follows,
 * and passes it to AddAt, which pushes the undo action. What may be pasted is asked twice, when
 * the menu is built and again when the command runs.
 */
#include "timeline/DeviceTimelinePanels.h"

#include <exception>

#include "core/DmxDeviceDef.h"
#include "model/DmxChannel.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "timeline/PanelRules.h"
#include "timeline/TimelineActions.h"
#include "timeline/TimelineController.h"

namespace {

// An empty result means there is no following element, which keeps that case apart from an element
// that starts at 0.
std::optional<int32_t> ElementStart(const std::shared_ptr<CTimedElement>& e)
{
    return e ? std::optional<int32_t>(e->startTime) : std::nullopt;
}

}  // namespace

CElementLayerPanel::CElementLayerPanel(TimelineController& timeline, std::shared_ptr<CLayer> layer, int height, Kind kind)
    : CTimelinePanel(timeline, std::move(layer), height), m_kind(kind)
{
}

// typeIndex counts from 0 and the label from 1: a DMX layer with typeIndex 0 and the name Par
// reads "D1: Par", and an effect layer with no name reads "E1: ".
std::wstring CElementLayerPanel::LabelText() const
{
    if (!Layer()) return {};
    // Device layers without an instance name stay unlabelled; effect layers always say who they are.
    if (m_kind.deviceBound && Layer()->instanceName.empty()) return {};
    return std::wstring(1, m_kind.prefix) + std::to_wstring(Layer()->typeIndex + 1) + L": " + Layer()->instanceName;
}

// Compares device ids, not layers, so an element from another layer of the same device passes. For
// a device-bound panel an element without a layer is refused; effect panels take any element.
bool CElementLayerPanel::SameDevice(const CTimedElement& element) const
{
    if (!m_kind.deviceBound) return true;
    return element.layer && Layer() && element.layer->deviceID == Layer()->deviceID;
}

DropEffect CElementLayerPanel::OnDragOver(const DropData& data, int32_t keyState, int x, int)
{
    // The format of the subclass decides which kind of element may be dropped; the element's own
    // type is not examined here.
    if (!data.element || !Layer() || data.kind != GetClipboardFormat()) return DropEffect::None;
    if (!SameDevice(*data.element)) return DropEffect::None;
    return AcceptElement(data, keyState, x);
}

void CElementLayerPanel::OnContextMenu(int x, int y, MenuModel& menu, TimelineMenuItems& items)
{
    if (Project() && Layer()) {
        const int32_t t = SnapToFrame(TimeAt(x));
        // The place is tested at the snapped time because that is where the new element will
        // start; the raw pointer time could fall on the other side of an element's edge.
        if (!Layer()->GetElementAt(t)) {
            // The time travels with the item, so the command acts where the menu was opened,
            // wherever the pointer has gone since.
            menu.AddItem(m_kind.addCommand, LoadStringResource(m_kind.addString), items.Add({this, t}));
            if (const CTimedElement* copied = PasteableElement())
                menu.AddItem(tlcmd::Paste, LoadStringResource(10465) + L" " + copied->GetTypeName(), items.Add({this, t}));
            menu.AddSeparator();
        }
    }
    // Reached in every case, so the base class adds its items over an element, and without a
    // project or layer, too.
    CTimelinePanel::OnContextMenu(x, y, menu, items);
}

void CElementLayerPanel::OnCommand(int id, const TimelineMenuItem& item)
{
    // addCommand is a value of the instance, not a constant, so this can't be a switch. Ids that
    // are not known here belong to the base class.
    if (id == tlcmd::Paste)
        PasteElement(item.value);
    else if (id == m_kind.addCommand)
        AddElement(item.value);
    else
        CTimelinePanel::OnCommand(id, item);
}

// Expects a project and a layer, which the callers have checked, and an element whose layer, start
// and end are already set. The start given to the action must be the same t that the end was
// worked out from.
void CElementLayerPanel::AddAt(const std::shared_ptr<CTimedElement>& element, int32_t t)
{
    Project()->modified = true;
    element->InvalidateThumbnail();
    Push(CAddElementAction::Create(element, Layer(), t, 0));
}

int32_t CElementLayerPanel::PastedEndAt(int32_t t, const CTimedElement& copied) const
{
    // The length is taken in 64 bits because the difference of two 32-bit times can overflow. A
    // copy of an element from 1000 to 4000 asks for 3000 ms; the next element's start and the
    // project's duration go in as limits. Layer and project must exist.
    return panelrules::PastedEnd(t, int64_t(copied.endTime) - copied.startTime, ElementStart(Layer()->GetElementAfter(t)),
                                 Project()->duration);
}

// ---- DMX -----------------------------------------------------------------------------------

CDmxTimelinePanel::CDmxTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer)
    : CElementLayerPanel(timeline, std::move(layer), 17, {L'D', tlcmd::AddDmxElement, 10486, true})
{
}

// A copied element of another type fails the cast and gives null, just like an empty clipboard, so
// the menu shows no paste item and PasteElement does nothing.
CTimedElement* CDmxTimelinePanel::PasteableElement() const
{
    auto* copied = Project() ? dynamic_cast<CDmxElement*>(Project()->clipboardElement) : nullptr;
    return copied && SameDevice(*copied) ? copied : nullptr;
}

void CDmxTimelinePanel::AddElement(int32_t t)
{
    if (!Project() || !Layer()) return;
    DmxDeviceDef definition;
    try {
        // Loaded before the element is made, since the number of channels is an argument of its
        // constructor. A failure does not stop the edit: the element is still added after the
        // message.
        definition = LoadDmxDeviceDefOrThrow(Layer()->deviceID);
    } catch (const std::exception& e) {
        // A definition that cannot be read is said once; the element gets no channels.
        m_timeline.Window().ShowError(LoadStringResource(10495) + Layer()->deviceID + L".dmx\r\n" + Utf8ToWide(e.what()));
        definition = DmxDeviceDef{};
    }
    auto element = std::make_shared<CDmxElement>(t, Layer().get(), static_cast<int32_t>(definition.channels.size()));
    element->endTime = panelrules::NewElementEnd(t, ElementStart(Layer()->GetElementAfter(t)));
    AddAt(element, t);
}

void CDmxTimelinePanel::PasteElement(int32_t t)
{
    // Asked again because the copied element may have changed since the menu was built. A non-null
    // result also proves that there is a project, which PastedEndAt and AddAt rely on.
    auto* copied = dynamic_cast<CDmxElement*>(PasteableElement());
    if (!copied || !Layer()) return;
    auto element = CDmxElement::CopyAtTime(*copied, t, Layer().get());
    // Replaces whatever end the copy has, since the room at t can differ from the room at the
    // source.
    element->endTime = PastedEndAt(t, *copied);
    AddAt(element, t);
}

// ---- TTL -----------------------------------------------------------------------------------

CTtlTimelinePanel::CTtlTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer)
    : CElementLayerPanel(timeline, std::move(layer), 17, {L'T', tlcmd::AddTtlElement, 10409, true})
{
}

CTimedElement* CTtlTimelinePanel::PasteableElement() const
{
    auto* copied = Project() ? dynamic_cast<CTtlElement*>(Project()->clipboardElement) : nullptr;
    return copied && SameDevice(*copied) ? copied : nullptr;
}

void CTtlTimelinePanel::AddElement(int32_t t)
{
    if (!Project() || !Layer()) return;
    auto element = std::make_shared<CTtlElement>();
    element->startTime = t;
    element->layer = Layer().get();
    element->ttlElementType = 0;
    element->ttlValue = 1;
    element->endTime = panelrules::NewElementEnd(t, ElementStart(Layer()->GetElementAfter(t)));
    AddAt(element, t);
}

void CTtlTimelinePanel::PasteElement(int32_t t)
{
    auto* copied = dynamic_cast<CTtlElement*>(PasteableElement());
    if (!copied || !Layer()) return;
    auto element = std::make_shared<CTtlElement>();
    element->startTime = t;
    element->layer = Layer().get();
    // The type is set as for a new element; only the value is taken over from the copied one.
    element->ttlElementType = 0;
    element->ttlValue = copied->ttlValue;
    element->thumbnail = copied->CopyThumbnail();
    element->endTime = PastedEndAt(t, *copied);
    AddAt(element, t);
}

// ---- effects -------------------------------------------------------------------------------

CEffectTimelinePanel::CEffectTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer)
    : CElementLayerPanel(timeline, std::move(layer), 20, {L'E', tlcmd::AddEffectElement, 10487, false})
{
}

// Has no device test, unlike the DMX and TTL panels: an effect element can be pasted into any
// effect layer.
CTimedElement* CEffectTimelinePanel::PasteableElement() const
{
    return Project() ? dynamic_cast<CEffectElement*>(Project()->clipboardElement) : nullptr;
}

void CEffectTimelinePanel::AddElement(int32_t t)
{
    if (!Project() || !Layer()) return;
    auto element = std::make_shared<CEffectElement>();
    element->startTime = t;
    element->layer = Layer().get();
    element->endTime = panelrules::NewElementEnd(t, ElementStart(Layer()->GetElementAfter(t)));
    AddAt(element, t);
}

void CEffectTimelinePanel::PasteElement(int32_t t)
{
    auto* copied = dynamic_cast<CEffectElement*>(PasteableElement());
    if (!copied || !Layer()) return;
    auto element = std::make_shared<CEffectElement>();
    element->startTime = t;
    element->layer = Layer().get();
    // The effects go into the new element's own list and the element is passed along with it, so
    // it has to exist before they are cloned.
    copied->CloneEffects(element->effects, element.get());
    element->thumbnail = copied->CopyThumbnail();
    element->endTime = PastedEndAt(t, *copied);
    AddAt(element, t);
}
