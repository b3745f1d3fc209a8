// Writes the seed documents of the project fuzz target: a project with every element kind,
// effects, source layers, cues and cache strings written by the model's own writer, plus a few
// hand-made hostile ones (cycles, bad indices, unknown kinds, extreme times).
#include <filesystem>
#include <iostream>
#include <string>

#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "platform/FileIo.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

void Save(const fs::path& path, const std::string& text)
{
    WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Builds one project in memory that touches the animation, effect, TTL and DMX elements, then
// returns it as a finished document. The text comes from WriteXml, so this seed follows whatever
// format the model currently writes.
std::string Everything()
{
    g_timelineZoom.store(INT32_MAX);
    CProject project(L"Seed", 30, L"", L"");
    project.comments = {L"a comment"};
    IldaFile file;
    // Five frames give the indices 0 to 4, so lastIldaFrame 4 and the morph's endFrameNumber 3
    // below both point inside the file. The cache key is the same name that the sources use.
    file.frames.resize(5);
    project.ildaCache.Store(L"a.ild", file);
    project.cueTimes = {{0, 0xFF}, {1500, 0xFF00}};
    // A reference to the layer object, not to its slot in the list, so it does not depend on where
    // the AddLayer calls below leave the slot.
    CLayer& first = *project.layers[0];
    for (AnimationMode mode : {AnimationMode::TimeBased, AnimationMode::FrameBased, AnimationMode::Morph, AnimationMode::MultiMorph}) {
        // The enum value spaces the elements out: a mode with value 1 runs from 1000 to 1900 and
        // the next one starts at 2000, so no two overlap or share a map key.
        const int32_t start = static_cast<int32_t>(mode) * 1000;
        auto animation = MakeAnimation(start, &first);
        animation->endTime = start + 900;
        auto source = std::make_unique<CIldaSource>();
        source->ildaFileName = L"a.ild";
        source->animationMode = mode;
        source->lastIldaFrame = 4;
        source->repeatValue = 2;
        // Only Morph carries a second source record. MultiMorph is written without one, which
        // gives the corpus both shapes.
        if (mode == AnimationMode::Morph) {
            source->morph = std::make_unique<IldaMorph>();
            source->morph->ildaFileName = L"a.ild";
            source->morph->endFrameNumber = 3;
        }
        // The source is moved away here, so every setting on it has to be made above this line.
        animation->frameSource = std::move(source);
        auto rotate = std::make_shared<CRotate>();
        rotate->zDegreesPerFrame = 3;
        animation->AddEffect(rotate);
        animation->AddEffect(std::make_shared<CScaleTranslate>(0.5f, 2.0f, PointF{100, -50}, 1.0f, 1.0f, PointF{0, 20}, false,
                                                               RepeatType::Frames));
        // The map key repeats the element's start time; the keys 500 and 100 further down keep the
        // same rule.
        first.elements[start] = animation;
    }
    auto effects = project.AddLayer(LayerType::Effect, L"", L"Main Projector");
    auto element = std::make_shared<CEffectElement>();
    element->startTime = 500;
    element->endTime = 2500;
    element->AddEffect(std::make_shared<CWaves>());
    effects->elements[500] = element;
    // These are plain pointers to layers that the project owns, so they hold only while the
    // project and those layers live, which covers the WriteXml call below.
    effects->sources = {project.layers[0].get(), project.layers[1].get()};
    auto ttl = project.AddLayer(LayerType::Ttl, L"U401", L"Fog");
    auto value = std::make_shared<CTtlElement>();
    value->endTime = 400;
    value->ttlValue = 0x55;
    ttl->elements[0] = value;
    auto dmx = project.AddLayer(LayerType::Dmx, L"spot", L"Spot");
    // The element starts at 100, matching its map key. Entries 1 and 2 are then replaced with a
    // ramp and a wave, while entry 0 stays as the constructor left it.
    auto channels = std::make_shared<CDmxElement>(100, dmx.get(), 3);
    channels->endTime = 800;
    channels->channels[1] = std::make_shared<CDmxRamp>();
    channels->channels[2] = std::make_shared<CDmxWave>();
    dmx->elements[100] = channels;

    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    // Attributes belong to the open start tag, so this has to come after the root is started and
    // before the project writes its child elements.
    writer.Attribute(L"korvantelVersion", L"2.9.1.0");
    project.WriteXml(writer);
    return writer.Finish();
}

// Stops just after the opening quote of frameRate, so each body must begin with the value and its
// closing quote: a body starting with 0"> yields frameRate="0".
constexpr const char* kRoot =
    "<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xsi:type=\"Project\" frameRate=\"";

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: ProjectSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root);
    Save(root / "everything.xml", Everything());
    // The first body has a layer that lists itself and two layers that list each other, plus the
    // indices -5 and 2147483647. The second has a negative frame rate and an element whose length,
    // 4294967295, does not fit a signed 32-bit integer. The third mixes malformed cache strings
    // and cue values with a DMX ramp and an oversized TTL value.
    const std::string hostile[] = {
        "0\"><Layers><Layer layerType=\"Effect\"><SourceLayers><int>0</int><int>1</int></SourceLayers></Layer>"
        "<Layer layerType=\"Effect\"><SourceLayers><int>0</int><int>-5</int><int>2147483647</int></SourceLayers></Layer></Layers>",
        "-30\"><Layers><Layer><Elements><TimedElement xsi:type=\"Animation\" startTime=\"-2147483648\" endTime=\"2147483647\">"
        "<Effects><Effect xsi:type=\"Rotate\" zDegreesPerFrame=\"2147483647\"/></Effects>"
        "<FrameSource xsi:type=\"IldaSource\" ildaFileName=\"a.ild\" animationMode=\"MultiMorph\" repeatValue=\"-1\"/></TimedElement>"
        "<TimedElement xsi:type=\"Hologram\" startTime=\"5\"><Animation/></TimedElement><Animation startTime=\"7\" endTime=\"9\"/>"
        "</Elements></Layer></Layers>",
        "1000\"><Name>x</Name><IldaFileCache><string>../../etc/passwd:1</string><string>a.ild:abc</string></IldaFileCache>"
        "<CueTimes><Cue time=\"-1\" color=\"4294967295\"/><Cue time=\"x\" color=\"\"/></CueTimes>"
        "<Layers><Layer layerType=\"Dmx\" instanceName=\"D\"><Elements><TimedElement xsi:type=\"DmxElement\" endTime=\"100\">"
        "<DmxChannels><DmxChannel xsi:type=\"DmxRamp\" start=\"9\" end=\"1\"/></DmxChannels></TimedElement></Elements></Layer>"
        "<Layer layerType=\"Ttl\" instanceName=\"T\"><Elements><TimedElement xsi:type=\"TtlElement\" endTime=\"100\" ttlValue=\"4294967295\"/>"
        "</Elements></Layer></Layers>",
    };
    int i = 0;
    // The bodies leave the root element open, so the end tag is added here. Numbering from 0 gives
    // hostile0.xml to hostile2.xml.
    for (const std::string& body : hostile)
        Save(root / ("hostile" + std::to_string(i++) + ".xml"), std::string(kRoot) + body + "</KorvantelFile>");
    return 0;
}
