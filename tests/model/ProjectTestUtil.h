// Helpers of the project, layer and element tests: a frame source whose frame tells the time
// it was asked for, project documents read and written through the real reader and writer,
// and a guard that puts the process-wide project state back after a test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "model/CurrentProject.h"
#include "model/FrameSource.h"
#include "model/Project.h"
#include "platform/Xml.h"

namespace projecttest {

// One lit point at (t, length) for element time t and element length; counts its calls.
class ProbeSource : public CFrameSource {
public:
    explicit ProbeSource(uint32_t colour = 0xFF, int16_t z = 0) : m_colour(colour), m_z(z) {}
    void Load(IIldaFileProvider&) override {}
    std::unique_ptr<CFrameSource> Clone() const override { return std::make_unique<ProbeSource>(m_colour, m_z); }
    void GetFrameInto(const ElementTime& at, LaserFrame& out) const override
    {
        calls.fetch_add(1);
        out.isEmpty = false;
        out.points.assign(1, LaserPoint{static_cast<int16_t>(at.t), static_cast<int16_t>(at.length), m_z, m_colour});
    }
    int32_t GetFrameCount() const override { return 0; }
    int32_t GetImageIndex() const override { return 0; }
    std::wstring GetName() const override { return L"Probe"; }
    void WriteAttributes(XmlWriter& writer) const override { writer.XsiTypeAttribute(L"Probe"); }
    void CopyFrom(const CFrameSource&) override {}

    mutable std::atomic<int> calls{0};

private:
    uint32_t m_colour;
    int16_t m_z;
};

// An animation [start, end) on layer showing a probe source.
inline std::shared_ptr<CAnimation> ProbeAnimation(CLayer& layer, int32_t start, int32_t end, uint32_t colour = 0xFF)
{
    auto animation = MakeAnimation(start, &layer);
    animation->endTime = end;
    animation->frameSource = std::make_unique<ProbeSource>(colour);
    layer.elements[start] = animation;
    return animation;
}

inline std::unique_ptr<XmlReader> ReaderOnRoot(const std::string& xml)
{
    auto reader = XmlReader::FromMemory(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    while (reader->ReadOrThrow())
        if (reader->NodeType() == XmlNodeType::Element) break;
    reader->MoveToAttribute(L"type", kXsiNamespace);
    return reader;
}

inline std::unique_ptr<CProject> ReadProject(const std::string& xml)
{
    auto reader = ReaderOnRoot(xml);
    return std::make_unique<CProject>(*reader);
}

inline std::string WriteProject(const CProject& project)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    writer.Attribute(L"korvantelVersion", L"2.9.1.0");
    project.WriteXml(writer);
    writer.EndElement();
    return writer.Finish();
}

// A project document around body, with the root attributes given.
inline std::string ProjectXml(const std::string& body, const std::string& attributes = "frameRate=\"30\"")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xsi:type=\"Project\" korvantelVersion=\"2.9.1.0\" " +
           attributes + ">" + body + "</KorvantelFile>";
}

// Restores the current project, frame period and zoom of the process after a test.
class ProcessStateGuard {
public:
    ProcessStateGuard() : m_project(g_currentProject.load()), m_period(g_framePeriodMs.load()), m_zoom(g_timelineZoom.load()) {}
    ~ProcessStateGuard()
    {
        g_currentProject.store(m_project);
        g_framePeriodMs.store(m_period);
        g_timelineZoom.store(m_zoom);
    }

private:
    CProject* m_project;
    float m_period;
    int32_t m_zoom;
};

}  // namespace projecttest
