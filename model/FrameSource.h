// What an animation element shows before its effects: given a time t in ms since the element's
// start and the element's length in ms (0 <= t < length), with the element's frame at t on the
// project's frame grid, one laser frame. Sources are edited on the UI thread only while nothing
// plays; GetFrameAt only reads and runs on the projector threads, thumbnail workers and the UI
// thread at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "model/Configurable.h"
#include "model/FrameGrid.h"

class IIldaFileProvider;
class XmlReader;
class XmlWriter;

// The discrete values a frame at a time is made from (the element shown, its frame indices, the
// source's selection): two times with equal keys give equal frames while the project does not
// change, so a player evaluates a frame again only when its key changes. Built into reused
// storage: a warm key costs no allocation.
struct FrameKey {
    std::vector<int64_t> values;

    void Clear() { values.clear(); }
    void Add(int64_t v) { values.push_back(v); }
    bool operator==(const FrameKey&) const = default;
};

class CFrameSource : public CConfigurable {
public:
    ~CFrameSource() override = default;

    // Binds the source to the project's resources once its element is attached.
    virtual void Load(IIldaFileProvider& files) = 0;
    virtual std::unique_ptr<CFrameSource> Clone() const = 0;
    // Replaces every field of out with the frame at `at` (0 <= at.t < at.length); out's point
    // storage is reused, so a warm out costs no allocation (the players' form, called every tick
    // per projector). Rules that count project frames use at.frame and at.frames.
    virtual void GetFrameInto(const ElementTime& at, LaserFrame& out) const = 0;
    // Appends what GetFrameInto(at) depends on besides the source's settings. A source that says
    // nothing more is taken to change with every millisecond.
    virtual void AppendFrameKey(const ElementTime& at, FrameKey& key) const { key.Add(at.t); }
    // The frame at t of an element of that length starting at 0, on the current project's grid.
    LaserFrame GetFrameAt(int32_t t, int32_t length) const;
    virtual int32_t GetFrameCount() const = 0;
    virtual int32_t GetImageIndex() const = 0;
    virtual std::wstring GetName() const = 0;
    // Writes the element "FrameSource" holding WriteAttributes.
    virtual void WriteXml(XmlWriter& writer) const;
    virtual void WriteAttributes(XmlWriter& writer) const = 0;
    // Takes over other's settings; a source of another kind changes nothing.
    virtual void CopyFrom(const CFrameSource& other) = 0;
};

// From a reader on a "FrameSource" element: the source its xsi:type names, or null for a
// missing or unknown type.
std::unique_ptr<CFrameSource> CreateFrameSourceFromXml(XmlReader& reader);
