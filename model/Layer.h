// One row of the project's timeline: the elements of one output (a projector for Animation and
// Effect layers, a TTL or DMX device for the others) by start time. An Effect layer also names
// source layers: its effect elements transform their frames, and between its elements it
// passes them through. The project owns its layers by shared pointer.
// Threads: edited on the UI thread while nothing plays; GetFrameInto, GetDmxValuesInto and the
// element look-ups only read and run on the output threads, thumbnail workers and the UI at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LaserFrame.h"

class CTimedElement;
class EvalScratch;
struct FrameKey;
class XmlReader;
class XmlWriter;

enum class LayerType : int32_t {
    Animation = 1,
    Ttl = 2,
    Dmx = 3,
    Effect = 4,
};

// The fixed device id of projector layers.
inline constexpr wchar_t kProjectorDeviceId[] = L"1404E12D-81A6-4b55-A715-A78C7955722A";

class CLayer {
public:
    CLayer(LayerType type, std::wstring device, std::wstring instance);
    // From a reader on a "Layer" element; consumes it. Throws "Invalid layer." for an "int"
    // outside "SourceLayers" and the number conversion errors.
    explicit CLayer(XmlReader& reader);
    // Stops the strip rendering of its elements and detaches them.
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    // The whole "Layer" element; source layers are written as their positions in projectLayers.
    void WriteXml(XmlWriter& writer, const std::vector<std::shared_ptr<CLayer>>& projectLayers) const;

    // Binding, run by the project in passes over all layers. BindSources turns sourceIndices
    // into sources, dropping indices that name no layer, the layer itself, or a layer that
    // depends on this one (a cycle), and marks the sources.
    void BindSources(const std::vector<std::shared_ptr<CLayer>>& projectLayers);
    // Binds every element's frame source; an element that fails is removed (the removal goes
    // on the undo stack).
    void LoadElements();
    // Attaches every element's effects and starts its strip.
    void AttachElements();

    // Stores the element under its start time and counts its ILDA file in the project's cache;
    // returns the element it displaced there (null when none) so that the caller can keep it.
    std::shared_ptr<CTimedElement> InsertElement(std::shared_ptr<CTimedElement> element);
    // Removes the element whose start time is t (nothing when none) and records the removal on
    // the undo stack.
    void RemoveElementAt(int32_t t);

    // The element with the greatest start <= t when t < its end; null otherwise.
    std::shared_ptr<CTimedElement> GetElementAt(int32_t t) const;
    CTimedElement* ElementAt(int32_t t) const;
    // The first element starting after t.
    std::shared_ptr<CTimedElement> GetElementAfter(int32_t t) const;
    // The elements a panel paints for [start, start + length), in time order.
    std::vector<CTimedElement*> GetElementsInRange(int32_t start, int32_t length) const;

    LaserFrame GetFrameAt(int32_t t) const;
    // The layer's frame at t into out; depth is the scratch level its element may use.
    void GetFrameInto(int32_t t, LaserFrame& out, EvalScratch& scratch, int32_t depth) const;
    // Appends what GetFrameInto(t, ...) depends on at t (see FrameKey), within the same limits.
    void AppendFrameKey(int32_t t, FrameKey& key, int32_t& visitsLeft, int32_t depth) const;
    // One byte per channel of the DMX element covering t, or channelCount zeros.
    std::vector<uint8_t> GetDmxValuesAt(int32_t t, int32_t channelCount) const;
    void GetDmxValuesInto(int32_t t, int32_t channelCount, std::vector<uint8_t>& out) const;

    // CProject::SelectElement (this layer, element, force); returns the element.
    std::shared_ptr<CTimedElement> SelectElement(std::shared_ptr<CTimedElement> element, bool force);
    // True when other is this layer or one of its sources, directly or through theirs.
    bool DependsOn(const CLayer* other) const;

    std::map<int32_t, std::shared_ptr<CTimedElement>> elements;  // by start time
    std::vector<int32_t> sourceIndices;  // as read; turned into sources by BindSources
    uint64_t panelId = 0;                 // the timeline panel showing the layer; 0 none
    std::vector<CLayer*> sources;         // not owned; in order
    bool isSourceLayer = false;
    int32_t flatIndex = -1;
    int32_t typeIndex = -1;
    LayerType layerType = LayerType::Animation;
    std::wstring deviceID;
    std::wstring instanceName = L"Main Projector";

private:
    void RemoveFailed(const std::vector<int32_t>& starts);
};
