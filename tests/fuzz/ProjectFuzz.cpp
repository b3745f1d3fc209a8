// A project document through the project reader, bound to a small in-memory ILDA cache,
// evaluated for every projector, TTL and DMX device at hostile times, and written back.
#include <cstdint>
#include <exception>

#include "model/Project.h"
#include "platform/Xml.h"

namespace {

// Takes one document from XML text to a bound project, evaluates it and writes it out again. The
// entry point finds the root element, builds the project and reads on to the end of the text
// before it calls Exercise. Exercise fills the project's cache with files from FileOf, binds, and
// then runs through kTimes with one set of reused buffers. Exceptions derived from std::exception
// end the run quietly.
IldaFile FileOf(std::initializer_list<int> pointCounts)
{
    IldaFile file;
    // Shifts each frame's x by a further 101, so frames can be told apart: their first points lie
    // at -20000, -19899, -19798 and so on.
    int seed = 0;
    for (int n : pointCounts) {
        LaserFrame frame;
        frame.isEmpty = n == 0;
        for (int i = 0; i < n; ++i)
            frame.points.push_back({int16_t(i * 997 - 20000 + seed), int16_t(i * 331), 0, uint32_t(i * 0x10203) & 0xFFFFFF});
        file.frames.push_back(std::move(frame));
        seed += 101;
    }
    file.frameCount = static_cast<int32_t>(file.frames.size());
    return file;
}

// Holds both ends of the 32-bit range and close neighbours of 0, 500 and 1000, where an off-by-one
// at a boundary would show.
constexpr int32_t kTimes[] = {INT32_MIN, -1, 0, 1, 17, 499, 500, 999, 1000, 2500, 123456, INT32_MAX - 1, INT32_MAX};

void Exercise(CProject& project)
{
    // The files must be stored before Bind, so that a project naming them can find them.
    project.ildaCache.Store(L"a.ild", FileOf({1, 4, 9, 0, 2}));
    project.ildaCache.Store(L"b.ild", FileOf({3, 0, 12}));
    project.Bind();
    EvalScratch scratch;
    LaserFrame frame;
    std::vector<uint8_t> bytes;
    std::vector<std::wstring> projectors = project.GetProjectorNames();
    // Adds a fixed name and the layer names, so lookups also run with names the project may not
    // list as projectors.
    projectors.push_back(L"Main Projector");
    for (const auto& layer : project.layers) projectors.push_back(layer->instanceName);
    for (const int32_t t : kTimes) {
        for (const auto& name : projectors) project.GetFrameInto(name, t, frame, scratch);
        for (const auto& name : project.GetTtlDeviceNames()) project.GetTtlValueAt(name, t);
        for (const auto& name : project.GetDmxDeviceNames()) {
            project.GetDmxValuesInto(name, t, 512, bytes);
            // Asks for no values right after 512 in the same vector, so the call meets a buffer
            // that was just in use.
            project.GetDmxValuesInto(name, t, 0, bytes);
        }
        for (const auto& layer : project.layers) layer->GetElementsInRange(t, 1000);
    }
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    project.WriteXml(writer);
    writer.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No strip is wide enough to render: the target runs no worker thread.
    g_timelineZoom.store(INT32_MAX);
    try {
        auto reader = XmlReader::FromMemory(std::span(data, size));
        while (reader->ReadOrThrow() && reader->NodeType() != XmlNodeType::Element) {
        }
        if (reader->NodeType() != XmlNodeType::Element || reader->LocalName() != L"KorvantelFile") return 0;
        reader->MoveToAttribute(L"type", kXsiNamespace);
        CProject project(*reader);
        // Reading to the end makes malformed XML after the project throw here, so Exercise only
        // gets projects from documents that parsed completely.
        while (reader->ReadOrThrow()) {
        }
        Exercise(project);
    } catch (const std::exception&) {
    }
    return 0;
}
