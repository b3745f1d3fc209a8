/*
 * Keeps one timeline row and works out its frame or DMX values at a time. Reading leaves source
 * layers as indices; the project then calls BindSources, LoadElements and AttachElements on all
 * layers, in that order. GetFrameInto asks the element covering the time or joins the source
 * layers' frames, recursing within a depth and a visit limit, and AppendFrameKey follows the same
 * path. InsertElement and RemoveElementAt keep the current project's ILDA use counts and modified
 * flag in step with the map.
 */
#include "model/Layer.h"

#include <algorithm>
#include <stdexcept>

#include "model/Project.h"
#include "model/RemoveElementAction.h"
#include "model/TimedElement.h"
#include "platform/Numbers.h"
#include "platform/Xml.h"

namespace {

// Position i names the LayerType of value i + 1: Dmx has value 3 and stands at index 2. Reading
// adds the 1 and WriteXml takes it off, so the order must follow the enum.
constexpr std::wstring_view kTypeNames[] = {L"Animation", L"Ttl", L"Dmx", L"Effect"};

// A source index as the program's files hold it: decimal, 32 bits, the stol texts.
int32_t ParseSourceIndex(const std::wstring& text)
{
    try {
        return ParseInt(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stol argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stol argument out of range");
    }
}

}  // namespace

CLayer::CLayer(LayerType type, std::wstring device, std::wstring instance)
    : layerType(type), deviceID(std::move(device)), instanceName(std::move(instance))
{
}

CLayer::CLayer(XmlReader& reader)
{
    if (const auto type = reader.Attribute(L"layerType")) {
        for (size_t i = 0; i < std::size(kTypeNames); ++i)
            if (*type == kTypeNames[i]) layerType = static_cast<LayerType>(i + 1);
    }
    if (auto instance = reader.Attribute(L"instanceName")) instanceName = std::move(*instance);
    if (auto device = reader.Attribute(L"deviceID")) deviceID = std::move(*device);
    // An empty element has no end tag, so the loop below would run on into what follows the layer.
    if (reader.IsEmptyElement()) return;
    const int depth = reader.Depth();
    bool inSourceLayers = false;
    while (reader.ReadOrThrow()) {
        if (reader.NodeType() == XmlNodeType::EndElement && reader.Depth() == depth) return;
        // When two elements start at the same time, the later one in the file replaces the
        // earlier.
        if (reader.IsStart(L"TimedElement")) {
            // An element of a kind this program does not know is left out.
            if (auto element = CreateTimedElementFromXml(reader)) elements[element->startTime] = std::move(element);
        } else if (reader.IsStart(L"Animation")) {
            auto animation = std::make_shared<CAnimation>(reader);
            elements[animation->startTime] = std::move(animation);
        } else if (reader.IsStart(L"SourceLayers")) {
            inSourceLayers = !reader.IsEmptyElement();
        } else if (reader.IsEnd(L"SourceLayers")) {
            inSourceLayers = false;
        } else if (reader.IsEnd(L"int")) {
            if (!inSourceLayers) throw std::runtime_error("Invalid layer.");
            sourceIndices.push_back(ParseSourceIndex(reader.CurrentText()));
        }
    }
}

CLayer::~CLayer()
{
    // Elements are shared and may live on in the selection or an undo action, so their back
    // pointer must not outlast the layer. One that names another layer by now is left alone.
    for (auto& [start, element] : elements) {
        if (!element || element->layer != this) continue;
        element->StopThumbnailRender();
        element->layer = nullptr;
    }
}

void CLayer::WriteXml(XmlWriter& writer, const std::vector<std::shared_ptr<CLayer>>& projectLayers) const
{
    writer.StartElement(L"Layer");
    if (!deviceID.empty()) writer.Attribute(L"deviceID", deviceID);
    const auto type = static_cast<int32_t>(layerType);
    writer.Attribute(L"layerType", type >= 1 && type <= 3 ? kTypeNames[type - 1] : kTypeNames[3]);
    writer.Attribute(L"instanceName", instanceName);
    writer.StartElement(L"Elements");
    for (const auto& [start, element] : elements) {
        if (!element) continue;
        writer.StartElement(L"TimedElement");
        writer.AttributeInt(L"startTime", element->startTime);
        writer.AttributeInt(L"endTime", element->endTime);
        element->WriteXml(writer);
        writer.EndElement();
    }
    writer.EndElement();
    if (!sources.empty()) {
        writer.StartElement(L"SourceLayers");
        // Positions are worked out afresh from the pointers, so they stay right after layers were
        // added or deleted: a source standing third is written as 2. One outside projectLayers is
        // left out.
        for (const CLayer* source : sources) {
            const auto it = std::find_if(projectLayers.begin(), projectLayers.end(),
                                         [&](const std::shared_ptr<CLayer>& l) { return l.get() == source; });
            if (it != projectLayers.end()) writer.ElementString(L"int", FormatInt(it - projectLayers.begin()));
        }
        writer.EndElement();
    }
    writer.EndElement();
}

// Depth-first over the sources with an explicit stack. The walk starts with this layer itself, so
// DependsOn(this) is true, which keeps BindSources from linking a layer to itself.
bool CLayer::DependsOn(const CLayer* other) const
{
    // Iterative walk with a visited list: a hand-made cycle must not recurse forever.
    std::vector<const CLayer*> pending{this};
    std::vector<const CLayer*> seen;
    while (!pending.empty()) {
        const CLayer* layer = pending.back();
        pending.pop_back();
        if (layer == other) return true;
        if (std::find(seen.begin(), seen.end(), layer) != seen.end()) continue;
        seen.push_back(layer);
        for (const CLayer* source : layer->sources) pending.push_back(source);
    }
    return false;
}

// Layers bind one after the other, so the earlier link of a cycle wins. If layers 0 and 1 list
// each other, layer 0 gets layer 1, and then layer 1 drops layer 0.
void CLayer::BindSources(const std::vector<std::shared_ptr<CLayer>>& projectLayers)
{
    for (const int32_t index : sourceIndices) {
        if (index < 0 || static_cast<size_t>(index) >= projectLayers.size()) continue;
        CLayer* source = projectLayers[static_cast<size_t>(index)].get();
        if (source->DependsOn(this)) continue;
        if (std::find(sources.begin(), sources.end(), source) != sources.end()) continue;
        sources.push_back(source);
        source->isSourceLayer = true;
    }
}

void CLayer::LoadElements()
{
    // Removing an element erases it from the map being walked, so failures are noted first and
    // removed after the loop.
    std::vector<int32_t> failed;
    for (auto& [start, element] : elements) {
        try {
            element->LoadSource(this);
        } catch (const std::exception&) {
            failed.push_back(start);
        }
    }
    RemoveFailed(failed);
}

// Comes after LoadElements has run on all layers, since an effect's strip can draw through
// elements of other layers.
void CLayer::AttachElements()
{
    std::vector<int32_t> failed;
    for (auto& [start, element] : elements) {
        try {
            element->Attach();
        } catch (const std::exception&) {
            failed.push_back(start);
        }
    }
    RemoveFailed(failed);
}

void CLayer::RemoveFailed(const std::vector<int32_t>& starts)
{
    for (const int32_t start : starts) RemoveElementAt(start);
}

std::shared_ptr<CTimedElement> CLayer::InsertElement(std::shared_ptr<CTimedElement> element)
{
    if (!element) return nullptr;
    std::shared_ptr<CTimedElement> displaced;
    auto& slot = elements[element->startTime];
    displaced = std::move(slot);
    slot = element;
    if (CProject* project = g_currentProject.load()) {
        // The new use is counted before the old one is released, so a file used by both does not
        // drop to zero in between.
        project->AddIldaUse(*element);
        if (displaced) project->ReleaseIldaUse(*displaced);
        project->modified = true;
    }
    return displaced;
}

void CLayer::RemoveElementAt(int32_t t)
{
    const auto it = elements.find(t);
    if (it == elements.end()) return;
    std::shared_ptr<CTimedElement> element = std::move(it->second);
    elements.erase(it);
    CProject* project = g_currentProject.load();
    if (!project || !element) return;
    if (project->clipboardElement == element.get()) project->clipboardElement = nullptr;
    project->ReleaseIldaUse(*element);
    element->layer = nullptr;
    // The undo action takes an owning pointer, which the layer finds by looking itself up in the
    // project; it stays null when the layer is not there.
    std::shared_ptr<CLayer> self;
    for (const auto& layer : project->layersByType[layerType])
        if (layer.get() == this) self = layer;
    project->PushAction(CRemoveElementAction::Create(std::move(element), std::move(self)));
    project->modified = true;
}

std::shared_ptr<CTimedElement> CLayer::GetElementAt(int32_t t) const
{
    // upper_bound gives the first start after t, so the element before it is the candidate. With
    // elements 0 to 1000 and 2000 to 3000, t = 1500 steps back to the first and fails on its end;
    // t = 1000 fails too, as the end is exclusive.
    auto it = elements.upper_bound(t);
    if (it == elements.begin()) return nullptr;
    --it;
    return it->second && t < it->second->endTime ? it->second : nullptr;
}

CTimedElement* CLayer::ElementAt(int32_t t) const
{
    auto it = elements.upper_bound(t);
    if (it == elements.begin()) return nullptr;
    --it;
    return it->second && t < it->second->endTime ? it->second.get() : nullptr;
}

std::shared_ptr<CTimedElement> CLayer::GetElementAfter(int32_t t) const
{
    const auto it = elements.upper_bound(t);
    return it == elements.end() ? nullptr : it->second;
}

// The last element before the range is taken without a look at its end. With elements 0 to 100,
// 500 to 600 and 900 to 1000, start 400 and length 200 give the first two. When nothing starts at
// or after start, the element must cover start to be listed.
std::vector<CTimedElement*> CLayer::GetElementsInRange(int32_t start, int32_t length) const
{
    std::vector<CTimedElement*> out;
    if (elements.empty()) return out;
    auto it = elements.lower_bound(start);
    if (it == elements.end()) {
        if (CTimedElement* covering = ElementAt(start)) out.push_back(covering);
        return out;
    }
    if (it != elements.begin()) out.push_back(std::prev(it)->second.get());
    // In 64 bits, as start + length may pass the int32_t range.
    const int64_t end = int64_t(start) + length;
    for (; it != elements.end() && it->first < end; ++it) out.push_back(it->second.get());
    return out;
}

LaserFrame CLayer::GetFrameAt(int32_t t) const
{
    thread_local EvalScratch scratch;
    LaserFrame out;
    GetFrameInto(t, out, scratch, 1);
    return out;
}

void CLayer::GetFrameInto(int32_t t, LaserFrame& out, EvalScratch& scratch, int32_t depth) const
{
    // The outermost call refills the budget that the calls below it share. Depth bounds the length
    // of a chain; the visit count bounds the total, since a source reached by several paths is
    // drawn once per path.
    if (depth <= 1) scratch.visitsLeft = kMaxLayerVisits;
    if (depth > kMaxSourceDepth || --scratch.visitsLeft < 0) return ClearFrame(out);
    if (const auto* element = dynamic_cast<const CEffectsElementBase*>(ElementAt(t)))
        return element->GetFrameInto(t, -1, out, scratch, depth);
    if (layerType != LayerType::Effect) return ClearFrame(out);
    // Each depth has its own parts, so a nested call does not overwrite those being joined here.
    EvalScratch::Level& level = scratch.At(depth);
    FrameJoiner joined(out, level.parts);
    for (const CLayer* source : sources) {
        source->GetFrameInto(t, joined.Next(), scratch, depth + 1);
        joined.Add();
    }
    joined.Finish();
}

// Must take the same branches, limits and source order as GetFrameInto; otherwise equal keys could
// stand for different frames. -1 marks a limit reached and -2 a time without an effects element.
void CLayer::AppendFrameKey(int32_t t, FrameKey& key, int32_t& visitsLeft, int32_t depth) const
{
    if (depth <= 1) visitsLeft = kMaxLayerVisits;
    if (depth > kMaxSourceDepth || --visitsLeft < 0) return key.Add(-1);
    if (const auto* element = dynamic_cast<const CEffectsElementBase*>(ElementAt(t)))
        return element->AppendFrameKey(t, key, visitsLeft, depth);
    key.Add(-2);
    if (layerType != LayerType::Effect) return;
    for (const CLayer* source : sources) source->AppendFrameKey(t, key, visitsLeft, depth + 1);
}

std::vector<uint8_t> CLayer::GetDmxValuesAt(int32_t t, int32_t channelCount) const
{
    std::vector<uint8_t> out;
    GetDmxValuesInto(t, channelCount, out);
    return out;
}

// With a DMX element the length follows its channel list and channelCount is ignored; a null
// channel gives 0. Without one, a negative count gives an empty list.
void CLayer::GetDmxValuesInto(int32_t t, int32_t channelCount, std::vector<uint8_t>& out) const
{
    const auto* element = dynamic_cast<const CDmxElement*>(ElementAt(t));
    if (!element) {
        out.assign(static_cast<size_t>(std::max(channelCount, 0)), 0);
        return;
    }
    out.resize(element->channels.size());
    for (size_t i = 0; i < element->channels.size(); ++i) {
        const auto& channel = element->channels[i];
        out[i] = channel ? channel->GetValue(element->startTime, element->endTime, t) : 0;
    }
}

std::shared_ptr<CTimedElement> CLayer::SelectElement(std::shared_ptr<CTimedElement> element, bool force)
{
    if (CProject* project = g_currentProject.load()) project->SelectElement(this, element, force);
    return element;
}
